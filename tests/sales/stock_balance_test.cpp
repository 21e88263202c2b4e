// The balance an acquisition or a sale stores is the product's latest balance in the stock file at
// the moment of the save, whatever another program stored after the screen's searches ran: the
// stored row moves that balance by the movement and comes first in the file, where every later
// search meets it. Through the real window, on a directory of files and on a shared server.

#include <functional>

#include "sales/sales_fixture.h"

namespace {

class StockBalanceAtTheSave : public SalesTest,
                              public testing::WithParamInterface<test_store::DriverKind> {
protected:
    test_store::DriverKind driverKind() const override { return GetParam(); }

    // Arroz with its unit value and cost, and a balance row of Feijão before Arroz's.
    void begin() {
        storeCostedProduct("Casa Norte", "Arroz", 10, 5);
        storeBalance("Feijão", 1, 1);
        storeBalance("Arroz", 10, 50);
        openForm();
    }

    // Another program, on a connection of its own, stores a balance row before the file's first.
    void storeBalanceFirst(const char* product, double quantity, double total) {
        auto other = alias().open();
        auto file = other->open("tabela2.db");
        std::vector<engine::Value> values;
        for (const engine::ColumnSpec& column : file->columns()) {
            if (column.name == "Produto")
                values.push_back(text(product));
            else if (column.name == "Quantidade")
                values.push_back(number(quantity));
            else if (column.name == "Total")
                values.push_back(number(total));
            else
                values.emplace_back();
        }
        const auto first = file->readForward(std::nullopt, 1);
        file->insert(first.at(0).orderKey, values);
    }
};

TEST_P(StockBalanceAtTheSave, IsTheProductsLatestBalanceInTheFileMovedByTheSave) {
    struct Flow {
        const char* name;
        std::function<void()> figure;  // up to the save
        std::function<void()> save;
        double quantity, total;  // what the movement adds to the balance
    };
    const Flow flows[] = {
        {"an acquisition of 3 at the net unit cost 8,30",
         [&] {
             showAcquisitionTab();
             searchProduct("arroz");
             typeInvoice("02/06/2026", "123", "3");
             click(form->BitBtn13);
             advance(20);
         },
         [&] {
             click(form->Image40);
             advance(20);
         },
         3, 24.9},
        {"a sale of 3 at the unit cost 5",
         [&] {
             click(form->Label4);
             chooseProduct("arroz");
             typeSale("02/06/2026", "3");
             price();
             click(form->BitBtn7);
             taxes();
         },
         [&] { save(); }, -3, -15},
    };
    struct Meanwhile {
        const char* name;
        const char* product;  // of the row another program stores first
        double latestQuantity, latestTotal;
    };
    const Meanwhile others[] = {
        {"a newer balance of the product", "Arroz", 20, 100},
        {"a newer balance of another product", "Feijão", 10, 50},
    };
    for (const Flow& flow : flows) {
        for (const Meanwhile& meanwhile : others) {
            SCOPED_TRACE(std::string(flow.name) + ", " + meanwhile.name);
            freshAlias();
            begin();
            flow.figure();
            storeBalanceFirst(meanwhile.product, 20, 100);
            flow.save();
            ASSERT_TRUE(errors().empty()) << errors().front();
            ASSERT_TRUE(messages().empty()) << messages().front();

            const auto stock = storedRows("tabela2.db");
            ASSERT_EQ(stock.size(), 4u);
            EXPECT_EQ(stock[0].at("Produto"), text("Arroz")) << "the save's row comes first";
            EXPECT_NEAR(asNumber(stock[0].at("Quantidade")),
                        meanwhile.latestQuantity + flow.quantity, 1e-9);
            EXPECT_NEAR(asNumber(stock[0].at("Total")), meanwhile.latestTotal + flow.total, 1e-9);
        }
    }
    // The stock screen's view stands on the row the sale stored.
    EXPECT_EQ(form->Table4Quantidade.AsFloat(), 7);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StockBalanceAtTheSave,
                         testing::ValuesIn(test_store::everyDriver()), test_store::nameOfDriver);

}  // namespace
