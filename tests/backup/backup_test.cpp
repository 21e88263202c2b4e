// Backups of an alias taken while another program saves, and restores that put every file back
// as of one moment, refusing damaged archives and aliases that a program has open.

#include "backup/backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "backup/archive.h"
#include "data/data_fixtures.h"
#include "data/schema.h"
#include "support/child_process.h"
#include "support/killing_vfs.h"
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
    // ASSERT_EQ returns from this helper only, not from the test that called it. A statement that
    // fails is reported with SQLite's message, and the connection is still closed, so no lock
    // stays on the file.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// The alias is called contabil whatever its directory, so one archive can be restored into another
// directory, and the messages name the same alias.
engine::AliasConfig aliasAt(const std::string& directory) {
    return {"contabil", "sqlite", directory};
}

// The product names of a file's rows in its order ("Produtos" or "Produto").
std::vector<std::string> products(const std::string& directory, const std::string& fileName) {
    // A new driver is opened on each call, so the rows come from the files as they are now and not
    // from anything that an earlier reader held.
    auto driver = engine::sqlite::openDriver(directory);
    auto file = driver->open(fileName);
    std::size_t column = 0;
    while (file->columns()[column].name.rfind("Produto", 0) != 0) ++column;
    std::vector<std::string> names;
    // The limit is far above the number of rows these tests make. std::get throws when a value is
    // not text, so a row without its product name fails the test instead of being passed over.
    for (const engine::Row& row : file->readForward(std::nullopt, 1000000))
        names.push_back(std::get<std::string>(row.values[column]));
    return names;
}

// A table file's rows in order, each value as text, as a driver of its own reads them.
std::vector<std::string> rowsOf(const std::string& directory, const std::string& fileName) {
    // Each value is followed by a bar, and one that is neither text nor number adds only the bar:
    // "A", nothing and 12.5 give "A||12.500000|". An empty text and a missing value look the same
    // here.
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
    // The program starts with the object, working on the directory passed as its argument.
    explicit Poster(const std::string& alias)
        : program_(QUORVANE_BINARY_DIR "/unit_poster", {alias}) {}

    // Reads the program's lines until it has posted round `round`; false when it ended first or
    // took far longer than any machine needs.
    bool waitForRound(long round) {
        // The line itself is ignored: after each one the condition asks for the last number
        // reported, so a round beyond the one awaited ends the wait too.
        return program_.readUntil([&](const std::string&) { return lastPosted() >= round; });
    }
    // The last round the program reported.
    long lastPosted() const { return program_.lastNumberAfter("posted "); }
    // Asks the program to stop after the round in flight; its exit status.
    int stop() { return program_.stop(SIGTERM); }

private:
    test_support::RunningProgram program_;
};

// An alias with its empty table files and a separate directory for archives. The two streams hold
// what the last backup or restore said, and nothing older.
class BackupTest : public testing::Test {
protected:
    // Every table file exists from the start, with no rows, so a backup finds all four even when a
    // test fills only one.
    void SetUp() override {
        auto driver = engine::sqlite::openDriver(alias / "");
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
    }
    data::AdminStatus takeBackup(const std::string& archive, const std::string& from) {
        // Emptied before each command, so that a text found afterwards was written by this call. A
        // test that needs the messages of two commands must copy the first before it runs the
        // second.
        output.str("");
        problems.str("");
        return backup::backupAlias(aliasAt(from), archive, output, problems);
    }
    data::AdminStatus restore(const std::string& archive, const std::string& into) {
        output.str("");
        problems.str("");
        return backup::restoreAlias(aliasAt(into), archive, output, problems);
    }
    // Only columns 0 and 2 are set. The table and its driver are gone when this returns, so that
    // the alias is not still open when a restore follows.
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
    // Three rounds are in the files before the first backup, which is why at least three suppliers
    // are expected from every archive.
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
    // The refusal is for the open alias and not for the archive, which restores without trouble
    // further down.
    EXPECT_TRUE(contains(problems.str(), "aberto em outro programa")) << problems.str();
    // The backups must not get in the way of the program: its exit status of 0 says that none of
    // its saves was refused.
    EXPECT_EQ(poster.stop(), 0) << "a save was refused while backups were taken";

    std::size_t previousRounds = 0;
    for (const std::string& archive : taken) {
        SCOPED_TRACE(archive);
        // A new directory for each archive, so that its rows cannot be mixed with those of the
        // archive before.
        data_test::TemporaryDirectory restored;
        ASSERT_EQ(restore(archive, restored.path()), data::AdminOk) << problems.str();
        // Every file holds rounds 1 to N, the same N in all four: no sale without its stock row.
        const std::vector<std::string> suppliers = products(restored.path(), "tabela.db");
        ASSERT_GE(suppliers.size(), 3u);
        // The program went on posting between the backups, so each archive holds more rounds than
        // the one before it.
        EXPECT_GT(suppliers.size(), previousRounds);
        previousRounds = suppliers.size();
        // Rounds count from 1 and the vector from 0: round 3 is at index 2 and must be P000003. A
        // gap or a change of order fails at the first round that is wrong.
        for (std::size_t round = 1; round <= suppliers.size(); ++round) {
            char name[32];
            std::snprintf(name, sizeof name, "P%06zu", round);
            ASSERT_EQ(suppliers[round - 1], name);
        }
        // A round leaves one row of the same name in each file. A file copied a moment later than
        // the others would hold a round more, and its list would differ from that of the
        // suppliers.
        for (const char* fileName : {"tabela4.db", "tabela3.db", "tabela2.db"})
            EXPECT_EQ(products(restored.path(), fileName), suppliers) << fileName;
        EXPECT_TRUE(contains(output.str(),
                             "tabela3.db: " + std::to_string(suppliers.size()) + " registros"))
            << output.str();
    }
    // With the program stopped, the last backup goes back over its own alias.
    ASSERT_EQ(restore(taken.back(), alias.path()), data::AdminOk) << problems.str();
    // previousRounds is now the count of the last archive, the one just restored. The rounds
    // posted after that backup must be gone.
    EXPECT_EQ(products(alias.path(), "tabela3.db").size(), previousRounds);
    EXPECT_FALSE(fs::exists(alias / "tabela3.db.before-restore"));
}

TEST_F(BackupTest, RestoreSaysWhatItPutBackAndReplacesWhatCameAfter) {
    addSupplier("Casa Norte");
    const std::string archive = archives / "copia.tar";
    ASSERT_EQ(takeBackup(archive, alias.path()), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "gravada em " + archive)) << output.str();
    // The line break belongs to the expected text: without it "1 registros" would pass as well.
    EXPECT_TRUE(contains(output.str(), "tabela.db: 1 registro\n")) << output.str();
    // Taken before the second supplier is added, so these are the rows the archive holds and the
    // ones the restore must bring back.
    const std::vector<std::string> backedUp = rowsOf(alias.path(), "tabela.db");
    addSupplier("Depois da cópia");

    ASSERT_EQ(restore(archive, alias.path()), data::AdminOk) << problems.str();
    EXPECT_TRUE(contains(output.str(), "Restaurada no alias \"contabil\"")) << output.str();
    EXPECT_TRUE(contains(output.str(), "(quorvane 0.1)")) << output.str();
    // Zero takes the plural, and a table without rows is still listed among the restored files.
    EXPECT_TRUE(contains(output.str(), "tabela2.db: 0 registros\n")) << output.str();
    EXPECT_EQ(rowsOf(alias.path(), "tabela.db"), backedUp);
    // When the restore has succeeded, no file with this ending may be left in the alias, for any
    // of the four tables.
    for (const char* fileName : kFiles)
        EXPECT_FALSE(fs::exists(alias / (std::string(fileName) + ".before-restore")));
}

TEST_F(BackupTest, ADamagedOrUnfitArchiveIsRefusedAndNothingIsRestored) {
    addSupplier("Casa Norte");
    const std::string archive = archives / "copia.tar";
    ASSERT_EQ(takeBackup(archive, alias.path()), data::AdminOk) << problems.str();
    std::ifstream input(archive, std::ios::binary);
    // Kept in memory to put the good archive back after each case.
    const std::string sound(std::istreambuf_iterator<char>(input), {});
    addSupplier("Depois da cópia");
    // Includes the supplier added after the backup. A restore that replaced the file in spite of
    // its refusal would lose that row and be noticed.
    const std::vector<std::string> current = rowsOf(alias.path(), "tabela.db");

    // Archives whose checksums hold but whose files do not: packed here from spoiled copies.
    const auto repacked = [&](const std::function<void(const std::string& directory)>& spoil) {
        // The spoiling function is captured by value because it is a parameter of repacked, gone
        // by the time the case runs. The rest is captured by reference and lives as long as the
        // test. The path passed in is not used, being that of the same archive.
        return [&, spoil](const std::string&) {
            data_test::TemporaryDirectory copies;
            const backup::Manifest manifest = backup::extractArchive(
                archive, copies.path(), {"tabela.db", "tabela4.db", "tabela3.db", "tabela2.db"});
            spoil(copies.path());
            backup::Manifest spoiled = manifest;
            std::vector<std::string> paths;
            for (backup::ArchivedFile& file : spoiled.files) {
                paths.push_back(copies / file.fileName);
                // Size and checksum are taken from the spoiled file, while name and row count
                // stay. The manifest then agrees with the damage, so the refusal must come from
                // looking into the table file itself.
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
             // The XOR changes one bit whatever the byte was, so the byte is sure to differ. The
             // size of the archive stays the same, and the checksum in the manifest is what must
             // refuse it.
             bytes[bytes.size() - 2048] ^= 0x20;
             std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         },
         "não confere com a soma de verificação do manifesto"},
        {"a damaged page", repacked([](const std::string& directory) {
             // Opened for reading as well as writing, since opening for writing alone would empty
             // the file.
             std::fstream file(directory + "/tabela.db",
                               std::ios::in | std::ios::out | std::ios::binary);
             // Leaves the first 4096 bytes alone, with SQLite's own header at their start. The
             // file still looks like a database, and the damage shows only when what follows is
             // read.
             file.seekp(4096);
             file << std::string(8, '\x7f');
         }),
         "Arquivo danificado"},
        {"a file without a field of the views", repacked([](const std::string& directory) {
             // The database stays sound in itself; it only lacks a field that the program needs.
             // The check must therefore compare the columns and not only the state of the file.
             executeSql(directory + "/tabela3.db", "ALTER TABLE tabela3 DROP COLUMN \"Lucro\"");
         }),
         "tabela3.db da cópia de segurança não serve ao programa: Table3: Field 'Lucro' not "
         "found"},
        // With it, every row the program stored in the stock file after the restore was lost.
        {"a trigger of another program", repacked([](const std::string& directory) {
             executeSql(directory + "/tabela2.db",
                        "CREATE TRIGGER t AFTER INSERT ON tabela2 BEGIN DELETE FROM tabela2; END");
         }),
         "Arquivo de tabela com o que o programa não criou: "},
        {"a view of another program", repacked([](const std::string& directory) {
             // Changes no table and no row, so neither a look at the columns nor a count of the
             // rows would find it.
             executeSql(directory + "/tabela4.db", "CREATE VIEW v AS SELECT 1");
         }),
         "tabela4.db tem a visão \"v\"; restaure uma cópia de segurança do arquivo"},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        damaged.damage(archive);
        EXPECT_EQ(restore(archive, alias.path()), data::AdminProblem);
        EXPECT_TRUE(contains(problems.str(), damaged.message)) << problems.str();
        EXPECT_TRUE(contains(problems.str(), "Nada foi restaurado.")) << problems.str();
        // Checked for every case, since a refusal that came after the first file was replaced
        // would also report a problem.
        EXPECT_EQ(rowsOf(alias.path(), "tabela.db"), current);
        // The next case starts from the good archive again; those made by repacked extract from it
        // and would fail on a damaged one.
        std::ofstream(archive, std::ios::binary | std::ios::trunc) << sound;
    }
}

// The names in `directory` that begin with `prefix`.
std::vector<std::string> namesBeginning(const std::string& directory, const std::string& prefix) {
    // Goes by the name alone, so files, directories and links are all listed. The order of a
    // directory's entries is not defined, so a caller that expects several names sorts them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename());
    return names;
}

TEST_F(BackupTest, ABackupRemovesWhatKilledBackupsLeftBesideItsArchiveAndNothingElse) {
    addSupplier("Casa Norte");
    const std::string archive = archives / "copia.tar";
    // 1. A backup killed while it copies the files leaves its scratch directory of copies, and
    //    one killed while it packs them its temporary archive (here a part of an archive).
    const test_support::ChildOutcome killed = test_support::runInChildGuarded([&] {
        // The child dies at its first write to the copy of tabela3.db. By then its scratch
        // directory exists and tabela.db has been copied, and nothing in the child gets the chance
        // to clean up.
        test_support::killAtFileOperation([](const test_support::FileOperation& operation) {
            return operation.kind == test_support::FileOperation::Kind::Write &&
                   operation.path.find("/.copia.tar.parts-") != std::string::npos &&
                   operation.path.ends_with("/tabela3.db");
        });
        takeBackup(archives / "copia.tar", alias.path());
        // Reached only if the kill did not happen; the messages then appear with the failure
        // below.
        return problems.str();
    });
    ASSERT_EQ(killed.ending(), "killed by signal 9") << killed.output;
    const std::vector<std::string> scratch = namesBeginning(archives.path(), ".copia.tar.parts-");
    ASSERT_EQ(scratch.size(), 1u);
    ASSERT_TRUE(fs::exists(archives / (scratch[0] + "/tabela.db")));
    // Has the name of a temporary archive, with six characters after the dash, and no lock on it:
    // that is how a killed backup leaves one.
    std::ofstream(archives / ".copia.tar.tmp-Ab3xYz") << std::string(1024, '\0');

    // 2. Beside them, what no killed backup of this archive left: a backup at work holds its
    //    temporary archive; names of another archive, or not of this program's making; entries
    //    of the other kind.
    const std::string held = archives / ".copia.tar.tmp-Work01";
    std::ofstream(held) << "QUORVANE";
    const int working = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    // A flock lock belongs to the open file description. The backup opens the file anew and so
    // finds it locked, although it runs in this same process. The descriptor must stay open until
    // the backup has returned, for closing it lets the lock go.
    ASSERT_EQ(::flock(working, LOCK_EX), 0);
    // Each name misses in one point: the first is locked, the second belongs to another archive,
    // the third has four characters after the dash, the fourth lacks the leading dot, and the
    // fifth has only three characters.
    std::vector<std::string> kept = {".copia.tar.tmp-Work01", ".outra.tar.tmp-Ab3xYz",
                                     ".copia.tar.tmp-nota", "copia.tar.tmp-Ab3xYz",
                                     ".copia.tar.parts-Ab3"};
    // Starts at 1 because the first file was already written and locked above.
    for (std::size_t index = 1; index < kept.size(); ++index)
        std::ofstream(archives / kept[index]) << "guardado";
    // A directory under the name of a temporary archive, which is otherwise a plain file. Its
    // contents must survive as well.
    fs::create_directories(archives / ".copia.tar.tmp-Pasta1");
    std::ofstream(archives / ".copia.tar.tmp-Pasta1/nota.txt") << "guardado";
    fs::create_directories(archives / "pasta");
    std::ofstream(archives / "pasta/tabela.db") << "guardado";
    // A link under the name of a scratch directory. A removal that followed it would empty the
    // directory it points to, which is why the file in there is checked too.
    fs::create_directory_symlink(archives / "pasta", archives / ".copia.tar.parts-Link01");
    // Added after the loop above, which would have tried to write plain files under these names.
    kept.insert(kept.end(),
                {".copia.tar.tmp-Pasta1/nota.txt", "pasta/tabela.db", ".copia.tar.parts-Link01"});

    ASSERT_EQ(takeBackup(archive, alias.path()), data::AdminOk) << problems.str();
    ::close(working);
    EXPECT_FALSE(fs::exists(archives / scratch[0]));
    EXPECT_FALSE(fs::exists(archives / ".copia.tar.tmp-Ab3xYz"));
    // fs::exists follows links, so the link passes only while the directory it points to is there
    // as well.
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(archives / name)) << name;
    std::vector<std::string> scratchLeft = namesBeginning(archives.path(), ".copia.tar.parts-");
    std::sort(scratchLeft.begin(), scratchLeft.end());
    // Neither the killed backup's directory nor one of the backup that has just succeeded is left,
    // only the two that must be kept.
    EXPECT_EQ(scratchLeft,
              (std::vector<std::string>{".copia.tar.parts-Ab3", ".copia.tar.parts-Link01"}));
}

// A restore extracts beside the alias's files, so that putting each in place is a rename; one
// killed meanwhile leaves its scratch directory there, which the next restore removes, while a
// restore at work keeps its own.
TEST_F(BackupTest, ARestoreRemovesWhatAKilledRestoreLeftInTheAlias) {
    addSupplier("Casa Norte");
    const std::string archive = archives / "copia.tar";
    ASSERT_EQ(takeBackup(archive, alias.path()), data::AdminOk) << problems.str();
    const std::vector<std::string> backedUp = rowsOf(alias.path(), "tabela.db");
    addSupplier("Depois da cópia");
    const std::string killed = alias / ".quorvane-restore.parts-Ab3xYz";
    const std::string working = alias / ".quorvane-restore.parts-Work01";
    // Both directories are filled alike, so the lock taken below is the only difference the
    // restore can go by.
    for (const std::string& scratch : {killed, working}) {
        fs::create_directories(scratch);
        std::ofstream(scratch + "/tabela3.db") << std::string(4096, '\0');
    }
    // A directory can be locked through a descriptor opened for reading, just like a file. It is
    // closed only after the restore, so that the lock holds all the while.
    const int held = ::open(working.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_EQ(restore(archive, alias.path()), data::AdminOk) << problems.str();
    ::close(held);
    EXPECT_EQ(rowsOf(alias.path(), "tabela.db"), backedUp);
    // One name only: the killed restore's directory is gone, and so is the one that this restore
    // extracted into.
    EXPECT_EQ(namesBeginning(alias.path(), ".quorvane-restore.parts-"),
              std::vector<std::string>{".quorvane-restore.parts-Work01"});
    EXPECT_TRUE(fs::exists(working + "/tabela3.db"));
}

// A named pipe where an archive is read or written: refused at once, where reading it would wait
// forever for a program to write into the pipe.
TEST_F(BackupTest, ANamedPipeInPlaceOfAnArchiveIsRefusedWithoutWaitingOnIt) {
    const std::string pipe = archives / "copia.tar";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // What the child writes into the fixture's streams stays in the child's memory, so the
    // statuses and messages are returned as one text and compared here.
    const test_support::ChildOutcome child = test_support::runInChildGuarded([&] {
        const data::AdminStatus restored = restore(pipe, alias.path());
        // Copied before the backup runs, because takeBackup empties the stream of problems.
        std::string said = std::to_string(restored) + " " + problems.str();
        const data::AdminStatus backedUp = takeBackup(pipe, alias.path());
        return said + std::to_string(backedUp) + " " + problems.str();
    });
    ASSERT_EQ(child.ending(), "exited 0") << child.output;
    // Each part begins with the status as a number, 1 for refused. The restore and the backup meet
    // the same pipe but speak differently: one finds no archive to read, the other a file that it
    // must not replace.
    EXPECT_EQ(child.output,
              "1 Não é uma cópia de segurança: " + pipe +
                  " é um pipe nomeado (FIFO), não um arquivo comum\nNada foi restaurado.\n"
                  "1 Já existe um arquivo " +
                  pipe +
                  " que não é uma cópia de segurança; ele não foi substituído\nNenhuma cópia "
                  "de segurança foi gravada.\n");
}

TEST_F(BackupTest, TheCommandsExitWithZeroWhenDoneAndOneWithTheReason) {
    addSupplier("Casa Norte");
    fs::create_directories(archives / "config/quorvane");
    // Two aliases: contabil with the fixture's files, and outro with a directory of its own to
    // restore into. The stream is closed at the end of the statement, before any program reads the
    // file.
    std::ofstream(archives / "config/quorvane/aliases.ini")
        << "[contabil]\npath = " << alias.path() << "\n[outro]\npath = " << archives / "outro"
        << "\n";
    const auto run = [&](const std::vector<std::string>& arguments) {
        // XDG_CONFIG_HOME points the program at the aliases written above, so the test does not
        // depend on the configuration of whoever runs it.
        return test_support::runProgram(QUORVANE_BINARY_DIR "/quorvane-db", arguments,
                                        {{"XDG_CONFIG_HOME", archives / "config"}});
    };
    const std::string archive = archives / "copia.tar";
    // The order matters: the second command restores the archive that the first one wrote.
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
        // The command without further arguments has no second element, so the size is looked at
        // before the trace names it.
        SCOPED_TRACE(command.arguments.front() + " " +
                     (command.arguments.size() > 1 ? command.arguments[1] : ""));
        const test_support::ProgramRun result = run(command.arguments);
        EXPECT_EQ(result.exitCode, command.exitCode) << result.standardError;
        EXPECT_TRUE(contains(result.standardOutput, command.standardOutput))
            << result.standardOutput;
        EXPECT_TRUE(contains(result.standardError, command.standardError)) << result.standardError;
    }
    // The backup was given no alias, and it is the rows of contabil that arrive in outro.
    EXPECT_EQ(rowsOf(archives / "outro", "tabela.db"), rowsOf(alias.path(), "tabela.db"));
}

}  // namespace
