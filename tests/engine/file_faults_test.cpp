// Table files under faults: a create killed halfway, files that are empty, damaged or another
// program's, a write that a crash interrupted, a file write-protected when opened or made
// immutable while in use. What is not this program's is never changed; what a create left half
// made is made again; a refusal says what stands in the way and lifts once it is gone.

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "data/schema.h"
#include "engine/sqlite/sqlite_driver.h"
#include "engine_fixtures.h"
#include "support/child_process.h"
#include "support/file_snapshot.h"
#include "support/killing_vfs.h"

namespace {

namespace fs = std::filesystem;

using engine::Creation;
using engine::EngineError;
using engine::ErrorKind;
using engine::PageCheck;
using engine_test::errorOf;
using engine_test::RawDatabase;
using engine_test::supplier;
using test_support::readFile;
using test_support::snapshotDirectory;
using test_support::writeFile;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Kills a program in the middle of a write to the database at `path`: `statements` run inside a
// transaction with so little cache that their pages reach the file before the commit, so that
// SQLite's journal lies beside it, hot, when the program dies.
void killDuringWrite(const std::string& path, const std::string& statements) {
    const test_support::ChildOutcome child = test_support::runInChild([&] {
        sqlite3* database = nullptr;
        sqlite3_open(path.c_str(), &database);
        const std::string sql = "PRAGMA cache_size=1; BEGIN; " + statements;
        if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
            std::raise(SIGKILL);
        return std::string(sqlite3_errmsg(database));
    });
    ASSERT_EQ(child.ending(), "killed by signal 9") << child.output;
    ASSERT_TRUE(fs::exists(path + "-journal"));
}

// Statements that write enough rows to a table of `columns` to spill pages to the file.
std::string manyRows(const std::string& table, const std::string& values, int count = 400) {
    std::string sql;
    for (int row = 0; row < count; ++row)
        sql += "INSERT INTO " + table + " VALUES (" + values + "); ";
    return sql;
}

const std::string kSupplierRow =
    "NULL, 'k' || hex(randomblob(8)), 'Fornecedor', "
    "hex(randomblob(200)), NULL, NULL";

// The suppliers' file as the program makes it in `directory`, holding `rows` rows.
void makeSuppliers(const std::string& directory, int rows) {
    auto driver = engine::sqlite::openDriver(directory);
    driver->create(engine_test::supplierSchema());
    auto file = driver->open("tabela.db");
    for (int row = 0; row < rows; ++row)
        file->insert(std::nullopt, supplier("Fornecedor " + std::to_string(row)));
}

class FileFaults : public testing::Test {
protected:
    FileFaults() : directory_(alias_ / "contabil"), path_(directory_ + "/tabela.db") {
        fs::create_directories(directory_);
    }
    std::unique_ptr<engine::Driver> driver(engine::sqlite::DriverOptions options = {}) {
        options.busyTimeout = std::chrono::milliseconds(100);
        return engine::sqlite::openDriver(directory_, options);
    }
    // A driver that only reads, as the admin tool checks with.
    std::unique_ptr<engine::Driver> checker() {
        engine::sqlite::DriverOptions readOnly;
        readOnly.readOnly = true;
        return driver(readOnly);
    }
    void makeSuppliers(int rows) { ::makeSuppliers(directory_, rows); }
    std::size_t storedRows() {
        return std::stoul(RawDatabase(path_).text("SELECT count(*) FROM tabela"));
    }

    engine_test::TemporaryDirectory alias_;
    std::string directory_;
    std::string path_;
};

// --- Create ---------------------------------------------------------------------------------

struct LeftOverCase {
    const char* name;
    // What an earlier run left in the alias directory, for the suppliers' file at `path`.
    std::function<void(const std::string& directory, const std::string& path)> leave;
    std::optional<Creation> made;  // empty: create refuses and changes nothing
};

class LeftOver : public FileFaults, public testing::WithParamInterface<LeftOverCase> {};

// The alias directory's files but the lock file, which every create makes.
test_support::DirectorySnapshot tableFilesIn(const std::string& directory) {
    test_support::DirectorySnapshot files = snapshotDirectory(directory);
    files.erase(".quorvane-lock");
    return files;
}

TEST_P(LeftOver, IsMadeAgainOnlyWhenItHoldsNothing) {
    GetParam().leave(directory_, path_);
    const auto before = tableFilesIn(directory_);
    if (!GetParam().made) {
        const EngineError error = errorOf([&] { driver()->create(engine_test::supplierSchema()); });
        EXPECT_EQ(std::string(error.what()), "Arquivo de tabela já existe: " + path_);
        EXPECT_EQ(tableFilesIn(directory_), before) << "the file was changed";
        return;
    }
    EXPECT_EQ(driver()->create(engine_test::supplierSchema()), *GetParam().made);
    // Only the new file remains, sound and empty: nothing left beside it to be taken for its
    // journal, no scratch file.
    EXPECT_EQ(test_support::fileNames(tableFilesIn(directory_)), "tabela.db");
    const engine::FileCheck checked = driver()->checkFile("tabela.db", PageCheck::Full);
    EXPECT_EQ(checked.rows, 0u);
    EXPECT_EQ(checked.columns.size(), engine_test::supplierSchema().columns.size());
    auto file = driver()->open("tabela.db");
    file->insert(std::nullopt, supplier("Acme"));
    EXPECT_EQ(file->readForward(std::nullopt, 5).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Create, LeftOver,
    testing::Values(
        LeftOverCase{"ScratchFileOfAKilledCreate",
                     [](const std::string& directory, const std::string&) {
                         writeFile(directory + "/.tabela.db.creating", "half");
                         writeFile(directory + "/.tabela.db.creating-journal", "half");
                     },
                     Creation::Made},
        LeftOverCase{"EmptyFile",
                     [](const std::string&, const std::string& path) { writeFile(path, ""); },
                     Creation::Remade},
        LeftOverCase{"DatabaseWithoutATable",
                     [](const std::string&, const std::string& path) {
                         RawDatabase(path).execute("PRAGMA user_version=3");
                     },
                     Creation::Remade},
        LeftOverCase{"TableKilledWhileBeingMade",
                     [](const std::string&, const std::string& path) {
                         killDuringWrite(path, "CREATE TABLE tabela (a, b, c, d, e, f); " +
                                                   manyRows("tabela", kSupplierRow));
                     },
                     Creation::Remade},
        LeftOverCase{"JournalOfAFileRemovedSince",
                     [](const std::string& directory, const std::string& path) {
                         makeSuppliers(directory, 1);
                         killDuringWrite(path, manyRows("tabela", kSupplierRow));
                         fs::remove(path);
                     },
                     Creation::Made},
        LeftOverCase{
            "TableFileHoldingRows",
            [](const std::string& directory, const std::string&) { makeSuppliers(directory, 2); },
            std::nullopt},
        LeftOverCase{"TableFileWithAnInterruptedWrite",
                     [](const std::string& directory, const std::string& path) {
                         makeSuppliers(directory, 2);
                         killDuringWrite(path, manyRows("tabela", kSupplierRow));
                     },
                     std::nullopt},
        LeftOverCase{"EmptyTableOfAnotherProgram",
                     [](const std::string&, const std::string& path) {
                         RawDatabase(path).execute("CREATE TABLE notas (x)");
                     },
                     std::nullopt},
        LeftOverCase{
            "TextFile",
            [](const std::string&, const std::string& path) { writeFile(path, "Fornecedores\n"); },
            std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Opening and checking before any write ----------------------------------------------------

struct ForeignCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    ErrorKind kind;
    const char* messageStart;
};

class ForeignFile : public FileFaults, public testing::WithParamInterface<ForeignCase> {};

// Neither the program's opening nor a check writes to such a file, or puts anything beside it:
// not even the alias's lock file.
TEST_P(ForeignFile, IsRefusedUnchanged) {
    GetParam().make(path_);
    const auto before = snapshotDirectory(directory_);
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"open", [&] { driver()->open("tabela.db"); }},
        {"quick check", [&] { checker()->checkFile("tabela.db", PageCheck::Quick); }},
        {"full check", [&] { checker()->checkFile("tabela.db", PageCheck::Full); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        const EngineError error = errorOf(operation);
        EXPECT_EQ(error.kind(), GetParam().kind) << error.what();
        EXPECT_EQ(std::string(error.what()).rfind(GetParam().messageStart, 0), 0u) << error.what();
        EXPECT_TRUE(contains(error.what(), path_)) << error.what();
        EXPECT_EQ(snapshotDirectory(directory_), before)
            << "now holds " << test_support::fileNames(snapshotDirectory(directory_));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ForeignFile,
    testing::Values(
        ForeignCase{"EmptyFile", [](const std::string& path) { writeFile(path, ""); },
                    ErrorKind::HalfMade, "Arquivo de tabela vazio: "},
        ForeignCase{"AnotherProgramsFileInWalMode",
                    [](const std::string& path) {
                        RawDatabase(path).execute(
                            "PRAGMA journal_mode=WAL; PRAGMA application_id=42; "
                            "CREATE TABLE tabela (x); INSERT INTO tabela VALUES (1)");
                    },
                    ErrorKind::Corrupt, "Arquivo de outro programa, não é um arquivo de tabela: "},
        ForeignCase{"UnmarkedFileInWalModeWithoutTheKeys",
                    [](const std::string& path) {
                        RawDatabase(path).execute(
                            "PRAGMA journal_mode=WAL; CREATE TABLE tabela (\"Nome\" VARCHAR(40)); "
                            "INSERT INTO tabela VALUES ('Acme')");
                    },
                    ErrorKind::Schema, "Arquivo sem as colunas quorvane_id e quorvane_order"},
        ForeignCase{"UnmarkedFileWithAnInterruptedWrite",
                    [](const std::string& path) {
                        RawDatabase(path).execute("CREATE TABLE notas (a, b, c, d, e, f)");
                        killDuringWrite(path, manyRows("notas", kSupplierRow));
                    },
                    ErrorKind::Schema, "Arquivo sem a tabela \"tabela\": "},
        ForeignCase{"TextFile",
                    [](const std::string& path) { writeFile(path, std::string(5000, 'x')); },
                    ErrorKind::Corrupt, "Arquivo danificado ou não é um arquivo de tabela: "}),
    [](const auto& info) { return std::string(info.param.name); });

// A named pipe where a table file or its journal should be: every opening refuses it at once,
// where SQLite would wait forever for a program to write into the pipe.
TEST_F(FileFaults, ANamedPipeIsRefusedWithoutWaitingOnIt) {
    const struct {
        const char* name;
        const char* pipe;  // in the alias directory
        bool fileMade;     // the suppliers' file is there beside it
    } cases[] = {{"in place of the file", "tabela.db", false},
                 {"in place of its journal", "tabela.db-journal", true}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(directory_);
        fs::create_directories(directory_);
        if (testCase.fileMade) makeSuppliers(1);
        const std::string pipe = directory_ + "/" + testCase.pipe;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"open", [&] { driver()->open("tabela.db"); }},
            {"check", [&] { checker()->checkFile("tabela.db", PageCheck::Full); }},
            {"create", [&] { driver()->create(engine_test::supplierSchema()); }},
        };
        for (const auto& [name, operation] : operations) {
            SCOPED_TRACE(name);
            const std::function<void()>& opening = operation;
            const test_support::ChildOutcome child = test_support::runInChildGuarded(
                [&] { return std::string(errorOf(opening).what()); });
            ASSERT_EQ(child.ending(), "exited 0") << child.output;
            if (std::string(name) == "create") {
                EXPECT_EQ(child.output, "Arquivo de tabela já existe: " + path_);
            } else {
                EXPECT_TRUE(contains(child.output,
                                     pipe + " é um pipe nomeado (FIFO), não um arquivo comum"))
                    << child.output;
            }
        }
    }
}

// --- Checking pages -----------------------------------------------------------------------------

// The number of the first page of a table or index, as the file's schema names it.
std::size_t rootPage(const std::string& path, const std::string& name) {
    return std::stoul(
        RawDatabase(path).text("SELECT rootpage FROM sqlite_schema WHERE name = '" + name + "'"));
}

constexpr std::size_t kPageSize = 4096;

struct DamageCase {
    const char* name;
    // Damages the file at `path`, whose rows have the order keys given in order.
    std::function<void(const std::string& path, const std::vector<std::string>& keys)> damage;
    bool quickCheckFinds;
};

class Damage : public FileFaults, public testing::WithParamInterface<DamageCase> {};

TEST_P(Damage, IsNamedWithWhatToDo) {
    makeSuppliers(30);
    std::vector<std::string> keys;
    for (const engine::Row& row : driver()->open("tabela.db")->readForward(std::nullopt, 30))
        keys.push_back(row.orderKey);
    ASSERT_EQ(driver()->checkFile("tabela.db", PageCheck::Full).rows, 30u);
    GetParam().damage(path_, keys);
    const auto before = snapshotDirectory(directory_);

    for (const PageCheck depth : {PageCheck::Quick, PageCheck::Full}) {
        const bool finds = depth == PageCheck::Full || GetParam().quickCheckFinds;
        SCOPED_TRACE(depth == PageCheck::Full ? "full" : "quick");
        try {
            checker()->checkFile("tabela.db", depth);
            EXPECT_FALSE(finds) << "the damage passed";
        } catch (const EngineError& error) {
            EXPECT_TRUE(finds) << error.what();
            EXPECT_EQ(error.kind(), ErrorKind::Corrupt);
            EXPECT_EQ(std::string(error.what()).rfind("Arquivo danificado", 0), 0u) << error.what();
            EXPECT_TRUE(contains(error.what(), path_)) << error.what();
            EXPECT_TRUE(contains(error.what(), "restaure uma cópia de segurança")) << error.what();
        }
    }
    EXPECT_EQ(snapshotDirectory(directory_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Damage,
    testing::Values(DamageCase{"TablePageHeader",
                               [](const std::string& path, const std::vector<std::string>&) {
                                   std::string bytes = readFile(path);
                                   const std::size_t page = rootPage(path, "tabela");
                                   bytes.replace((page - 1) * kPageSize, 8, std::string(8, '\xff'));
                                   writeFile(path, bytes);
                               },
                               true},
                    // The index of the order keys says that one row's key is its neighbour's: the
                    // pages are whole, only the index disagrees with its table.
                    DamageCase{
                        "OrderKeyIndexEntry",
                        [](const std::string& path, const std::vector<std::string>& keys) {
                            std::size_t at = 1;
                            while (at < keys.size() && keys[at].size() != keys[at - 1].size()) ++at;
                            ASSERT_LT(at, keys.size()) << "no two neighbouring keys of one length";
                            std::string bytes = readFile(path);
                            const std::size_t start =
                                (rootPage(path, "sqlite_autoindex_tabela_1") - 1) * kPageSize;
                            const std::size_t entry = bytes.find(keys[at], start);
                            ASSERT_LT(entry, start + kPageSize);
                            bytes.replace(entry, keys[at].size(), keys[at - 1]);
                            writeFile(path, bytes);
                        },
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileFaults, AnInterruptedWriteIsCheckedAsItWillBePutBackWithoutPuttingItBack) {
    makeSuppliers(3);
    killDuringWrite(path_, manyRows("tabela", kSupplierRow));
    const auto before = snapshotDirectory(directory_);
    const engine::FileCheck checked = checker()->checkFile("tabela.db", PageCheck::Full);
    EXPECT_EQ(checked.rows, 3u) << "the interrupted write's rows are not counted";
    EXPECT_EQ(snapshotDirectory(directory_), before) << "the check put the write back itself";
    // The program's opening puts it back: the three rows stored before it.
    EXPECT_EQ(driver()->open("tabela.db")->readForward(std::nullopt, 500).size(), 3u);
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
}

TEST_F(FileFaults, AFileInWalModeIsCheckedWithoutMakingFilesBesideIt) {
    makeSuppliers(0);
    // Another program holds the file in WAL mode with a row it stored only in its WAL file.
    RawDatabase other(path_);
    other.execute("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; " +
                  manyRows("tabela", kSupplierRow, 1));
    const auto before = snapshotDirectory(directory_);
    ASSERT_TRUE(before.contains("tabela.db-wal"));
    EXPECT_EQ(checker()->checkFile("tabela.db", PageCheck::Full).rows, 1u);
    EXPECT_EQ(snapshotDirectory(directory_), before);
}

// --- The first write of a run ----------------------------------------------------------------

// The stock file, as the program keeps it, with rows over several pages; the last 64 bytes of the
// file changed then leave a cell that reaches past the end of its page. The file opens and reads,
// but it is not written into: its first write of the run is refused as the check refuses it, and
// the files beside it go on taking theirs.
TEST_F(FileFaults, ADamagedFileIsRefusedAtItsFirstWriteWithTheWordsOfTheCheck) {
    const std::string stockPath = directory_ + "/tabela2.db";
    {
        auto maker = driver();
        for (const engine::TableSchema& schema : data::tableSchemas()) maker->create(schema);
        auto stock = maker->open("tabela2.db");
        maker->beginWork();
        for (int row = 0; row < 300; ++row)
            stock->insert(std::nullopt,
                          {std::string("01/01/2026"), "Produto " + std::to_string(row),
                           static_cast<double>(row), std::monostate{}, std::monostate{}});
        maker->commitWork();
    }
    std::string bytes = readFile(stockPath);
    bytes.replace(bytes.size() - 64, 64, std::string(64, '\xff'));
    writeFile(stockPath, bytes);
    const EngineError checked =
        errorOf([&] { checker()->checkFile("tabela2.db", PageCheck::Quick); });
    ASSERT_EQ(std::string(checked.what()).rfind("Arquivo danificado: " + stockPath, 0), 0u)
        << checked.what();

    auto program = driver();
    auto stock = program->open("tabela2.db");
    auto sales = program->open("tabela3.db");
    const std::vector<engine::Value> stockRow = {std::string("02/01/2026"), std::string("Arroz"),
                                                 1.0, std::monostate{}, std::monostate{}};
    const std::vector<engine::Value> saleRow(sales->columns().size());
    for (const bool inUnit : {false, true}) {
        SCOPED_TRACE(inUnit ? "in a unit of work" : "alone");
        if (inUnit) program->beginWork();
        if (inUnit) sales->insert(std::nullopt, saleRow);
        const EngineError refused = errorOf([&] { stock->insert(std::nullopt, stockRow); });
        EXPECT_EQ(refused.kind(), ErrorKind::Corrupt);
        EXPECT_EQ(std::string(refused.what()), checked.what());
        if (inUnit) program->rollbackWork();
    }
    EXPECT_EQ(readFile(stockPath), bytes) << "the damaged file was written";
    sales->insert(std::nullopt, saleRow);
    EXPECT_EQ(RawDatabase(directory_ + "/tabela3.db").text("SELECT count(*) FROM tabela3"), "1");
}

// --- What a killed save across files leaves -------------------------------------------------

// The super-journals in `directory`: SQLite's "NAME-mj..." of a save across files.
std::vector<std::string> superJournals(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        if (contains(entry.path().filename().string(), "-mj"))
            names.push_back(entry.path().filename().string());
    return names;
}

bool superJournal(const test_support::FileOperation& operation) {
    return (operation.openFlags & SQLITE_OPEN_SUPER_JOURNAL) != 0;
}

struct KilledSaveCase {
    const char* name;
    // Picks the moment of the kill among the file operations of the save's commit.
    std::function<bool(const test_support::FileOperation&)> killsNow;
    std::vector<std::string> openedAfter;  // the files the next run opens before it saves
    bool superJournalKept;                 // by that run's save
};

class KilledSaveAcrossFiles : public FileFaults,
                              public testing::WithParamInterface<KilledSaveCase> {};

// A save of a supplier and a stock row, the three files held by the unit, killed at one moment
// of its commit; the next run opens some of the files and saves into the third.
TEST_P(KilledSaveAcrossFiles, LeavesNoSuperJournalThatNoJournalNames) {
    {
        auto maker = driver();
        for (const char* name : {"tabela.db", "tabela2.db", "tabela3.db"})
            maker->create(engine_test::supplierSchema(name));
    }
    const test_support::ChildOutcome child = test_support::runInChildGuarded([&] {
        test_support::killAtFileOperation(GetParam().killsNow);
        auto killed = driver();
        auto suppliers = killed->open("tabela.db");
        auto stock = killed->open("tabela2.db");
        killed->open("tabela3.db");
        killed->beginWork();
        suppliers->insert(std::nullopt, supplier("Morto"));
        stock->insert(std::nullopt, supplier("Morto"));
        killed->commitWork();
        return std::string("the save ended");
    });
    ASSERT_EQ(child.ending(), "killed by signal 9") << child.output;
    const std::vector<std::string> left = superJournals(directory_);
    ASSERT_EQ(left.size(), 1u) << "the kill left no super-journal";

    auto next = driver();
    std::vector<std::unique_ptr<engine::TableFile>> opened;
    for (const std::string& name : GetParam().openedAfter) opened.push_back(next->open(name));
    auto sales = next->open("tabela3.db");
    next->beginWork();
    sales->insert(std::nullopt, supplier("Venda"));
    next->commitWork();
    EXPECT_EQ(superJournals(directory_).size(), GetParam().superJournalKept ? 1u : 0u);

    // Opening the rest puts the killed save back: none of it is stored, and what SQLite still
    // needed is gone with it.
    for (const char* name : {"tabela.db", "tabela2.db"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(next->open(name)->readForward(std::nullopt, 5).empty());
        EXPECT_EQ(RawDatabase(directory_ + "/" + name).text("PRAGMA integrity_check"), "ok");
    }
    EXPECT_TRUE(superJournals(directory_).empty());
    EXPECT_EQ(RawDatabase(directory_ + "/tabela3.db").text("SELECT count(*) FROM tabela3"), "1");
}

INSTANTIATE_TEST_SUITE_P(
    Kills, KilledSaveAcrossFiles,
    testing::Values(
        // Killed once the super-journal is written, before any journal names it: SQLite never
        // looks at it again.
        KilledSaveCase{"BeforeAnyJournalNamesTheSuperJournal",
                       [](const test_support::FileOperation& operation) {
                           return operation.kind == test_support::FileOperation::Kind::Sync &&
                                  superJournal(operation);
                       },
                       {"tabela.db", "tabela2.db"},
                       false},
        // Killed while the first journal is synced with the super-journal's name at its end,
        // before its header is: a journal SQLite never plays back, naming the super-journal.
        KilledSaveCase{"WhileAJournalNotYetWholeNamesTheSuperJournal",
                       [synced = false](const test_support::FileOperation& operation) mutable {
                           const bool sync =
                               operation.kind == test_support::FileOperation::Kind::Sync;
                           if (sync && superJournal(operation)) synced = true;
                           return synced && sync &&
                                  (operation.openFlags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
                       },
                       {"tabela.db", "tabela2.db"},
                       false},
        // Killed while the stock file is written, both journals naming the super-journal: the
        // stock file's journal still needs it while that file is not opened.
        KilledSaveCase{"WhileEveryJournalNamesTheSuperJournal",
                       [synced = false](const test_support::FileOperation& operation) mutable {
                           if (operation.kind == test_support::FileOperation::Kind::Sync &&
                               superJournal(operation))
                               synced = true;
                           return synced &&
                                  operation.kind == test_support::FileOperation::Kind::Write &&
                                  (operation.openFlags & SQLITE_OPEN_MAIN_DB) != 0 &&
                                  operation.path.ends_with("/tabela2.db");
                       },
                       {"tabela.db"},
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Refused writes --------------------------------------------------------------------------

// A driver over two files, one of them write-protected when the driver opens it; a write to it
// is refused while it stays so and stored once it is writable again, with or without a unit of
// work, whichever of the two files the driver opened first.
TEST_F(FileFaults, AFileWriteProtectedWhenOpenedTakesTheWriteOnceItIsWritable) {
    makeSuppliers(1);
    {
        auto made = driver();
        made->create(engine_test::supplierSchema("tabela2.db"));
    }
    const std::string other = directory_ + "/tabela2.db";
    const auto outcome = test_support::runWithoutPrivileges(
        [&] {
            std::string report;
            for (const bool protectedFirst : {true, false}) {
                for (const bool inUnit : {false, true}) {
                    fs::permissions(path_, fs::perms::owner_read, fs::perm_options::replace);
                    auto opened = driver();
                    auto first = opened->open(protectedFirst ? "tabela.db" : "tabela2.db");
                    auto second = opened->open(protectedFirst ? "tabela2.db" : "tabela.db");
                    auto& suppliers = protectedFirst ? *first : *second;
                    auto& stock = protectedFirst ? *second : *first;
                    const auto save = [&] {
                        if (inUnit) opened->beginWork();
                        try {
                            stock.insert(std::nullopt, supplier("Estoque"));
                            suppliers.insert(std::nullopt, supplier("Acme"));
                            if (inUnit) opened->commitWork();
                            return std::string("stored");
                        } catch (const EngineError& error) {
                            opened->rollbackWork();
                            return std::string(error.what());
                        }
                    };
                    report += save() + "\n";
                    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write,
                                    fs::perm_options::replace);
                    report += save() + "\n";
                }
            }
            return report;
        },
        {alias_.path().string(), directory_, path_, other});
    if (!outcome) GTEST_SKIP() << "root here cannot become an unprivileged user";
    const std::string refused = "Sem permissão de gravação no arquivo " + path_ +
                                ": peça ao administrador essa permissão; depois tente de novo";
    std::string expected;
    for (int round = 0; round < 4; ++round) expected += refused + "\nstored\n";
    EXPECT_EQ(*outcome, expected);
    // Each stored save stored both rows; a refused one outside a unit kept its first.
    EXPECT_EQ(storedRows(), 1u + 4u);
    EXPECT_EQ(RawDatabase(other).text("SELECT count(*) FROM tabela2"), "6");
}

// Sets or clears a file's immutable flag; false when this system does not let the test do so.
bool setImmutable(const std::string& path, bool immutable) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return done;
}

TEST_F(FileFaults, AFileMadeImmutableInUseIsNamedSoAndTakesWritesOnceItIsNot) {
    makeSuppliers(1);
    auto file = driver()->open("tabela.db");
    if (!setImmutable(path_, true))
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    const std::string refusal =
        errorOf([&] { file->insert(std::nullopt, supplier("Recusado")); }).what();
    const EngineError again = errorOf([&] { file->insert(std::nullopt, supplier("Recusado")); });
    ASSERT_TRUE(setImmutable(path_, false));
    const std::string expected = "Arquivo protegido contra alterações (imutável): " + path_ +
                                 ": peça ao administrador que retire a proteção (chattr -i); "
                                 "depois tente de novo";
    EXPECT_EQ(refusal, expected);
    EXPECT_EQ(std::string(again.what()), expected);
    EXPECT_EQ(again.kind(), ErrorKind::ReadOnly);
    file->insert(std::nullopt, supplier("Aceito"));
    std::vector<std::string> names;
    for (const engine::Row& row : file->readForward(std::nullopt, 5))
        names.push_back(std::get<std::string>(row.values[0]));
    EXPECT_EQ(names, (std::vector<std::string>{"Fornecedor 0", "Aceito"}));
}

}  // namespace
