// Backups of an alias taken while another program saves, and restores that put every file back
// as of one moment, refusing damaged archives and aliases that a program has open.

#include "backup/backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "backup/archive.h"
#include "data/data_fixtures.h"
#include "data/schema.h"
#include "support/run_program.h"
#include "support/running_program.h"

namespace {

namespace fs = std::filesystem;

const char* const kFiles[] = {"tabela.db", "tabela4.db", "tabela3.db", "tabela2.db"};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Runs SQL on a database file as an administrator's tool would.
void executeSql(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_close(database);
}

engine::AliasConfig aliasAt(const std::string& directory) {
    return {"contabil", "sqlite", directory};
}

// The product names of a file's rows in its order ("Produtos" or "Produto").
std::vector<std::string> products(const std::string& directory, const std::string& fileName) {
    auto driver = engine::sqlite::openDriver(directory);
    auto file = driver->open(fileName);
    std::size_t column = 0;
    while (file->columns()[column].name.rfind("Produto", 0) != 0) ++column;
    std::vector<std::string> names;
    for (const engine::Row& row : file->readForward(std::nullopt, 1000000))
        names.push_back(std::get<std::string>(row.values[column]));
    return names;
}

// A table file's rows in order, each value as text, as a driver of its own reads them.
std::vector<std::string> rowsOf(const std::string& directory, const std::string& fileName) {
    std::vector<std::string> rows;
    for (const engine::Row& row :
         engine::sqlite::openDriver(directory)->open(fileName)->readForward(std::nullopt, 1000)) {
        std::string text;
        for (const engine::Value& value : row.values) {
            if (const auto* textValue = std::get_if<std::string>(&value)) text += *textValue;
            if (const auto* number = std::get_if<double>(&value)) text += std::to_string(*number);
            text += "|";
        }
        rows.push_back(text);
    }
    return rows;
}

// The poster program, started with its standard output on a pipe.
class Poster {
public:
    explicit Poster(const std::string& alias)
        : program_(QUORVANE_BINARY_DIR "/unit_poster", {alias}) {}

    // Reads the program's lines until it has posted round `round`; false when it ended first or
    // took far longer than any machine needs.
    bool waitForRound(long round) {
        return program_.readUntil([&](const std::string&) { return lastPosted() >= round; });
    }
    // The last round the program reported.
    long lastPosted() const { return program_.lastNumberAfter("posted "); }
    // Asks the program to stop after the round in flight; its exit status.
    int stop() { return program_.stop(SIGTERM); }

private:
    test_support::RunningProgram program_;
};

class BackupTest : public testing::Test {
protected:
    void SetUp() override {
        auto driver = engine::sqlite::openDriver(alias / "");
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
    }
    data::AdminStatus takeBackup(const std::string& archive, const std::string& from) {
        output.str("");
        problems.str("");
        return backup::backupAlias(aliasAt(from), archive, output, problems);
    }
    data::AdminStatus restore(const std::string& archive, const std::string& into) {
        output.str("");
        problems.str("");
        return backup::restoreAlias(aliasAt(into), archive, output, problems);
    }
    void addSupplier(const std::string& name) {
        auto suppliers = engine::sqlite::openDriver(alias.path())->open("tabela.db");
        std::vector<engine::Value> row(suppliers->columns().size());
        row[0] = name;
        row[2] = 12.5;
        suppliers->insert(std::nullopt, row);
    }

    data_test::TemporaryDirectory alias;
    data_test::TemporaryDirectory archives;
    std::ostringstream output;
    std::ostringstream problems;
};

TEST_F(BackupTest, ABackupTakenWhileAProgramSavesRestoresEveryFileAsOfOneMoment) {
    Poster poster(alias.path());
    ASSERT_TRUE(poster.waitForRound(3));
    std::vector<std::string> taken;
    for (int backup = 1; backup <= 4; ++backup) {
        taken.push_back(archives / ("copia" + std::to_string(backup) + ".tar"));
        ASSERT_EQ(takeBackup(taken.back(), alias.path()), data::AdminOk) << problems.str();
        // The program goes on saving between and after the backups.
        ASSERT_TRUE(poster.waitForRound(poster.lastPosted() + 2));
    }
    // While it runs, nothing is restored over its files.
    EXPECT_EQ(restore(taken.front(), alias.path()), data::AdminProblem);
    EXPECT_TRUE(contains(problems.str(), "aberto em outro programa")) << problems.str();
    EXPECT_EQ(poster.stop(), 0) << "a save was refused while backups were taken";

    std::size_t previousRounds = 0;
    for (const std::string& archive : taken) {
        SCOPED_TRACE(archive);
        data_test::TemporaryDirectory restored;
        ASSERT_EQ(restore(archive, restored.path()), data::AdminOk) << problems.str();
        // Every file holds rounds 1 to N, the same N in all four: no sale without its stock row.
        const std::vector<std::string> suppliers = products(restored.path(), "tabela.db");
        ASSERT_GE(suppliers.size(), 3u);
        EXPECT_GT(suppliers.size(), previousRounds);
        previousRounds = suppliers.size();
        for (std::size_t round = 1; round <= suppliers.size(); ++round) {
            char name[32];
            std::snprintf(name, sizeof name, "P%06zu", round);
            ASSERT_EQ(suppliers[round - 1], name);
        }
        for (const char* fileName : {"tabela4.db", "tabela3.db", "tabela2.db"})
            EXPECT_EQ(products(restored.path(), fileName), suppliers) << fileName;
        EXPECT_TRUE(contains(output.str(),
                             "tabela3.db: " + std::to_string(suppliers.size()) + " registros"))
            << output.str();
    }
    // With the program stopped, the last backup goes back over its own alias.
    ASSERT_EQ(restore(taken.back(), alias.path()), data::AdminOk) << problems.str();
    EXPECT_EQ(products(alias.path(), "tabela3.db").size(), previousRounds);
    EXPECT_FALSE(fs::exists(alias / "tabela3.db.before-restore"));
}

TEST_F(BackupTest, RestoreSaysWhatItPutBackAndReplacesWhatCameAfter) {
    addSupplier("Casa Norte");
    const std::string archive = archives / "copia.tar";
    ASSERT_EQ(takeBackup(archive, alias.path()), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "gravada em " + archive)) << output.str();
    EXPECT_TRUE(contains(output.str(), "tabela.db: 1 registro\n")) << output.str();
    const std::vector<std::string> backedUp = rowsOf(alias.path(), "tabela.db");
    addSupplier("Depois da cópia");

    ASSERT_EQ(restore(archive, alias.path()), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "Restaurada no alias \"contabil\"")) << output.str();
    EXPECT_TRUE(contains(output.str(), "(quorvane 0.1)")) << output.str();
    EXPECT_TRUE(contains(output.str(), "tabela2.db: 0 registros\n")) << output.str();
    EXPECT_EQ(rowsOf(alias.path(), "tabela.db"), backedUp);
    for (const char* fileName : kFiles)
        EXPECT_FALSE(fs::exists(alias / (std::string(fileName) + ".before-restore")));
}

TEST_F(BackupTest, ADamagedOrUnfitArchiveIsRefusedAndNothingIsRestored) {
    addSupplier("Casa Norte");
    const std::string archive = archives / "copia.tar";
    ASSERT_EQ(takeBackup(archive, alias.path()), data::AdminOk) << problems.str();
    std::ifstream input(archive, std::ios::binary);
    const std::string sound(std::istreambuf_iterator<char>(input), {});
    addSupplier("Depois da cópia");
    const std::vector<std::string> current = rowsOf(alias.path(), "tabela.db");

    // Archives whose checksums hold but whose files do not: packed here from spoiled copies.
    const auto repacked = [&](const std::function<void(const std::string& directory)>& spoil) {
        return [&, spoil](const std::string&) {
            data_test::TemporaryDirectory copies;
            const backup::Manifest manifest = backup::extractArchive(
                archive, copies.path(), {"tabela.db", "tabela4.db", "tabela3.db", "tabela2.db"});
            spoil(copies.path());
            backup::Manifest spoiled = manifest;
            std::vector<std::string> paths;
            for (backup::ArchivedFile& file : spoiled.files) {
                paths.push_back(copies / file.fileName);
                file = backup::describeFile(paths.back(), file.fileName, file.rows);
            }
            fs::remove(archive);
            backup::writeArchive(archive, spoiled, paths);
        };
    };
    const struct {
        const char* what;
        std::function<void(const std::string& archive)> damage;
        const char* message;
    } cases[] = {
        {"a byte changed",
         [&](const std::string& path) {
             std::string bytes = sound;
             bytes[bytes.size() - 2048] ^= 0x20;
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         },
         "não confere com a soma de verificação do manifesto"},
        {"a damaged page", repacked([](const std::string& directory) {
             std::fstream file(directory + "/tabela.db",
                               std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(4096);
             file << std::string(8, '\x7f');
         }),
         "Arquivo danificado"},
        {"a file without a field of the views", repacked([](const std::string& directory) {
             executeSql(directory + "/tabela3.db", "ALTER TABLE tabela3 DROP COLUMN \"Lucro\"");
         }),
         "tabela3.db da cópia de segurança não serve ao programa: Table3: Field 'Lucro' not "
         "found"},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        damaged.damage(archive);
        EXPECT_EQ(restore(archive, alias.path()), data::AdminProblem);
        EXPECT_TRUE(contains(problems.str(), damaged.message)) << problems.str();
        EXPECT_TRUE(contains(problems.str(), "Nada foi restaurado.")) << problems.str();
        EXPECT_EQ(rowsOf(alias.path(), "tabela.db"), current);
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << sound;
    }
}

TEST_F(BackupTest, TheCommandsExitWithZeroWhenDoneAndOneWithTheReason) {
    addSupplier("Casa Norte");
    fs::create_directories(archives / "config/quorvane");
    std::ofstream(archives / "config/quorvane/aliases.ini")
        << "[contabil]\npath = " << alias.path() << "\n[outro]\npath = " << archives / "outro"
        << "\n";
    const auto run = [&](const std::vector<std::string>& arguments) {
        return test_support::runProgram(QUORVANE_BINARY_DIR "/quorvane-db", arguments,
                                        {{"XDG_CONFIG_HOME", archives / "config"}});
    };
    const std::string archive = archives / "copia.tar";
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* standardOutput;
        const char* standardError;
    } cases[] = {
        {{"backup", archive}, 0, "tabela.db: 1 registro", ""},
        {{"restore", archive, "outro"}, 0, "Restaurada no alias \"outro\"", ""},
        {{"backup", archives / "nada/copia.tar"},
         1,
         "",
         "Diretório da cópia de segurança não encontrado"},
        {{"restore", archives / "nada.tar"}, 1, "", "não encontrada ou ilegível"},
        {{"restore"}, 1, "", "uso: quorvane-db"},
    };
    for (const auto& command : cases) {
        SCOPED_TRACE(command.arguments.front() + " " +
                     (command.arguments.size() > 1 ? command.arguments[1] : ""));
        const test_support::ProgramRun result = run(command.arguments);
        EXPECT_EQ(result.exitCode, command.exitCode) << result.standardError;
        EXPECT_TRUE(contains(result.standardOutput, command.standardOutput))
            << result.standardOutput;
        EXPECT_TRUE(contains(result.standardError, command.standardError)) << result.standardError;
    }
    EXPECT_EQ(rowsOf(archives / "outro", "tabela.db"), rowsOf(alias.path(), "tabela.db"));
}

}  // namespace
