// quorvane-db import-paradox run as a clerk or a script runs it: exit status and messages.

#include <gtest/gtest.h>

#include <fstream>

#include "data/data_fixtures.h"
#include "paradox_files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// An empty part is found in any text, so a case with an empty expected output accepts whatever the
// program prints there.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The cases share one alias and run in order, each building on what the earlier ones left: the dry
// run and the refusals store nothing, the import stores one record, the same import is then
// refused because records exist, and --append gets past that refusal. Moving or removing a case
// can change the result of those after it.
TEST(ImportCommand, ExitsWithZeroWhenStoredAndOneWithTheReason) {
    data_test::TemporaryDirectory home;
    const fs::path old = fs::path(home.path()) / "antigo";
    const fs::path alias = fs::path(home.path()) / "contabil";
    fs::create_directories(old);
    fs::create_directories(fs::path(home.path()) / "config/quorvane");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program reads it.
    std::ofstream(fs::path(home.path()) / "config/quorvane/aliases.ini")
        << "[contabil]\npath = " << alias.string() << "\n";
    std::vector<paradox_test::OldTable> tables = paradox_test::oldProgramTables(850);
    // The byte C6 is "ã" in code page 850, so the record holds a letter beyond ASCII. It is the
    // only record added here, which is why the messages below count 1.
    tables[0].addRecord()[0] = std::string("Jo\xC6o");
    paradox_test::writeTables(old, tables, 850);
    // XDG_CONFIG_HOME points the program at the aliases.ini written above, so "contabil" leads to
    // the temporary directory and not to an alias of the user running the test.
    const auto run = [&](const std::vector<std::string>& arguments) {
        return test_support::runProgram(QUORVANE_BINARY_DIR "/quorvane-db", arguments,
                                        {{"XDG_CONFIG_HOME", home / "config"}});
    };

    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int exitCode;
        const char* standardOutput;
        const char* standardError;
    } cases[] = {
        {"a dry run",
         {"import-paradox", old.string(), "--dry-run"},
         0,
         "tabela.db (código de página 850): 1 lidos, 1 seriam gravados",
         ""},
        {"a directory without the tables",
         {"import-paradox", home.path()},
         1,
         "",
         "tabela.db: tabela não encontrada em "},
        {"an alias not defined",
         {"import-paradox", old.string(), "outro"},
         1,
         "",
         "quorvane-db: Alias \"outro\" não definido"},
        {"an option it does not know",
         {"import-paradox", old.string(), "--depressa"},
         1,
         "",
         "uso: quorvane-db"},
        {"the import",
         {"import-paradox", old.string()},
         0,
         "Importação concluída: 1 registros gravados",
         ""},
        {"the import once more",
         {"import-paradox", old.string()},
         1,
         "",
         "tabela.db do alias já tem registros; use --append"},
        {"appending",
         {"import-paradox", old.string(), "contabil", "--append"},
         0,
         "tabela.db (código de página 850): 1 lidos, 1 gravados",
         ""},
    };
    for (const auto& command : cases) {
        // Names the case in every failure reported inside the loop.
        SCOPED_TRACE(command.what);
        const test_support::ProgramRun result = run(command.arguments);
        EXPECT_EQ(result.exitCode, command.exitCode) << result.standardError;
        EXPECT_TRUE(contains(result.standardOutput, command.standardOutput))
            << result.standardOutput;
        // Stricter than the check of standard output: where no error text is expected, the error
        // stream must be completely empty.
        if (*command.standardError)
            EXPECT_TRUE(contains(result.standardError, command.standardError))
                << result.standardError;
        else
            EXPECT_EQ(result.standardError, "");
    }
}

}  // namespace
