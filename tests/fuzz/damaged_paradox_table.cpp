// One of the old program's Paradox tables, made here with pxlib's writing API, with a few bytes
// changed at random or cut short, read as the import reads it: a clear refusal naming the file or
// a sound import, never a crash, a sanitizer report or a hang.

#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/sqlite/sqlite_driver.h"
#include "fuzz/fuzz_support.h"
#include "import/paradox_files.h"
#include "import/paradox_import.h"

namespace {

namespace fs = std::filesystem;

// The old program's four tables with a few rows each (texts with accents, empty fields, money),
// and the bytes of each as written.
struct OldTables {
    fuzz::AliasDirectory directory;
    std::vector<std::string> names;
    std::vector<std::string> pristine;

    OldTables() {
        std::vector<paradox_test::OldTable> tables = paradox_test::oldProgramTables(850);
        tables[0].primaryKeyFields = 1;  // keyed, with its primary index beside it
        for (int number = 0; number < 40; ++number)
            paradox_test::addOneRecordEach(tables, "Jo\xC6o " + std::to_string(number),
                                           "Rua S\xC6o Bento",
                                           "A\x87\xA3"
                                           "car",
                                           "AC", "Milho " + std::to_string(number));
        paradox_test::writeTables(directory.path(), tables, 850);
        for (const auto& table : tables) {
            names.push_back(table.fileName);
            std::ifstream file(directory.path() / table.fileName, std::ios::binary);
            pristine.emplace_back(std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>());
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const OldTables old;
    FuzzedDataProvider input(bytes, size);
    const auto which = input.ConsumeIntegralInRange<std::size_t>(0, old.names.size() - 1);
    std::string damaged = old.pristine[which];
    const int changes = input.ConsumeIntegralInRange(1, 8);
    for (int change = 0; change < changes && input.remaining_bytes() > 0; ++change) {
        // Most changes go to the header and the first block, where the structure lies.
        const std::size_t reach =
            input.ConsumeBool() ? std::min<std::size_t>(damaged.size(), 4096) : damaged.size();
        const auto at = input.ConsumeIntegralInRange<std::size_t>(0, reach - 1);
        damaged[at] = static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
    }
    if (input.ConsumeBool())
        damaged.resize(input.ConsumeIntegralInRange<std::size_t>(0, damaged.size()));
    for (std::size_t index = 0; index < old.names.size(); ++index)
        std::ofstream(old.directory.path() / old.names[index], std::ios::binary | std::ios::trunc)
            << (index == which ? damaged : old.pristine[index]);

    fuzz::AliasDirectory alias;
    auto driver = engine::sqlite::openDriver((alias.path() / "contabil").string());
    paradox::ImportOptions dryRun;
    dryRun.dryRun = true;
    std::ostringstream output;
    std::ostringstream problems;
    try {
        const data::AdminStatus status =
            paradox::importTables(*driver, old.directory.string(), dryRun, output, problems);
        if (status != data::AdminOk &&
            problems.str().find("Importação recusada: nada foi gravado.") == std::string::npos)
            fuzz::fail("a refusal that does not say so", problems.str());
    } catch (const std::exception& error) {
        fuzz::fail("an unexpected failure", error.what());
    }
    return 0;
}
