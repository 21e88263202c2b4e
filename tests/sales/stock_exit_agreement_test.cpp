// The stock-exit searches, which find the product's first balance row at once, against one row
// per tick over random stock files: the same row, the same balance, the same end states.

#include <random>

#include "data/numbers.h"
#include "data/text.h"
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
        const std::string wanted = data::utf8Prefix(form->Table1Produtos.Text(), 20);
        searchOneRowPerTick(
            form->Table14, form->Table14Produto, wanted,
            [&] {
                form->Table14.Edit();
                form->Table4.Edit();
                form->Table4Total.setAsFloat(form->Table3Total.AsFloat());
            },
            [&] {
                form->Table4Total.setAsFloat(data::toDouble(data::subtract(
                    data::Extended{form->Table14Total.AsFloat()}, form->Table3Total.AsFloat())));
            });
        searchOneRowPerTick(
            form->Table15, form->Table15Produto, wanted,
            [&] {
                form->Table4.Edit();
                form->Table4Quantidade.setAsFloat(form->Table3Quantidade.AsFloat());
            },
            [&] {
                form->Table4Quantidade.setAsFloat(
                    data::toDouble(data::subtract(data::Extended{form->Table15Quantidade.AsFloat()},
                                                  form->Table3Quantidade.AsFloat())));
            });
        form->valueExitSearchRun.stop();
        form->quantityExitSearchRun.stop();
    }
};

TEST_F(StockExitSearches, FindTheRowAndBalanceThatOneRowPerTickFinds) {
    std::mt19937 random(2424);
    for (int file = 0; file < 24; ++file) {
        const std::string product = searchedProduct(file);
        freshAlias();
        storeCostedProduct("Casa Norte", product.c_str(), 4, 5);
        const int rows = storeRandomBalances(random);
        SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(rows) + " rows, " +
                     product);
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
