// quorvane-db: makes and checks the table files of an alias.
//
//   quorvane-db create [ALIAS]   make the alias directory and the four empty table files
//   quorvane-db check [ALIAS]    check every file against the views declared over it
//
// Exit codes: 0 all fine; 2 (check) none of the four files exists yet; 1 any other problem.

#include <iostream>
#include <string>

#include "data/admin.h"
#include "engine/alias.h"
#include "engine/file_limits.h"

namespace {

int usage() {
    std::cerr << "usage: quorvane-db create [ALIAS]\n"
                 "       quorvane-db check [ALIAS]\n"
                 "ALIAS defaults to \"contabil\".\n";
    return data::AdminProblem;
}

}  // namespace

int main(int argc, char** argv) {
    engine::refuseWritesBeyondFileSizeLimit();
    if (argc < 2 || argc > 3) return usage();
    const std::string command = argv[1];
    if (command != "create" && command != "check") return usage();
    const std::string alias = argc == 3 ? argv[2] : "contabil";
    try {
        engine::AliasConfig config = engine::resolveAlias(alias);
        std::unique_ptr<engine::Driver> driver = engine::openAlias(config);
        std::cout << "Alias \"" << alias << "\" (" << config.driver << "): " << driver->location()
                  << '\n';
        if (command == "create") return data::createTableFiles(*driver, std::cout);
        return data::checkTableFiles(*driver, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "quorvane-db: " << error.what() << '\n';
        return data::AdminProblem;
    }
}
