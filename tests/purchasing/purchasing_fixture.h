#pragma once

// The purchasing tests' fixture: products and balances stored as another program would, and the
// clerk's steps on the acquisition tab through the real window.

#include <cmath>
#include <functional>
#include <random>

#include "gui_support/form_fixture.h"

// What a flow's two stock searches leave: the new balance in Table4 and where the search views
// Table14 and Table15 stand.
struct StockSearchOutcome {
    double quantity, total;
    data::DataSetState state14, state15;
    std::optional<std::int64_t> row14, row15;
    bool eof14, eof15;
    bool running;

    bool operator==(const StockSearchOutcome&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StockSearchOutcome& outcome) {
    return out << "balance " << outcome.quantity << " / " << outcome.total << ", Table14 "
               << static_cast<int>(outcome.state14) << " row " << outcome.row14.value_or(-1)
               << (outcome.eof14 ? " eof" : "") << ", Table15 " << static_cast<int>(outcome.state15)
               << " row " << outcome.row15.value_or(-1) << (outcome.eof15 ? " eof" : "")
               << (outcome.running ? ", still running" : "");
}

class PurchasingTest : public FormFixture {
protected:
    // A stored supplier-and-product row of "tabela.db".
    void storeProduct(const char* supplier, const char* product, double unitValue) {
        storeRow(
            "tabela.db",
            {{"Nome", text(supplier)}, {"Produtos", text(product)}, {"Valor", number(unitValue)}});
    }
    // A stored balance row of "tabela2.db".
    void storeBalance(const char* product, double quantity, double total) {
        storeRow("tabela2.db", {{"Data", text("01/01/2026")},
                                {"Produto", text(product)},
                                {"Quantidade", number(quantity)},
                                {"C.U.", number(total / quantity)},
                                {"Total", number(total)}});
    }

    // Runs statements on a table file of the alias as another program would.
    void otherProgram(const std::string& fileName, const std::string& sql) {
        alias().otherProgram(fileName, sql);
    }

    // Types the supplier Casa Norte with its product Arroz at the unit value 10 on the tab
    // "Compras" and saves it.
    void registerSupplier() {
        click(form->Label1);
        form->TabbedNotebook1->setPageIndex(0);
        const std::pair<ui::DBEdit*, QString> boxes[] = {
            {form->DBEdit1, "Casa Norte"}, {form->DBEdit4, "Rua A, 1"}, {form->DBEdit2, "123"},
            {form->DBEdit3, "456"},        {form->DBEdit5, "Arroz"},    {form->DBEdit6, "A1"},
            {form->DBEdit36, "10"}};
        for (const auto& [box, typed] : boxes) typeInto(box, typed);
        click(form->Image42);
        advance(20);
    }

    void showAcquisitionTab() {
        click(form->Label1);
        form->TabbedNotebook1->setPageIndex(1);
    }

    // Chooses "Produtos" by typing its first letter, which completes it, and types the search.
    void searchProduct(const QString& search) {
        typeInto(form->ComboBox2, "P");
        typeInto(form->Edit8, search);
    }

    void typeInvoice(const QString& date, const QString& invoiceNumber, const QString& quantity) {
        typeInto(form->DBEdit8, date);
        typeInto(form->DBEdit9, invoiceNumber);
        typeInto(form->DBEdit12, quantity);
    }

    // Searches, fills the invoice, calculates with the plus button, lets the searches run and
    // saves.
    void buy(const QString& search, const QString& date, const QString& quantity) {
        searchProduct(search);
        typeInvoice(date, "123", quantity);
        click(form->BitBtn13);
        advance(20);
        click(form->Image40);
        advance(20);
    }

    // The products a view lets through, in order.
    static std::vector<std::string> reachable(data::Table& view, data::Field& product) {
        std::vector<std::string> names;
        view.First();
        while (!view.isEmpty() && !view.Eof()) {
            names.push_back(product.AsString());
            view.Next();
        }
        return names;
    }

    // What the stock searches leave now; `running` tells whether either search timer is on.
    StockSearchOutcome stockSearchOutcome(bool running) const {
        return {form->Table4Quantidade.AsFloat(),
                form->Table4Total.AsFloat(),
                form->Table14.state(),
                form->Table15.state(),
                form->Table14.bookmark(),
                form->Table15.bookmark(),
                form->Table14.Eof(),
                form->Table15.Eof(),
                running};
    }

    // The product that a stock-search test looks for in its `file`th random file: a short name,
    // or in one file of three a long one of which the stock file keeps 20 characters.
    static std::string searchedProduct(int file) { return file % 3 == 2 ? kLongProduct : "Arroz"; }
    // Stores up to 14 balance rows of names alike the searched products' in random order: other
    // capitals and blanks, the 20 characters kept of the long name, often none of the product.
    // Returns how many.
    int storeRandomBalances(std::mt19937& random) {
        const std::vector<std::string> names = {
            "Arroz",         "arroz",  "Arroz ", " Arroz",
            "ARROZ",         "Feijão", "Milho",  kLongProduct.substr(0, 20),
            "Arroz integral"};
        const int rows = std::uniform_int_distribution<int>(0, 14)(random);
        for (int row = 0; row < rows; ++row) {
            const std::string& name =
                names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)];
            storeBalance(name.c_str(), std::uniform_int_distribution<int>(1, 50)(random),
                         std::uniform_int_distribution<int>(1, 500)(random) / 4.0);
        }
        return rows;
    }
    static inline const std::string kLongProduct = "Arroz integral tipo um 5kg";

    // One stock search run one row per tick, as the searches are described: each tick runs the
    // step's opening operations, then takes the row's balance when its product is `wanted`, else
    // moves on, until a match or the end of the view.
    static void searchOneRowPerTick(data::Table& view, const data::Field& stockProduct,
                                    const std::string& wanted, const std::function<void()>& begin,
                                    const std::function<void()>& onMatch) {
        for (;;) {
            begin();
            if (stockProduct.Text() == wanted) {
                onMatch();
                return;
            }
            view.Next();
            if (view.Eof()) return;
        }
    }

    static double asNumber(const engine::Value& value) {
        return std::holds_alternative<double>(value) ? std::get<double>(value) : NAN;
    }
};
