// A unit of work across the table files of one driver: all of its writes or none, and each file
// locked on its own outside a unit.

#include <gtest/gtest.h>

#include "engine/sqlite/sqlite_driver.h"
#include "engine_fixtures.h"
#include "support/test_store.h"

namespace {

using engine::EngineError;
using engine::ErrorKind;
using engine::TableFile;
using engine::Value;
using engine_test::RawDatabase;
using engine_test::supplier;
using test_store::DriverKind;

// Fixture run once per driver kind: it creates three table files through one driver and keeps an
// open handle on each, so a test can write to several files inside a single unit.
class UnitOfWork : public testing::TestWithParam<DriverKind> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the pointers below stay null; gtest then leaves out
        // the test body that would dereference them.
        if (auto why = test_store::unavailable(GetParam())) GTEST_SKIP() << *why;
        alias = std::make_unique<test_store::TestAlias>(GetParam());
        driver = alias->open(std::chrono::milliseconds(50));
        for (const char* name : {"tabela.db", "tabela4.db", "tabela2.db"})
            driver->create(engine_test::supplierSchema(name));
        // The handles must exist before a test calls beginWork, because open throws while a unit
        // is running.
        suppliers = driver->open("tabela.db");
        acquisitions = driver->open("tabela4.db");
        stock = driver->open("tabela2.db");
    }

    // The number of rows of a file as another program sees it.
    std::string countSeenByAnotherProgram(const std::string& fileName) {
        // The table is named after its file without the extension: for "tabela4.db" the dot is at
        // index 7, so the query counts tabela4. The count comes back as text, hence comparisons
        // with "0" and "1".
        return alias->otherProgramText(
            fileName, "SELECT count(*) FROM " + fileName.substr(0, fileName.find('.')));
    }
    std::string path(const std::string& fileName) const { return alias->place() + "/" + fileName; }

    // Members are destroyed in reverse order, so the table files go before the driver and the
    // driver before the alias; keep this declaration order.
    std::unique_ptr<test_store::TestAlias> alias;
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<TableFile> suppliers;
    std::unique_ptr<TableFile> acquisitions;
    std::unique_ptr<TableFile> stock;
};

TEST_P(UnitOfWork, CommitStoresTheWritesOfEveryFileTogether) {
    // Written outside the unit, so the row is already stored and its id can be used by the update
    // inside.
    const auto row = suppliers->insert(std::nullopt, supplier("Acme"));
    driver->beginWork();
    // The change gives the column index, the value before and the value after.
    suppliers->update(row.id, {{0, std::string("Acme"), std::string("Acme S.A.")}});
    acquisitions->insert(std::nullopt, supplier("compra"));
    stock->insert(std::nullopt, supplier("saldo"));
    // The unit reads its own writes; another program sees none of them yet.
    EXPECT_EQ(stock->readForward(std::nullopt, 5).size(), 1u);
    EXPECT_EQ(countSeenByAnotherProgram("tabela4.db"), "0");
    driver->commitWork();
    EXPECT_EQ(countSeenByAnotherProgram("tabela4.db"), "1");
    EXPECT_EQ(countSeenByAnotherProgram("tabela2.db"), "1");
    // An update leaves the row count alone, so this file is checked by its text instead.
    EXPECT_EQ(alias->otherProgramText("tabela.db", "SELECT \"Nome\" FROM tabela"), "Acme S.A.");
}

TEST_P(UnitOfWork, ARefusalMidUnitThenRollbackStoresNothing) {
    const auto row = suppliers->insert(std::nullopt, supplier("Acme"));
    // Another program's rule refuses every new stock row.
    const auto rule = alias->refuseNewRows("tabela2.db", "saldo recusado");
    driver->beginWork();
    // Two files are written before the refused insert, so the rollback has real work to undo in
    // both.
    suppliers->update(row.id, {{0, std::string("Acme"), std::string("Acme S.A.")}});
    acquisitions->insert(std::nullopt, supplier("compra"));
    try {
        stock->insert(std::nullopt, supplier("saldo"));
        // FAIL returns from the test body at once, so an insert that goes through ends the test
        // here.
        FAIL() << "the trigger did not refuse";
    } catch (const EngineError& error) {
        // Only part of the message is matched, which leaves the driver free to add words around
        // the rule's text.
        EXPECT_NE(std::string(error.what()).find("saldo recusado"), std::string::npos)
            << error.what();
    }
    driver->rollbackWork();
    EXPECT_EQ(countSeenByAnotherProgram("tabela4.db"), "0");
    EXPECT_EQ(std::get<std::string>(suppliers->readRow(row.id)->values[0]), "Acme");
    // Outside the unit every write is its own again.
    acquisitions->insert(std::nullopt, supplier("compra"));
    // One row, not two: the purchase inserted in the rolled back unit must not reappear with this
    // one.
    EXPECT_EQ(countSeenByAnotherProgram("tabela4.db"), "1");
}

TEST_P(UnitOfWork, UnitsDoNotNestAndNoFileOpensDuringOne) {
    // Created before the unit, so the refused open below is due to the unit and not to a missing
    // file; the same open succeeds after the rollback.
    driver->create(engine_test::supplierSchema("tabela3.db"));
    driver->beginWork();
    EXPECT_EQ(
        [&] {
            try {
                driver->beginWork();
            } catch (const EngineError& error) {
                return error.kind();
            }
            // Reached when the second beginWork does not throw; Missing differs from the expected
            // Other, so the check fails.
            return ErrorKind::Missing;
        }(),
        ErrorKind::Other);
    EXPECT_THROW(driver->open("tabela3.db"), EngineError);
    driver->rollbackWork();
    driver->rollbackWork();  // no unit open: nothing happens
    EXPECT_NO_THROW(driver->open("tabela3.db"));
    // Unlike a rollback, a commit with no unit open is an error.
    EXPECT_THROW(driver->commitWork(), EngineError);
}

INSTANTIATE_TEST_SUITE_P(Drivers, UnitOfWork, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// What only SQLite's files do: a lock per file, and the journal that makes a unit atomic.
class SqliteUnitOfWork : public UnitOfWork {};

TEST_P(SqliteUnitOfWork, EachFileIsLockedOnItsOwnOutsideAUnitAndAllOfThemForOne) {
    RawDatabase other(path("tabela2.db"));
    // BEGIN IMMEDIATE takes SQLite's write lock at once and holds it until the ROLLBACK below.
    // Under the rollback journal, readers can still work and do not see the uncommitted 'z', so
    // the read finds the table empty.
    other.execute("BEGIN IMMEDIATE; INSERT INTO tabela2 (quorvane_order) VALUES ('z')");
    // Another program writing the stock file holds up neither the other files nor the reads.
    EXPECT_NO_THROW(acquisitions->insert(std::nullopt, supplier("compra")));
    EXPECT_TRUE(stock->readForward(std::nullopt, 5).empty());
    // Turns a refusal into a kind and message that can be compared; a write that succeeds gives
    // Other and "no refusal", which fails both Locked checks.
    const auto lockedError = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const EngineError& error) {
            return std::make_pair(error.kind(), std::string(error.what()));
        }
        return std::make_pair(ErrorKind::Other, std::string("no refusal"));
    };
    const auto expected = std::make_pair(
        ErrorKind::Locked, "Arquivo em uso por outro programa: " + path("tabela2.db"));
    EXPECT_EQ(lockedError([&] { stock->insert(std::nullopt, supplier("saldo")); }), expected);
    // A unit takes every file's lock when it begins, so it never stops halfway for one.
    EXPECT_EQ(lockedError([&] { driver->beginWork(); }).first, ErrorKind::Locked);
    EXPECT_NO_THROW(acquisitions->insert(std::nullopt, supplier("outra")))
        << "a unit that could not begin leaves nothing open";
    // Frees the lock so the next unit can begin, and discards 'z', which is why the final count is
    // 1 and not 2.
    other.execute("ROLLBACK");
    driver->beginWork();
    stock->insert(std::nullopt, supplier("saldo"));
    driver->commitWork();
    EXPECT_EQ(countSeenByAnotherProgram("tabela2.db"), "1");
}

TEST_P(SqliteUnitOfWork, FilesMadeInWalModeAreSwitchedToTheRollbackJournalWhenTheyAreOurs) {
    // Every connection of the fixture is closed first, since SQLite cannot change a file into or
    // out of WAL while another connection is using it.
    driver.reset();
    suppliers.reset();
    acquisitions.reset();
    stock.reset();
    {
        RawDatabase ours(path("tabela4.db"));
        EXPECT_EQ(ours.text("PRAGMA journal_mode=WAL"), "wal");
        RawDatabase foreign(path("foreign.db"));
        // This file carries a different application id, although its table has a quorvane_order
        // column like the driver's own.
        foreign.execute(
            "PRAGMA application_id=7; CREATE TABLE foreign_table (quorvane_id INTEGER PRIMARY "
            "KEY, quorvane_order TEXT)");
        EXPECT_EQ(foreign.text("PRAGMA journal_mode=WAL"), "wal");
    }
    auto reopened = engine::sqlite::openDriver(alias->place());
    reopened->open("tabela.db");
    reopened->open("tabela4.db")->insert(std::nullopt, supplier("compra"));
    EXPECT_THROW(reopened->open("foreign.db"), EngineError);
    RawDatabase check(path("tabela4.db"));
    // "delete" is SQLite's name for its default rollback journal mode; a fresh connection would
    // still report "wal" had the file not been switched.
    EXPECT_EQ(check.text("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(check.text("SELECT count(*) FROM tabela4"), "1");
    RawDatabase foreign(path("foreign.db"));
    EXPECT_EQ(foreign.text("PRAGMA journal_mode"), "wal") << "another program's file is left alone";
}

// Tests written for the base fixture belong to its own suite, so they are not run a second time
// here.
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteUnitOfWork, testing::Values(DriverKind::Sqlite),
                         test_store::nameOfDriver);

}  // namespace
