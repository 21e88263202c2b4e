// The stock row a movement stores: the product's latest balance in the stock file at the moment
// of the save, moved by the movement, stored first; and another program's save of the same
// product waiting for the unit that read that balance. On each driver.

#include "data/stock_balance.h"
#include "data/unit_of_work.h"
#include "data_fixtures.h"

namespace {

using data::StockMovement;
using Direction = data::StockMovement::Direction;

// A balance row as another program stored it.
struct Balance {
    const char* product;
    engine::Value quantity, total;
};

class StockBalance : public data_test::AliasTest {
protected:
    // Another alias with the four empty table files, in place of the test's.
    void freshAlias() {
        driver.reset();
        alias = std::make_unique<test_store::TestAlias>(GetParam());
        driver = alias->open();
        std::ostringstream out;
        ASSERT_EQ(data::createTableFiles(*driver, out), data::AdminOk) << out.str();
    }

    // Stores the rows after the last row, in this order.
    void storeBalances(const std::vector<Balance>& balances) {
        auto file = driver->open("tabela2.db");
        for (const Balance& balance : balances)
            file->insert(std::nullopt, valuesOf(*file, {{"Produto", std::string(balance.product)},
                                                        {"Quantidade", balance.quantity},
                                                        {"Total", balance.total}}));
    }

    static std::vector<engine::Value> valuesOf(const engine::TableFile& file,
                                               const std::map<std::string, engine::Value>& fields) {
        std::vector<engine::Value> values;
        for (const engine::ColumnSpec& column : file.columns()) {
            const auto found = fields.find(column.name);
            values.push_back(found == fields.end() ? engine::Value{} : found->second);
        }
        return values;
    }

    // The stock file's rows in order, each as its fields.
    std::vector<std::map<std::string, engine::Value>> stockRows() {
        auto file = driver->open("tabela2.db");
        std::vector<std::map<std::string, engine::Value>> rows;
        for (const engine::Row& row : file->readForward(std::nullopt, 100)) {
            std::map<std::string, engine::Value> fields;
            for (std::size_t column = 0; column < file->columns().size(); ++column)
                fields[file->columns()[column].name] = row.values[column];
            rows.push_back(std::move(fields));
        }
        return rows;
    }

    // Stores one movement in a unit of work of its own on `program`.
    static void storeInAUnit(engine::Driver& program, engine::TableFile& stock,
                             const StockMovement& movement) {
        program.beginWork();
        try {
            data::storeStockMovement(stock, movement);
        } catch (...) {
            program.rollbackWork();
            throw;
        }
        program.commitWork();
    }

    static StockMovement movement(Direction direction, const char* product, double quantity,
                                  double total) {
        return {direction, "02/06/2026", product, quantity, total / quantity, total};
    }
};

TEST_P(StockBalance, TheNewRowIsTheProductsLatestBalanceMovedAndComesFirst) {
    const char* longName = "Arroz integral tipo um 5kg";  // the stock file keeps 20 characters
    struct Case {
        const char* name;
        std::vector<Balance> stock;  // in the file's order
        StockMovement movement;
        double quantity, total;
    };
    const Case cases[] = {
        {"an entry on the product's first row",
         {{"Arroz", 10.0, 50.0}, {"Feijão", 1.0, 1.0}},
         movement(Direction::Entry, "Arroz", 3, 24.9),
         13,
         50 + 24.9},
        {"an exit: other names passed over, later rows of the product not read",
         {{"Feijão", 1.0, 1.0},
          {"arroz", 2.0, 2.0},
          {"Arroz ", 3.0, 3.0},
          {"Arroz", 10.0, 50.0},
          {"Arroz", 99.0, 999.0}},
         movement(Direction::Exit, "Arroz", 3, 15),
         7,
         35},
        {"an exit of a product without rows: the movement's own amounts",
         {{"Feijão", 1.0, 1.0}},
         movement(Direction::Exit, "Arroz", 3, 15),
         3,
         15},
        {"an entry into an empty file", {}, movement(Direction::Entry, "Arroz", 3, 24.9), 3, 24.9},
        {"a long name's own rows",
         {{"Arroz integral tipo ", 10.0, 50.0}},
         movement(Direction::Entry, longName, 3, 24.9),
         13,
         50 + 24.9},
        {"a latest row with empty figures",
         {{"Arroz", {}, {}}},
         movement(Direction::Entry, "Arroz", 3, 24.9),
         3,
         24.9},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        freshAlias();
        storeBalances(testCase.stock);
        auto stock = driver->open("tabela2.db");
        storeInAUnit(*driver, *stock, testCase.movement);

        const auto rows = stockRows();
        ASSERT_EQ(rows.size(), testCase.stock.size() + 1);
        const auto& stored = rows.front();
        EXPECT_EQ(stored.at("Data"), engine::Value{std::string("02/06/2026")});
        EXPECT_EQ(stored.at("Produto"),
                  engine::Value{std::string(testCase.movement.product).substr(0, 20)});
        EXPECT_EQ(stored.at("Quantidade"), engine::Value{testCase.quantity});
        EXPECT_EQ(stored.at("Total"), engine::Value{testCase.total});
        EXPECT_EQ(stored.at("C.U."), engine::Value{testCase.movement.unitCost});
    }
}

TEST_P(StockBalance, AnotherProgramsSaveOfTheProductWaitsForTheUnitThatReadItsBalance) {
    storeBalances({{"Feijão", 1.0, 1.0}, {"Arroz", 10.0, 50.0}});
    auto first = alias->open();
    auto second = alias->open(std::chrono::milliseconds(50));
    auto firstStock = first->open("tabela2.db");
    auto secondStock = second->open("tabela2.db");

    // The first program's unit has read the balance and stored its row, not yet committed.
    first->beginWork();
    data::storeStockMovement(*firstStock, movement(Direction::Entry, "Arroz", 3, 24.9));
    // The second's save of the same product cannot read that balance meanwhile.
    EXPECT_THROW(
        {
            try {
                storeInAUnit(*second, *secondStock, movement(Direction::Exit, "Arroz", 1, 5));
            } catch (const engine::EngineError& error) {
                EXPECT_EQ(error.kind(), engine::ErrorKind::Locked) << error.what();
                throw;
            }
        },
        engine::EngineError);
    first->commitWork();

    // Tried again, it moves the balance the first one stored.
    storeInAUnit(*second, *secondStock, movement(Direction::Exit, "Arroz", 1, 5));
    const auto rows = stockRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("Quantidade"), engine::Value{12.0});
    EXPECT_EQ(rows[0].at("Total"), engine::Value{50 + 24.9 - 5});
    EXPECT_EQ(rows[1].at("Quantidade"), engine::Value{13.0});
}

TEST_P(StockBalance, TheViewsPendingRowTakesTheBalanceAndThePlaceFromTheFile) {
    storeBalances({{"Feijão", 1.0, 1.0}, {"Arroz", 10.0, 50.0}, {"Milho", 5.0, 5.0}});
    auto stock = data_test::declaredView("Table4");
    stock->open(*driver);
    stock->Last();  // the new row is begun before the last row, after the product's balance
    stock->Insert();
    {
        data::UnitOfWork work({stock.get()});
        data::prepareStockRow(*stock, movement(Direction::Exit, "Arroz", 3, 15));
        stock->Post();
        work.commit();
    }
    const auto rows = stockRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("Quantidade"), engine::Value{7.0}) << "first in the file";
    EXPECT_EQ(rows[0].at("Total"), engine::Value{35.0});
    EXPECT_EQ(stock->fieldByName("Quantidade").AsFloat(), 7) << "the view stands on it";
}

INSTANTIATE_TEST_SUITE_P(Drivers, StockBalance, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

}  // namespace
