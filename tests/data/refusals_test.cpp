// The engine refusing a write: the view keeps its pending row with its values and says why.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "data/table.h"
#include "data_fixtures.h"

namespace {

using data::DataSetState;

class RefusedWrites : public data_test::AliasTest {
protected:
    std::unique_ptr<data::Table> stock = data_test::declaredView("Table4");

    // Begins a new stock row with every field written.
    void beginRow(int number) {
        stock->Insert();
        stock->fieldByName("Data").setAsString("21/12/2024");
        stock->fieldByName("Produto").setAsString("Produto " + std::to_string(number));
        stock->fieldByName("Quantidade").setAsFloat(number);
        stock->fieldByName("Total").setAsFloat(number * 2.5);
    }
    void expectPendingRow(int number) {
        EXPECT_EQ(stock->state(), DataSetState::Insert);
        EXPECT_TRUE(stock->modified());
        EXPECT_EQ(stock->fieldByName("Produto").AsString(), "Produto " + std::to_string(number));
        EXPECT_DOUBLE_EQ(stock->fieldByName("Total").AsFloat(), number * 2.5);
    }
};

TEST_F(RefusedWrites, FullDiskKeepsTheRowPending) {
    engine::sqlite::DriverOptions options;
    options.maxPageCount = 1;  // no room beyond what the file already holds
    auto full = engine::sqlite::openDriver(directory.path(), options);
    stock->open(*full);
    int number = 0;
    for (;;) {
        beginRow(++number);
        try {
            stock->Post();
        } catch (const engine::EngineError& error) {
            EXPECT_EQ(error.kind(), engine::ErrorKind::DiskFull) << error.what();
            break;
        }
        ASSERT_LT(number, 2000) << "the file never filled";
    }
    expectPendingRow(number);
    EXPECT_EQ(stored("tabela2.db", "Produto").size(), static_cast<std::size_t>(number - 1));
    // A settling move meets the same refusal and leaves the row as it was.
    EXPECT_THROW(stock->First(), engine::EngineError);
    expectPendingRow(number);
}

TEST_F(RefusedWrites, ReadOnlyFileKeepsTheRowPending) {
    engine::sqlite::DriverOptions options;
    options.readOnly = true;
    auto readOnly = engine::sqlite::openDriver(directory.path(), options);
    stock->open(*readOnly);
    beginRow(1);
    try {
        stock->Post();
        FAIL() << "stored into a read-only file";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.kind(), engine::ErrorKind::ReadOnly) << error.what();
    }
    expectPendingRow(1);
    EXPECT_TRUE(stored("tabela2.db", "Produto").empty());
}

TEST_F(RefusedWrites, FileLockedByAnotherProgramKeepsTheRowPending) {
    engine::sqlite::DriverOptions options;
    options.busyTimeout = std::chrono::milliseconds(20);
    auto impatient = engine::sqlite::openDriver(directory.path(), options);
    stock->open(*impatient);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((directory / "tabela2.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    beginRow(1);
    try {
        stock->Post();
        ADD_FAILURE() << "stored while another program held the file";
    } catch (const engine::EngineError& error) {
        EXPECT_EQ(error.kind(), engine::ErrorKind::Locked) << error.what();
    }
    expectPendingRow(1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    stock->Post();  // once the other program lets go, the same row is stored
    EXPECT_EQ(stored("tabela2.db", "Produto"), (std::vector<std::string>{"Produto 1"}));
}

}  // namespace
