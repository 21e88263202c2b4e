#pragma once

// The sales tests' fixture: products with their unit cost stored as another program would, and
// the clerk's steps on the sales-price screen through the real window. The purchasing fixture
// gives the stored rows and the acquisition tab's steps, which a sale follows.

#include <QTest>

#include "purchasing/purchasing_fixture.h"

// The default rates give the markup divisor 0.4935.
inline constexpr double kDivisor = 1 - 50.65 / 100;

class SalesTest : public PurchasingTest {
protected:
    // A stored supplier-and-product row of "tabela.db" with its unit value and unit cost.
    void storeCostedProduct(const char* supplier, const char* product, double unitValue,
                            double unitCost) {
        storeRow("tabela.db", {{"Nome", text(supplier)},
                               {"Produtos", text(product)},
                               {"Valor", number(unitValue)},
                               {"C.U.", number(unitCost)}});
    }

    // Chooses "Produtos" by typing its first letter, which completes it, and types the search.
    void chooseProduct(const QString& search) {
        typeInto(form->ComboBox1, "P");
        typeInto(form->Edit7, search);
    }

    void typeSale(const QString& date, const QString& quantity) {
        typeInto(form->DBEdit25, date);
        typeInto(form->DBEdit16, quantity);
    }

    // Replaces what a box shows by typing, as the clerk selects the text and types over it.
    void retype(QLineEdit* box, const QString& typed) {
        click(box);
        box->selectAll();
        if (typed.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            typeText(typed);
    }

    // Unlocks a rate box with its button and types the rate over the default.
    void typeRate(ui::BitBtn* unlock, ui::EditBox* box, const QString& rate) {
        click(unlock);
        retype(box, rate);
    }

    // The price step, with its searches run.
    void price() {
        click(form->BitBtn6);
        advance(20);
    }
    // The tax and profit step, run on its timer.
    void taxes() {
        click(form->BitBtn8);
        advance(20);
    }
    void save() {
        click(form->Image38);
        advance(20);
    }

    // The whole sale of a product found by `search`: price, revenue, taxes, save.
    void sell(const QString& search, const QString& date, const QString& quantity) {
        chooseProduct(search);
        typeSale(date, quantity);
        price();
        click(form->BitBtn7);
        taxes();
        save();
    }

    // The stored product row of that name.
    StoredRow storedProduct(const char* name) {
        for (const StoredRow& row : storedRows("tabela.db"))
            if (row.at("Produtos") == text(name)) return row;
        ADD_FAILURE() << "no product " << name;
        return {};
    }
};
