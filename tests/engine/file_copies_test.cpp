// Copies of an alias's files as of one moment, the check of every page, and putting checked
// copies in place only while no program has the alias open.

#include <gtest/gtest.h>

#include <fstream>

#include "engine/sqlite/alias_lock.h"
#include "engine/sqlite/sqlite_driver.h"
#include "engine_fixtures.h"

namespace {

namespace fs = std::filesystem;
using engine::EngineError;
using engine::ErrorKind;
using engine::PageCheck;
using engine_test::errorOf;
using engine_test::RawDatabase;
using engine_test::supplier;
using engine_test::TemporaryDirectory;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A directory iterator gives entries in no fixed order, so they are sorted here and can be
// compared with a list written out in name order.
std::vector<std::string> directoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two files in one alias, each with the same three-row start, and an empty second directory to
// copy them into. Tests tell the state of a file by its row count: 3 means untouched, and anything
// more was stored by the test itself.
class FileCopies : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(copies / "");
        driver = open(alias);
        for (const char* name : {"tabela.db", "tabela2.db"}) {
            driver->create(engine_test::supplierSchema(name));
            auto file = driver->open(name);
            // The row's name carries its file's name, such as "tabela2.db#1", so a copy stored
            // under the wrong file name shows up in the comparison.
            for (int row = 0; row < 3; ++row)
                file->insert(std::nullopt, supplier(std::string(name) + "#" + std::to_string(row)));
        }
    }

    // The short timeout lets the tests that run into a lock end quickly. Each call gives a driver
    // of its own, which stands for a separate program on the directory.
    static std::unique_ptr<engine::Driver> open(const TemporaryDirectory& directory) {
        engine::sqlite::DriverOptions options;
        options.busyTimeout = std::chrono::milliseconds(100);
        return engine::sqlite::openDriver(directory.path().string(), options);
    }

    // The names in a file, in order, as a fresh driver over `directory` reads them.
    static std::vector<std::string> names(const TemporaryDirectory& directory,
                                          const std::string& fileName) {
        // Reads at most 99 rows, well above the handful a test stores, so the size of the result
        // is the file's row count.
        std::vector<std::string> result;
        for (const engine::Row& row :
             open(directory)->open(fileName)->readForward(std::nullopt, 99))
            result.push_back(std::get<std::string>(row.values[0]));
        return result;
    }

    // Members are destroyed in reverse order, so the driver closes its files before either
    // directory is removed. Keep the driver declared last.
    TemporaryDirectory alias;
    TemporaryDirectory copies;
    std::unique_ptr<engine::Driver> driver;
};

TEST_F(FileCopies, CopiesHoldWhatWasCommittedWhenTheyWereTaken) {
    // Another program is in the middle of a unit of work over both files.
    auto other = open(alias);
    auto otherSuppliers = other->open("tabela.db");
    auto otherStock = other->open("tabela2.db");
    other->beginWork();
    // Left uncommitted in both files while the copy is taken, so neither row may appear in a copy.
    otherSuppliers->insert(std::nullopt, supplier("pending"));
    otherStock->insert(std::nullopt, supplier("pending"));

    // The other unit commits only after this call, on the same thread. A copy that waited for that
    // unit to end could not succeed here.
    driver->copyFilesAtOneMoment({"tabela.db", "tabela2.db"}, copies.path().string());
    other->commitWork();

    EXPECT_EQ(names(copies, "tabela.db"),
              (std::vector<std::string>{"tabela.db#0", "tabela.db#1", "tabela.db#2"}));
    EXPECT_EQ(names(copies, "tabela2.db"),
              (std::vector<std::string>{"tabela2.db#0", "tabela2.db#1", "tabela2.db#2"}));
    // The copy has the 3 committed rows, while the live file has 3 + 1 = 4, which shows that
    // copying did not cost the other program its pending save.
    EXPECT_EQ(open(copies)->checkFile("tabela2.db", PageCheck::Full).rows, 3u);
    EXPECT_EQ(driver->checkFile("tabela2.db", PageCheck::Full).rows, 4u);
}

TEST_F(FileCopies, CopyingWaitsForAWriteNoLongerThanTheBusyTimeout) {
    // A plain program holding a write lock on one file through the whole wait.
    RawDatabase writer(alias / "tabela2.db");
    // Only the second of the two files is held, so the copy has to give up after it has already
    // dealt with a file it could reach.
    writer.execute("BEGIN EXCLUSIVE");
    const EngineError error = errorOf([&] {
        driver->copyFilesAtOneMoment({"tabela.db", "tabela2.db"}, copies.path());
    });
    EXPECT_EQ(error.kind(), ErrorKind::Locked) << error.what();
    // The message must name the file that is held, not merely say that the copy failed.
    EXPECT_TRUE(contains(error.what(), "tabela2.db")) << error.what();
    writer.execute("COMMIT");
    // The driver's own files work on afterwards.
    driver->open("tabela.db")->insert(std::nullopt, supplier("after"));
}

TEST_F(FileCopies, WritesWaitWhileABackupKeepsTheWriteGateClosed) {
    auto program = open(alias);
    auto stock = program->open("tabela2.db");
    {
        engine::sqlite::AliasLock backup(alias.path().string());
        // Declared after the lock it works on, so it is destroyed first and the gate opens again
        // before the lock object goes.
        engine::sqlite::ClosedWriteGate closed(backup, std::chrono::milliseconds(100));
        const EngineError single =
            errorOf([&] { stock->insert(std::nullopt, supplier("single")); });
        EXPECT_EQ(single.kind(), ErrorKind::Locked) << single.what();
        EXPECT_TRUE(contains(single.what(), "Cópia de segurança em andamento")) << single.what();
        // The unit of work is refused at its start, before any row is given to it.
        EXPECT_EQ(errorOf([&] { program->beginWork(); }).kind(), ErrorKind::Locked);
    }
    // Reopened, the same writes go through.
    program->beginWork();
    stock->insert(std::nullopt, supplier("in a unit"));
    program->commitWork();
    stock->insert(std::nullopt, supplier("single"));
    // 3 rows from the setup, one from the unit and one single insert make 5. A sixth would mean
    // that the insert refused earlier had been stored after all.
    EXPECT_EQ(names(alias, "tabela2.db").size(), 5u);
}

TEST_F(FileCopies, CheckFindsDamagedAndForeignFiles) {
    // Each case gives the damage, the kind of error and a part of its message. A missing table
    // counts as a schema error, the other three as corruption.
    const struct {
        const char* what;
        std::function<void(const std::string& path)> damage;
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {"a page overwritten",
         [](const std::string& path) {
             // Opening for both reading and writing keeps the existing bytes; an output stream
             // alone would empty the file first.
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(4096);  // the header of the table's first page
             file << std::string(8, '\x7f');
         },
         ErrorKind::Corrupt, "Arquivo danificado"},
        {"not a database",
         [](const std::string& path) { std::ofstream(path) << std::string(8192, 'x'); },
         ErrorKind::Corrupt, "Arquivo danificado"},
        {"another program's database",
         [](const std::string& path) { RawDatabase(path).execute("PRAGMA application_id=7"); },
         ErrorKind::Corrupt, "outro programa"},
        {"without its table",
         [](const std::string& path) { RawDatabase(path).execute("DROP TABLE tabela2"); },
         ErrorKind::Schema, "sem a tabela \"tabela2\""},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        // Every case damages a fresh copy in its own directory, so no damage carries over to the
        // next case or reaches the alias's file.
        TemporaryDirectory place;
        fs::copy_file(alias / "tabela2.db", place / "tabela2.db");
        damaged.damage(place / "tabela2.db");
        const EngineError error =
            errorOf([&] { open(place)->checkFile("tabela2.db", PageCheck::Full); });
        EXPECT_EQ(error.kind(), damaged.kind) << error.what();
        EXPECT_TRUE(contains(error.what(), damaged.message)) << error.what();
        EXPECT_TRUE(contains(error.what(), place / "tabela2.db")) << error.what();
    }
    EXPECT_EQ(errorOf([&] { driver->checkFile("tabela3.db", PageCheck::Full); }).kind(),
              ErrorKind::Missing);
}

// Starts with 3 rows in each alias file and 4 in each copy, the last named "restored", so the
// count or the last name tells which of the two is in place.
class Replacing : public FileCopies {
protected:
    void SetUp() override {
        FileCopies::SetUp();
        // The copies differ from the alias's files: one row more each.
        driver->copyFilesAtOneMoment({"tabela.db", "tabela2.db"}, copies.path());
        auto copied = open(copies);
        copied->open("tabela.db")->insert(std::nullopt, supplier("restored"));
        copied->open("tabela2.db")->insert(std::nullopt, supplier("restored"));
        // The fixture's own driver has to go, since replacing is refused while a program has the
        // alias open.
        driver.reset();
    }
    // The row count is what each copy is expected to hold. The default 4 matches the setup;
    // another number makes the check of the copy fail.
    std::vector<engine::FileReplacement> replacements(std::size_t rows = 4) {
        return {{"tabela.db", copies / "tabela.db", rows},
                {"tabela2.db", copies / "tabela2.db", rows}};
    }
};

TEST_F(Replacing, PutsTheCopiesInPlaceAndKeepsNothingBeside) {
    // A journal left beside a replaced file belongs to it and goes with it.
    std::ofstream(alias / "tabela.db-journal") << "old";
    open(alias)->replaceFiles(replacements());
    EXPECT_EQ(names(alias, "tabela.db").back(), "restored");
    EXPECT_EQ(names(alias, "tabela2.db").back(), "restored");
    // The exact list proves that the planted journal is gone and no replaced file was kept; only
    // the lock file stays beside the tables.
    EXPECT_EQ(directoryEntries(alias.path()),
              (std::vector<std::string>{engine::sqlite::AliasLock::kFileName, "tabela.db",
                                        "tabela2.db"}));
}

TEST_F(Replacing, RefusesWhileAProgramHasTheAliasOpen) {
    auto program = open(alias);
    auto held = program->open("tabela2.db");
    const EngineError error = errorOf([&] { open(alias)->replaceFiles(replacements()); });
    EXPECT_EQ(error.kind(), ErrorKind::Locked) << error.what();
    EXPECT_TRUE(contains(error.what(), "aberto em outro programa")) << error.what();
    EXPECT_EQ(held->readForward(std::nullopt, 9).size(), 3u);
    held.reset();
    program.reset();
    // The program held the other file, so this count also shows that the refusal came before the
    // first file was exchanged.
    EXPECT_EQ(names(alias, "tabela.db").size(), 3u);
}

TEST_F(Replacing, AProgramOpeningWhileFilesAreReplacedWaitsThenSaysWhy) {
    engine::sqlite::AliasLock restoring(alias.path().string());
    // Holding the alias exclusively plays the part of a restore under way. Without the hold the
    // rest of the test would prove nothing, so it stops here on failure.
    ASSERT_TRUE(restoring.tryHoldExclusive());
    const EngineError error = errorOf([&] { open(alias)->open("tabela.db"); });
    EXPECT_EQ(error.kind(), ErrorKind::Locked) << error.what();
    EXPECT_TRUE(contains(error.what(), "sendo restaurados")) << error.what();
    restoring.release();
    EXPECT_EQ(names(alias, "tabela.db").size(), 3u);
}

TEST_F(Replacing, ACopyThatFailsItsCheckPutsTheFilesBack) {
    // The copies are sound but hold 4 rows where 5 are announced, so the count alone makes the
    // replacement fail.
    const EngineError error = errorOf([&] { open(alias)->replaceFiles(replacements(5)); });
    EXPECT_EQ(error.kind(), ErrorKind::Corrupt) << error.what();
    EXPECT_TRUE(contains(error.what(), "4 registros no lugar de 5")) << error.what();
    EXPECT_EQ(names(alias, "tabela.db").size(), 3u);
    EXPECT_EQ(names(alias, "tabela2.db").size(), 3u);
    // Putting the files back must also clear away whatever the attempt laid beside them.
    EXPECT_EQ(directoryEntries(alias.path()),
              (std::vector<std::string>{engine::sqlite::AliasLock::kFileName, "tabela.db",
                                        "tabela2.db"}));
}

TEST_F(Replacing, WhatAnEarlierRestoreKeptIsNeverOverwritten) {
    // The leftover belongs to the second file, yet the first must stay unreplaced too, as its 3
    // rows show below.
    std::ofstream(alias / "tabela2.db.before-restore") << "kept";
    const EngineError error = errorOf([&] { open(alias)->replaceFiles(replacements()); });
    EXPECT_TRUE(contains(error.what(), "tabela2.db.before-restore ainda existe")) << error.what();
    EXPECT_EQ(names(alias, "tabela.db").size(), 3u);
    std::ifstream kept(alias / "tabela2.db.before-restore");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

}  // namespace
