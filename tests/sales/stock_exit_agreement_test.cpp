// The stock-exit searches, which find the product's first balance row at once, against one row
// per tick over random stock files: the same row, the same balance, the same end states.

#include <random>

#include "app/steps.h"
#include "data/numbers.h"
#include "sales/sales_fixture.h"

namespace {

class StockExitSearches : public SalesTest {
protected:
    StockSearchOutcome outcome() const {
        return stockSearchOutcome(form->Timer16.Enabled() || form->Timer17.Enabled());
    }

    // Both searches as one timer tick after another examines one row, each step as the stock
    // exit describes it; the product's name as the stock file keeps it.
    void oneRowPerTick() {
        const std::string wanted = steps::cutToCharacters(form->Table1Produtos.Text(), 20);
        for (;;) {
            form->Table14.Edit();
            form->Table4.Edit();
            form->Table4Total.setAsFloat(form->Table3Total.AsFloat());
            if (form->Table14Produto.Text() == wanted) {
                form->Table4Total.setAsFloat(data::toDouble(data::subtract(
                    data::Extended{form->Table14Total.AsFloat()}, form->Table3Total.AsFloat())));
                break;
            }
            form->Table14.Next();
            if (form->Table14.Eof()) break;
        }
        for (;;) {
            form->Table4.Edit();
            form->Table4Quantidade.setAsFloat(form->Table3Quantidade.AsFloat());
            if (form->Table15Produto.Text() == wanted) {
                form->Table4Quantidade.setAsFloat(
                    data::toDouble(data::subtract(data::Extended{form->Table15Quantidade.AsFloat()},
                                                  form->Table3Quantidade.AsFloat())));
                break;
            }
            form->Table15.Next();
            if (form->Table15.Eof()) break;
        }
        form->valueExitSearchRun.stop();
        form->quantityExitSearchRun.stop();
    }
};

TEST_F(StockExitSearches, FindTheRowAndBalanceThatOneRowPerTickFinds) {
    // Random stock files of names alike: other capitals and blanks, a long name and the 20
    // characters the stock file keeps of it, and none of the product at all.
    const std::string longName = "Arroz integral tipo um 5kg";
    const std::vector<std::string> stockNames = {
        "Arroz",         "arroz",  "Arroz ", " Arroz",
        "ARROZ",         "Feijão", "Milho",  longName.substr(0, 20),
        "Arroz integral"};
    std::mt19937 random(2424);
    for (int file = 0; file < 24; ++file) {
        const std::string product = file % 3 == 2 ? longName : "Arroz";
        const int rows = std::uniform_int_distribution<int>(0, 14)(random);
        SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(rows) + " rows, " +
                     product);
        freshAlias();
        storeCostedProduct("Casa Norte", product.c_str(), 4, 5);
        for (int row = 0; row < rows; ++row) {
            const std::string& name = stockNames[std::uniform_int_distribution<std::size_t>(
                0, stockNames.size() - 1)(random)];
            storeBalance(name.c_str(), std::uniform_int_distribution<int>(1, 50)(random),
                         std::uniform_int_distribution<int>(1, 500)(random) / 4.0);
        }
        openForm();
        click(form->Label4);
        chooseProduct("arroz");
        typeSale("02/06/2026", "3");

        click(form->BitBtn6);
        oneRowPerTick();
        const StockSearchOutcome expected = outcome();
        // The searches under their timers, as the price step pressed again starts them.
        price();
        EXPECT_EQ(outcome(), expected);
        ASSERT_TRUE(errors().empty());
        ASSERT_TRUE(messages().empty());
    }
}

}  // namespace
