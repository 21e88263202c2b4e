// The engine refusing a write: the view keeps its pending row with its values and says why.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "data/table.h"
#include "data_fixtures.h"
#include "engine/file_limits.h"
#include "engine/postgres/postgres_driver.h"
#include "engine/sqlite/sqlite_driver.h"
#include "support/child_process.h"
#include "support/server_proxy.h"

namespace {

using data::DataSetState;

// Drives a view into writes the engine turns down, through a held file, a page limit, a file size
// limit, a read-only open, a file permission or a lost server, and checks that the error says why
// while the row stays pending. A test opens the view on a driver of its own, begins a row, posts
// it, and compares the view's state with what the file then holds. The derived fixtures narrow
// this to conditions that only a directory of files or a server can meet.
class RefusedWrites : public data_test::AliasTest {
protected:
    std::unique_ptr<data::Table> stock = data_test::declaredView("Table4");

    // Begins a new stock row with every field written.
    void beginRow(int number) {
        stock->Insert();
        stock->fieldByName("Data").setAsString("21/12/2024");
        stock->fieldByName("Produto").setAsString("Produto " + std::to_string(number));
        stock->fieldByName("Quantidade").setAsFloat(number);
        // Both amounts follow from the number, so a check can work them out again: row 3 has
        // quantity 3 and total 7.5. Multiples of 2.5 this small are exact in a double.
        stock->fieldByName("Total").setAsFloat(number * 2.5);
    }
    // Looks only at the view, not at the file, so the tests pair it with a check of the stored
    // rows.
    void expectPendingRow(int number) {
        EXPECT_EQ(stock->state(), DataSetState::Insert);
        EXPECT_TRUE(stock->modified());
        EXPECT_EQ(stock->fieldByName("Produto").AsString(), "Produto " + std::to_string(number));
        EXPECT_DOUBLE_EQ(stock->fieldByName("Total").AsFloat(), number * 2.5);
    }
};

TEST_P(RefusedWrites, RowsAnotherProgramHoldsKeepTheRowPending) {
    auto impatient = alias->open(std::chrono::milliseconds(20));
    stock->open(*impatient);
    // Taken after the view is open, so that the refusal meets Post and not the opening. The hold
    // lasts until the reset below.
    auto held = alias->holdRows("tabela2.db");
    beginRow(1);
    try {
        stock->Post();
        ADD_FAILURE() << "stored while another program held the file";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.kind(), engine::ErrorKind::Locked) << error.what();
    }
    expectPendingRow(1);
    held.reset();
    stock->Post();  // once the other program lets go, the same row is stored
    // Exactly one row also shows that the refused try left nothing behind in the file.
    EXPECT_EQ(stored("tabela2.db", "Produto"), (std::vector<std::string>{"Produto 1"}));
}

// Runs only the tests written for this fixture. GoogleTest does not hand them on to derived
// fixtures, which is why each of those has an instantiation of its own.
INSTANTIATE_TEST_SUITE_P(Drivers, RefusedWrites, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// Reads "key: value" lines into a map.
std::map<std::string, std::string> readReport(const std::string& text) {
    std::map<std::string, std::string> report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first ": ", so a message that holds another one keeps it in its value. A
        // line without one is dropped, and a repeated key keeps its last value.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) report[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return report;
}

// What only a directory of files meets.
class RefusedFileWrites : public RefusedWrites {
protected:
    // The size of the largest file in the alias directory, in bytes.
    std::uintmax_t largestFileSize() const {
        std::uintmax_t largest = 0;
        for (const auto& entry : std::filesystem::directory_iterator(alias->place()))
            largest = std::max(largest, entry.file_size());
        return largest;
    }
};

TEST_P(RefusedFileWrites, FullDiskKeepsTheRowPending) {
    engine::sqlite::DriverOptions options;
    options.maxPageCount = 1;  // no room beyond what the file already holds
    auto full = engine::sqlite::openDriver(alias->place(), options);
    stock->open(*full);
    int number = 0;
    for (;;) {
        // Counts up before the try, so on leaving the loop the number is that of the refused row:
        // a refusal at 40 means 39 rows stored.
        beginRow(++number);
        try {
            stock->Post();
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(error.kind(), engine::ErrorKind::DiskFull) << error.what();
            break;
        }
        // Reached only after a successful Post. It ends the test if the refusal never comes, where
        // the loop would otherwise run on.
        ASSERT_LT(number, 2000) << "the file never filled";
    }
    expectPendingRow(number);
    EXPECT_EQ(stored("tabela2.db", "Produto").size(), static_cast<std::size_t>(number - 1));
    // A settling move meets the same refusal and leaves the row as it was.
    EXPECT_THROW(stock->First(), engine::EngineError);
    expectPendingRow(number);
}

// A limit on the size of the files a process writes (ulimit -f) is met as a full disk: the
// process goes on, the row stays pending and every row stored before it is whole.
TEST_P(RefusedFileWrites, FileSizeLimitIsAFullDiskThatKeepsTheRowPending) {
    // The limit applies to each file by itself, so it is measured from the largest one: 40960
    // bytes would give 73728. The extra room lets some rows in before the refusal.
    const rlim_t limit = largestFileSize() + 32 * 1024;
    // A lowered hard limit cannot be raised again without privileges, so it is set in a child
    // process and this one stays free of it. Failed expectations in the child would not reach this
    // process either, so the child returns its findings as text.
    const test_support::ChildOutcome child = test_support::runInChild([&] {
        // By default a write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process, so this
        // comes before the limit is set.
        engine::refuseWritesBeyondFileSizeLimit();
        const rlimit fileSize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return std::string("setrlimit failed");
        auto limited = engine::sqlite::openDriver(alias->place());
        stock->open(*limited);
        for (int number = 1; number <= 5000; ++number) {
            beginRow(number);
            try {
                stock->Post();
            } catch (const engine::EngineError& error) {
                const bool diskFull = error.kind() == engine::ErrorKind::DiskFull;
                const bool pending = stock->state() == DataSetState::Insert && stock->modified();
                // The refused row is not counted. The pending value stays empty if the view has
                // lost its row, which then fails the comparison in the parent.
                return "stored: " + std::to_string(number - 1) +
                       "\nrefusal: " + (diskFull ? "disk full" : "other") +
                       "\nmessage: " + error.what() +
                       "\npending: " + (pending ? stock->fieldByName("Produto").AsString() : "");
            }
        }
        // Holds no ": ", so the parent finds no "stored" key and stops there, showing this text.
        return std::string("never refused");
    });
    ASSERT_EQ(child.ending(), "exited 0") << child.output;
    std::map<std::string, std::string> report = readReport(child.output);
    ASSERT_TRUE(report.contains("stored")) << child.output;
    const int stored = std::stoi(report["stored"]);
    EXPECT_GT(stored, 0) << "the limit left no room for a first row";
    EXPECT_EQ(report["refusal"], "disk full") << child.output;
    EXPECT_NE(report["message"].find("Disco cheio"), std::string::npos) << child.output;
    // With 12 rows stored, the row still pending must be "Produto 13".
    EXPECT_EQ(report["pending"], "Produto " + std::to_string(stored + 1));
    std::vector<std::string> expected;  // each new row went in before the one posted last
    for (int number = stored; number >= 1; --number)
        expected.push_back("Produto " + std::to_string(number));
    // The local count hides the fixture's method of the same name, hence the this->.
    EXPECT_EQ(this->stored("tabela2.db", "Produto"), expected);
}

TEST_P(RefusedFileWrites, ReadOnlyFileKeepsTheRowPending) {
    engine::sqlite::DriverOptions options;
    options.readOnly = true;
    auto readOnly = engine::sqlite::openDriver(alias->place(), options);
    stock->open(*readOnly);
    beginRow(1);
    try {
        stock->Post();
        // Unlike ADD_FAILURE, this leaves the test at once, as there would be no pending row to
        // check.
        FAIL() << "stored into a read-only file";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.kind(), engine::ErrorKind::ReadOnly) << error.what();
    }
    expectPendingRow(1);
    EXPECT_TRUE(stored("tabela2.db", "Produto").empty());
}

// The administrator gives the rights while the program runs: the clerk's second try stores the
// row that the first left pending.
TEST_P(RefusedFileWrites, FileWriteProtectedAtStartTakesThePendingRowOnceWritable) {
    namespace fs = std::filesystem;
    const std::string path = alias->place() + "/tabela2.db";
    // Only a file's owner or root may change its mode, and SQLite creates its journal beside the
    // database, so the list names the directory as well as the files in it.
    std::vector<std::string> owned{alias->place()};
    for (const auto& entry : fs::directory_iterator(alias->place()))
        owned.push_back(entry.path().string());
    // Root passes over permission bits, so the write protection would not be felt with its rights.
    const auto outcome = test_support::runWithoutPrivileges(
        [&] {
            // Set before the driver opens the file, so the connection starts out on a
            // write-protected file and must still take the row later.
            fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
            auto protectedAtStart = engine::sqlite::openDriver(alias->place());
            stock->open(*protectedAtStart);
            beginRow(1);
            std::string report;
            try {
                stock->Post();
                report = "stored while write-protected";
            } catch (const engine::EngineError& error) {
                report = error.what();
            }
            const bool pending = stock->state() == DataSetState::Insert && stock->modified();
            report += pending ? "\npending" : "\nlost";
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace);
            // No row is begun again and nothing is reopened: the same view and driver post what
            // the first try left.
            stock->Post();
            return report + "\n" + stock->fieldByName("Produto").AsString();
        },
        owned);
    if (!outcome) GTEST_SKIP() << "root here cannot become an unprivileged user";
    EXPECT_EQ(*outcome, "Sem permissão de gravação no arquivo " + path +
                            ": peça ao administrador essa permissão; depois tente de novo\n"
                            "pending\nProduto 1");
    EXPECT_EQ(stored("tabela2.db", "Produto"), (std::vector<std::string>{"Produto 1"}));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, RefusedFileWrites, testing::Values(test_store::DriverKind::Sqlite),
                         test_store::nameOfDriver);

// What only a shared server meets: it goes away while the program runs, and comes back.
class RefusedServerWrites : public RefusedWrites {};

TEST_P(RefusedServerWrites, AServerGoneAwayKeepsTheRowPendingAndTakesItOnceBack) {
    test_store::ServerProxy proxy;
    auto driver = engine::postgres::openDriver(proxy.conninfo(), alias->place());
    stock->open(*driver);
    beginRow(1);
    proxy.takeAway();
    // Both ways of storing the row are tried, Post itself and a move that settles the row first.
    // The pending check after each one means the second starts from an intact row.
    for (const auto& operation :
         std::vector<std::function<void()>>{[&] { stock->Post(); }, [&] { stock->First(); }}) {
        try {
            operation();
            ADD_FAILURE() << "stored while the server was away";
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(error.kind(), engine::ErrorKind::Unreachable) << error.what();
            EXPECT_NE(std::string(error.what()).find(proxy.directory()), std::string::npos)
                << "the message names the server: " << error.what();
        }
        expectPendingRow(1);
    }
    proxy.bringBack();
    stock->Post();
    // Three tries at storing have been made by now, and only the last may leave a row.
    EXPECT_EQ(stored("tabela2.db", "Produto"), (std::vector<std::string>{"Produto 1"}));
    stock->First();
    EXPECT_EQ(stock->fieldByName("Produto").AsString(), "Produto 1");
}

INSTANTIATE_TEST_SUITE_P(Postgresql, RefusedServerWrites,
                         testing::Values(test_store::DriverKind::Postgresql),
                         test_store::nameOfDriver);

}  // namespace
