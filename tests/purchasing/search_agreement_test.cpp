// What the store is asked to do in place of reading row by row gives the same results: the
// product search's predicate against its per-row test, and the stock-entry searches against one
// row per tick, over tables of cases and random names and files.

#include <random>

#include "data/numbers.h"
#include "data/text.h"
#include "purchasing/purchasing_fixture.h"

namespace {

// Names that tell the search's folding apart, and random ones from the same pieces.
std::vector<std::string> productNames(std::mt19937& random, int randomCount) {
    std::vector<std::string> names = {
        "Arroz", "BARRA", "Feijão", "Ração", "ação", "AÇÃO",    "",   "Café",
        "café",  "x",     "ÇÃO",    "a\"b",  "100%", "Óleo 1l", "ãa", "Arroz e feijão"};
    const std::vector<std::string> pieces = {"a", "A", "ã", "Ã", "ç", "Ç", "o",
                                             "O", "r", " ", "%", "é", "z"};
    for (int count = 0; count < randomCount; ++count) {
        std::string name;
        for (int length = std::uniform_int_distribution<int>(0, 8)(random); length > 0; --length)
            name +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        names.push_back(name);
    }
    return names;
}

class ProductSearchPredicate : public PurchasingTest {
protected:
    // The products reachable through the view as it stands, and with its filter read row by row
    // alone.
    std::pair<std::vector<std::string>, std::vector<std::string>> bothWays(data::Table& view,
                                                                           data::Field& name) {
        const std::vector<std::string> throughTheStore = reachable(view, name);
        const auto predicate = std::move(view.filterPredicate);
        view.filterPredicate = nullptr;
        const std::vector<std::string> rowByRow = reachable(view, name);
        view.filterPredicate = predicate;
        return {throughTheStore, rowByRow};
    }
    // The product names of the rows the store lets through for `filter`, in order.
    std::vector<std::string> storeAlone(const engine::RowFilter& filter) {
        std::vector<std::string> names;
        auto file = driver_->open("tabela.db");
        for (const engine::Row& row : file->readForwardFiltered(std::nullopt, 1000, filter)) {
            for (std::size_t column = 0; column < file->columns().size(); ++column)
                if (file->columns()[column].name == "Produtos") {
                    const auto* name = std::get_if<std::string>(&row.values[column]);
                    names.push_back(name ? *name : "");
                }
        }
        return names;
    }
};

TEST_F(ProductSearchPredicate, LetsThroughExactlyWhatThePerRowTestAccepts) {
    std::mt19937 random(20261221);
    const std::vector<std::string> names = productNames(random, 30);
    for (const std::string& name : names) storeProduct("Fornecedor", name.c_str(), 1);
    openForm();
    showAcquisitionTab();

    // The selector's texts: only "Produtos" itself narrows; any other lets every row through.
    const std::vector<std::string> selectors = {"Produtos", "produtos", "PRODUTOS",
                                                "",         "Produto",  "Produtos "};
    std::vector<std::string> searches = {"arr", "ção", "ÇÃO", "AÇÃO", "a", "A", "ã", "", "\"", "%",
                                         " ", "zz", "Arroz e feijão com farinha de mandioca",
                                         // One or two characters: one name, none, the folding.
                                         "x", "1L", "q", "é", "É", "ç", "Ç"};
    for (int count = 0; count < 40; ++count) {
        // Pieces of the names, whole characters, in capitals or not.
        const QString name = QString::fromStdString(
            names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)]);
        if (name.isEmpty()) continue;
        const int start =
            std::uniform_int_distribution<int>(0, static_cast<int>(name.size()) - 1)(random);
        QString piece = name.mid(start, std::uniform_int_distribution<int>(1, 4)(random));
        if (count % 2) piece = piece.toUpper();
        searches.push_back(piece.toStdString());
    }
    // The acquisition search, then the sales search over the other view of the same file.
    struct Search {
        ui::ComboBox* selector;
        ui::EditBox* box;
        data::Table& view;
        data::Field& name;
    };
    const Search screens[] = {
        {form->ComboBox2, form->Edit8, form->Table8, form->Table8Produtos},
        {form->ComboBox1, form->Edit7, form->Table1, form->Table1Produtos},
    };
    for (const Search& screen : screens) {
        screen.view.setFiltered(true);
        for (const std::string& selector : selectors) {
            screen.selector->setText(selector);
            for (const std::string& search : searches) {
                SCOPED_TRACE(screen.view.name() + " selector \"" + selector + "\" search \"" +
                             search + "\"");
                screen.box->setText(search);
                const auto [throughTheStore, rowByRow] = bothWays(screen.view, screen.name);
                EXPECT_EQ(throughTheStore, rowByRow);
                // The store alone lets through no more than the per-row test accepts either.
                EXPECT_EQ(storeAlone(screen.view.filterPredicate()), rowByRow);
                if (selector != "Produtos") {
                    EXPECT_EQ(rowByRow.size(), names.size());
                }
            }
        }
    }
}

// --- Stock-entry searches ----------------------------------------------------------------------

class StockEntrySearches : public PurchasingTest {
protected:
    StockSearchOutcome outcome() const {
        return stockSearchOutcome(form->Timer14.Enabled() || form->Timer15.Enabled());
    }

    // Both searches as one timer tick after another examines one row, each step as the stock
    // entry describes it; the product's name as the stock file keeps it.
    void oneRowPerTick() {
        const std::string wanted = data::utf8Prefix(form->Table8Produtos.Text(), 20);
        searchOneRowPerTick(
            form->Table14, form->Table14Produto, wanted,
            [&] {
                form->Table4.Edit();
                form->Table4Quantidade.setAsFloat(form->Table2Quantidade.AsFloat());
            },
            [&] {
                form->Table4Quantidade.setAsFloat(
                    data::toDouble(data::add(data::Extended{form->Table14Quantidade.AsFloat()},
                                             form->Table2Quantidade.AsFloat())));
            });
        searchOneRowPerTick(
            form->Table15, form->Table15Produto, wanted,
            [&] {
                form->Table4.Edit();
                form->Table15.Edit();
                form->Table4Total.setAsFloat(form->Table2Total.AsFloat());
            },
            [&] {
                form->Table4Total.setAsFloat(data::toDouble(data::add(
                    data::Extended{form->Table15Total.AsFloat()}, form->Table2Total.AsFloat())));
            });
        form->quantitySearchRun.stop();
        form->valueSearchRun.stop();
    }
};

TEST_F(StockEntrySearches, FindTheRowAndBalanceThatOneRowPerTickFinds) {
    std::mt19937 random(4242);
    for (int file = 0; file < 24; ++file) {
        const std::string product = searchedProduct(file);
        freshAlias();
        storeProduct("Casa Norte", product.c_str(), 10);
        const int rows = storeRandomBalances(random);
        SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(rows) + " rows, " +
                     product);
        openForm();
        showAcquisitionTab();
        searchProduct("arroz");
        typeInvoice("02/06/2026", "123", "3");

        click(form->BitBtn13);
        oneRowPerTick();
        const StockSearchOutcome expected = outcome();
        // The searches under their timers, as the calculation pressed again starts them.
        click(form->BitBtn13);
        advance(50);
        EXPECT_EQ(outcome(), expected);
        ASSERT_TRUE(errors().empty());
    }
}

}  // namespace
