// quorvane-db: makes, checks, fills, backs up and restores the table files of an alias: files in
// a directory (SQLite) or tables in the alias's schema on a server (PostgreSQL).
//
//   quorvane-db create [ALIAS]          make the alias directory or schema, and its four tables
//   quorvane-db check [--full] [ALIAS]  check every table's pages and the views declared over it
//   quorvane-db import-paradox DIR [ALIAS] [--append] [--dry-run]
//                                       store the rows of the old program's Paradox tables in DIR
//   quorvane-db import-nfe [--dry-run] FILE|DIR... [ALIAS]
//                                       store the suppliers' NF-e invoices (a folder's .xml files)
//   quorvane-db backup FILE [ALIAS]     write the four files, as of one moment, into an archive
//                                       (a PostgreSQL alias: its schema dumped by pg_dump)
//   quorvane-db restore FILE [ALIAS]    put the four files of an archive back in place
//                                       (a PostgreSQL alias: its tables, at once)
//
// Exit codes: 0 all fine; 2 (check) the files are not all made yet and none holds a row; 1 any
// other problem.

#include <iostream>
#include <string>
#include <vector>

#include "backup/backup.h"
#include "data/admin.h"
#include "engine/alias.h"
#include "engine/file_limits.h"
#include "import/nfe_import.h"
#include "import/paradox_import.h"

namespace {

int usage() {
    std::cerr
        << "uso: quorvane-db create [ALIAS]\n"
           "     quorvane-db check [--full] [ALIAS]\n"
           "     quorvane-db import-paradox DIR [ALIAS] [--append] [--dry-run]\n"
           "     quorvane-db import-nfe [--dry-run] ARQUIVO|PASTA... [ALIAS]\n"
           "     quorvane-db backup ARQUIVO [ALIAS]\n"
           "     quorvane-db restore ARQUIVO [ALIAS]\n"
           "ALIAS é \"contabil\" quando omitido; aliases.ini diz onde ele fica:\n"
           "um diretório (driver = sqlite, path = ...) ou um esquema com o nome do alias\n"
           "num servidor PostgreSQL (driver = postgresql, conninfo = host=... dbname=...).\n"
           "check lê as páginas de cada arquivo com o quick_check do SQLite, e com --full\n"
           "também cada índice (integrity_check); não muda nada.\n"
           "import-nfe lê cada NF-e (de uma pasta, os arquivos .xml em ordem de nome);\n"
           "o último operando é o ALIAS quando não é arquivo nem pasta nem termina em .xml.\n";
    return data::AdminProblem;
}

}  // namespace

int main(int argc, char** argv) {
    engine::refuseWritesBeyondFileSizeLimit();
    // 1. The command, its operands and, for the check and the import, their options.
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::vector<std::string> operands;
    paradox::ImportOptions options;
    nfe::ImportOptions invoiceOptions;
    bool fullCheck = false;
    for (int index = 2; index < argc; ++index) {
        const std::string argument = argv[index];
        if (command == "check" && argument == "--full") {
            fullCheck = true;
        } else if (command == "import-paradox" && argument == "--append") {
            options.append = true;
        } else if (command == "import-paradox" && argument == "--dry-run") {
            options.dryRun = true;
        } else if (command == "import-nfe" && argument == "--dry-run") {
            invoiceOptions.dryRun = true;
        } else if (argument.rfind("--", 0) == 0) {
            return usage();
        } else {
            operands.push_back(argument);
        }
    }
    const bool takesPath =
        command == "import-paradox" || command == "backup" || command == "restore";
    const std::size_t required = takesPath || command == "import-nfe" ? 1 : 0;
    const bool known = command == "create" || command == "check" || takesPath;
    if ((!known && command != "import-nfe") || operands.size() < required ||
        (known && operands.size() > required + 1))
        return usage();
    std::string alias = "contabil";
    if (command == "import-nfe") {
        // The files and folders, then the alias: the last operand when it names no file.
        if (operands.size() > 1 && !nfe::namesInvoiceFile(operands.back())) {
            alias = operands.back();
            operands.pop_back();
        }
    } else if (operands.size() > required) {
        alias = operands.back();
    }

    // Each line goes out as it is said, so that a script watching the tool sees each file made.
    std::cout << std::unitbuf;

    // 2. The alias, then the command's work.
    try {
        engine::AliasConfig config = engine::resolveAlias(alias);
        if (command == "backup")
            return backup::backupAlias(config, operands[0], std::cout, std::cerr);
        if (command == "restore")
            return backup::restoreAlias(config, operands[0], std::cout, std::cerr);
        // A check never writes: not even SQLite's putting back of an interrupted write.
        std::unique_ptr<engine::Driver> driver = engine::openAlias(
            config, command == "check" ? engine::Access::ReadOnly : engine::Access::ReadWrite);
        std::cout << "Alias \"" << alias << "\" (" << config.driver << "): " << driver->location()
                  << '\n';
        if (command == "create") return data::createTableFiles(*driver, std::cout);
        if (command == "check")
            return data::checkTableFiles(
                *driver, std::cout, fullCheck ? engine::PageCheck::Full : engine::PageCheck::Quick);
        if (command == "import-nfe")
            return nfe::importInvoiceFiles(*driver, operands, invoiceOptions, std::cout, std::cerr);
        return paradox::importTables(*driver, operands[0], options, std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "quorvane-db: " << error.what() << '\n';
        return data::AdminProblem;
    }
}
