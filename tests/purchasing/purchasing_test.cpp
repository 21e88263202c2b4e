// Purchasing through the real window: registration, product search, the invoice calculation, the
// stock-entry searches and the acquisition save, checked against the stored table files.

#include <QTest>
#include <cmath>

#include "app/steps.h"
#include "purchasing/purchasing_fixture.h"

namespace {

using data::DataSetState;

// --- Registration ---------------------------------------------------------------------------

TEST_F(PurchasingTest, RegistrationStoresTheRowOnlyWithTheSixRequiredBoxes) {
    struct Case {
        const char* name;
        int leftEmpty;  // index into the boxes below, -1 for none
        const char* valor;
    };
    // Indexes 0 to 5 are each left out once and must be refused. The two cases with -1 must be
    // accepted, and the second of them leaves the unit value blank to show that it is not a
    // required box.
    const Case cases[] = {
        {"every box", -1, "2,5"}, {"no unit value", -1, ""}, {"no name", 0, "1"},
        {"no address", 1, "1"},   {"no CNPJ", 2, "1"},       {"no IE", 3, "1"},
        {"no product", 4, "1"},   {"no code", 5, "1"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The first two cases store a row, so the later checks for an empty file, and the count of
        // one row in the second case, hold only when each case starts from a fresh alias.
        freshAlias();
        openForm();
        click(form->Label1);
        form->TabbedNotebook1->setPageIndex(0);
        // The order here gives `leftEmpty` its meaning and does not follow the box numbers: index
        // 1 is DBEdit4, the address, and index 2 is DBEdit2, the CNPJ. DBEdit36 stays out of the
        // list because the unit value comes from `valor`. Reordering the boxes means renumbering
        // the cases.
        const std::vector<std::pair<ui::DBEdit*, QString>> boxes = {
            {form->DBEdit1, "Casa Norte"}, {form->DBEdit4, "Rua A, 1"}, {form->DBEdit2, "123"},
            {form->DBEdit3, "456"},        {form->DBEdit5, "Arroz"},    {form->DBEdit6, "A1"}};
        for (std::size_t index = 0; index < boxes.size(); ++index)
            if (static_cast<int>(index) != testCase.leftEmpty)
                typeInto(boxes[index].first, boxes[index].second);
        if (*testCase.valor) typeInto(form->DBEdit36, testCase.valor);
        click(form->Image42);
        advance(20);

        if (testCase.leftEmpty >= 0) {
            EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired});
            EXPECT_TRUE(storedRows("tabela.db").empty());
            // The code box is the last of the list to be typed, so it shows that a refusal does
            // not clear the row. In the case with index 5 it is the box left out and must be
            // empty.
            EXPECT_EQ(form->DBEdit6->Text(), testCase.leftEmpty == 5 ? "" : "A1")
                << "the typed data stays";
            continue;
        }
        EXPECT_TRUE(messages().empty());
        const auto rows = storedRows("tabela.db");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("Nome"), text("Casa Norte"));
        EXPECT_EQ(rows[0].at("Endereço"), text("Rua A, 1"));
        EXPECT_EQ(rows[0].at("CNPJ"), number(123));
        EXPECT_EQ(rows[0].at("IE"), number(456));
        EXPECT_EQ(rows[0].at("Produtos"), text("Arroz"));
        EXPECT_EQ(rows[0].at("Codigo"), text("A1"));
        // The decimal comma is converted on the way to the file, so "2,5" is stored as 2.5. A unit
        // value that was not typed is stored as an empty field, not as zero.
        EXPECT_EQ(rows[0].at("Valor"), *testCase.valor ? number(2.5) : kEmpty);
        // Registration leaves the unit cost empty; it gets its value when an acquisition of the
        // product is calculated and saved.
        EXPECT_EQ(rows[0].at("C.U."), kEmpty);
        // The next blank row is begun and the progress box runs.
        EXPECT_EQ(form->Table1.state(), DataSetState::Insert);
        EXPECT_EQ(form->DBEdit1->Text(), "");
        advance(100);
        EXPECT_TRUE(form->Panel9->isVisible());
        // GRAVAR again without typing finds the boxes empty.
        click(form->Image42);
        EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired});
    }
}

// A single blank is enough to pass the required-box check, and it is stored as typed, without
// trimming. CNPJ and IE are stored as numbers, so those two boxes get a digit instead.
TEST_F(PurchasingTest, RegistrationCountsBlanksAsTextAndCutsToTheFieldSize) {
    openForm();
    click(form->Label1);
    form->TabbedNotebook1->setPageIndex(0);
    for (ui::DBEdit* box :
         {form->DBEdit1, form->DBEdit4, form->DBEdit2, form->DBEdit3, form->DBEdit5})
        typeInto(box, box == form->DBEdit2 || box == form->DBEdit3 ? "1" : " ");
    typeInto(form->DBEdit6, "ABCDEFGHIJ");  // the code holds 7 characters
    click(form->Image42);
    advance(20);
    EXPECT_TRUE(messages().empty());
    const auto rows = storedRows("tabela.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Nome"), text(" "));
    // Ten characters are typed and the first seven stored, "ABCDEFG", without any message to the
    // clerk.
    EXPECT_EQ(rows[0].at("Codigo"), text("ABCDEFG"));
}

// The required-box check passes because "1-2" is text; the failure comes later, when posting the
// row has to turn it into a number. The row must survive that, so that correcting one box is
// enough to save it.
TEST_F(PurchasingTest, AFailedRegistrationIsReportedOnceAndTheRowStaysPending) {
    openForm();
    click(form->Label1);
    form->TabbedNotebook1->setPageIndex(0);
    // "7" is valid both as text and as a number, which leaves the CNPJ typed below as the one
    // value that can fail.
    for (ui::DBEdit* box :
         {form->DBEdit1, form->DBEdit4, form->DBEdit3, form->DBEdit5, form->DBEdit6})
        typeInto(box, "7");
    // Typed last and not left: the box writes it only when the view posts.
    typeInto(form->DBEdit2, "1-2");
    click(form->Image42);
    // This is ten times the wait given to a save that succeeds. If the save were tried again on a
    // later tick, the list of errors below would hold more than one entry.
    advance(200);
    EXPECT_EQ(
        errors(),
        std::vector<std::string>{"'1-2' is not a valid floating point value for field 'CNPJ'"})
        << "no full stop after a quote";
    EXPECT_TRUE(storedRows("tabela.db").empty());
    EXPECT_EQ(form->Table1.state(), DataSetState::Insert);
    EXPECT_FALSE(form->Timer4.Enabled());

    // The clerk corrects the number and saves again.
    click(form->DBEdit2);
    // Selecting everything makes the new number replace "1-2" instead of being added to it.
    form->DBEdit2->selectAll();
    typeText("12");
    click(form->Image42);
    advance(20);
    ASSERT_EQ(storedRows("tabela.db").size(), 1u);
    EXPECT_EQ(storedRows("tabela.db")[0].at("CNPJ"), number(12));
}

// --- Product search -------------------------------------------------------------------------

class SearchTest : public PurchasingTest {
protected:
    // The names mix capitals, small letters and accents, and their order matters: the tests
    // compare the filtered names as a list in this same order.
    void SetUp() override {
        PurchasingTest::SetUp();
        for (const char* product : {"Arroz", "BARRA", "Feijão", "Ração", "ação"})
            storeProduct("Fornecedor", product, 1);
        openForm();
        showAcquisitionTab();
    }
};

TEST_F(SearchTest, TheSelectorSwitchesTheFilterOnlyForTheExactItem) {
    // Typing "p" completes to "produtos": other capitals switch the filter off.
    typeInto(form->ComboBox2, "p");
    EXPECT_EQ(form->ComboBox2->Text(), "produtos");
    EXPECT_FALSE(form->Table8.Filtered());
    typeInto(form->Edit8, "xyz");
    // With the filter off the search text has no effect, so all five products stay reachable
    // although none contains "xyz".
    EXPECT_EQ(reachable(form->Table8, form->Table8Produtos).size(), 5u);

    form->ComboBox2->setText("");
    typeInto(form->ComboBox2, "P");
    EXPECT_EQ(form->ComboBox2->Text(), "Produtos");
    // "xyz" is still in the search box from the step above. Switching the filter on applies that
    // text at once, without typing it again.
    EXPECT_TRUE(form->Table8.Filtered());
    EXPECT_TRUE(reachable(form->Table8, form->Table8Produtos).empty()) << "xyz is in no name";
}

// The search finds its text anywhere in the name. Plain letters match in either case, so "arr"
// finds both "Arroz" and "BARRA". Accented letters must match exactly: "ção" finds "Ração" and
// "ação", while "ÇÃO" finds neither.
TEST_F(SearchTest, TheSearchTextNarrowsTheProducts) {
    struct Case {
        const char* search;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"arr", {"Arroz", "BARRA"}},
        {"ção", {"Ração", "ação"}},
        {"ÇÃO", {}},
        {"AÇÃO", {}},
        {"a", {"Arroz", "BARRA", "Ração", "ação"}},  // "ã" is not "a"
        {"Arroz e feijão com farinha de mandioca", {}},
    };
    typeInto(form->ComboBox2, "P");
    // An empty search hides every product instead of showing all of them. The state after a save
    // relies on this: the search box is cleared, and the product view is then empty.
    EXPECT_TRUE(reachable(form->Table8, form->Table8Produtos).empty()) << "empty search text";
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.search);
        form->Edit8->setText("");
        typeInto(form->Edit8, QString::fromUtf8(testCase.search));
        EXPECT_EQ(reachable(form->Table8, form->Table8Produtos), testCase.expected);
    }
}

// The selector is not touched here, so the filter plays no part and the colour follows the search
// box alone. The lambda reads the palettes anew on each call, which lets one helper check the
// boxes before typing, with text and after clearing.
TEST_F(SearchTest, TheProductBoxesShowTheirTextOnlyWhileTheSearchBoxHoldsText) {
    const auto textColors = [&] {
        std::vector<QColor> colors;
        for (ui::DBEdit* box : {form->DBEdit7, form->DBEdit37, form->DBEdit19})
            colors.push_back(box->palette().color(QPalette::Text));
        return colors;
    };
    const QColor grey = ui::toQColor(15790320);
    const QColor navy = ui::toQColor(ui::colors::clNavy);
    EXPECT_EQ(textColors(), std::vector<QColor>(3, grey));
    typeInto(form->Edit8, "arr");
    EXPECT_EQ(textColors(), std::vector<QColor>(3, navy));
    EXPECT_EQ(form->DBEdit7->Text(), "Arroz");
    form->Edit8->setText("");
    EXPECT_EQ(textColors(), std::vector<QColor>(3, grey));
}

// Table1 and Table8 are two views of the same supplier file, each with its own selector and search
// box. Filtering one must leave the other as it was.
TEST_F(SearchTest, TheSalesScreenSearchFiltersTheSupplierView) {
    click(form->Label4);
    typeInto(form->ComboBox1, "P");
    typeInto(form->Edit7, "arr");
    EXPECT_EQ(reachable(form->Table1, form->Table1Produtos),
              (std::vector<std::string>{"Arroz", "BARRA"}));
    EXPECT_FALSE(form->Table8.Filtered()) << "the acquisition search is its own";
}

// --- Invoice calculation --------------------------------------------------------------------

class CalculationTest : public PurchasingTest {
protected:
    void SetUp() override {
        PurchasingTest::SetUp();
        begin();
    }
    // Kept apart from SetUp so that a test can call it again after `freshAlias()` and get the same
    // product, window and search.
    void begin() {
        storeProduct("Casa Norte", "Arroz", 10);
        openForm();
        showAcquisitionTab();
        searchProduct("arroz");
    }
};

// The unit value is 10 and the rate 17 percent. Three units give a value of 30, ICMS of 5.1, a
// unit cost of (30 - 5.1) / 3 = 8.3 and a total of 3 * 8.3 = 24.9. Both buttons must give the same
// figures.
TEST_F(CalculationTest, TheWorkedExampleWithEitherButton) {
    for (ui::BitBtn* button : {form->BitBtn13, form->BitBtn14}) {
        SCOPED_TRACE(button == form->BitBtn13 ? "plus" : "minus");
        click(form->DBEdit12);
        form->DBEdit12->selectAll();
        typeText("3");
        click(button);
        EXPECT_TRUE(errors().empty());
        EXPECT_DOUBLE_EQ(form->Table2Valor.AsFloat(), 30);
        EXPECT_NEAR(form->Table2ICMS.AsFloat(), 5.1, 1e-12);
        EXPECT_NEAR(form->Table2CU.AsFloat(), 8.3, 1e-12);
        EXPECT_NEAR(form->Table8CU.AsFloat(), 8.3, 1e-12);
        EXPECT_NEAR(form->Table2Total.AsFloat(), 24.9, 1e-12);
        EXPECT_EQ(form->DBEdit10->Text(), "R$ 30,00");
        EXPECT_EQ(form->DBEdit42->Text(), "R$ 5,10");
        EXPECT_EQ(form->DBEdit13->Text(), "R$ 8,30");
        EXPECT_EQ(form->DBEdit30->Text(), "R$ 24,90");
        // The unit cost is written into the product row, but the row is left in edit and not yet
        // posted. The two timers checked next run the stock searches that complete the balance.
        EXPECT_EQ(form->Table8.state(), DataSetState::Edit);
        EXPECT_TRUE(form->Timer14.Enabled());
        EXPECT_TRUE(form->Timer15.Enabled());
    }
}

TEST_F(CalculationTest, RatesThatAreNoWholeNumberStopBeforeComputing) {
    typeInvoice("02/06/2026", "9", "3");
    struct Case {
        const char* rate;
        const char* error;  // empty when accepted
    };
    const Case cases[] = {
        {"17,5", "'17,5' is not a valid integer value."},
        {"", "'' is not a valid integer value."},
        {"abc", "'abc' is not a valid integer value."},
        {" 17", ""},
        {"+17", ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.rate);
        dialogs().clear();
        form->Edit1->setText(testCase.rate);
        // Emptied so that the check for an empty box shows what this click did, and not a value
        // left by an earlier case.
        form->Table2Valor.clear();
        click(form->BitBtn14);
        if (*testCase.error) {
            EXPECT_EQ(errors(), std::vector<std::string>{testCase.error});
            EXPECT_EQ(form->DBEdit10->Text(), "") << "nothing computed";
            EXPECT_FALSE(form->Timer14.Enabled());
        } else {
            EXPECT_TRUE(errors().empty());
            // Leading blanks and a plus sign are accepted: " 17" and "+17" both count as 17, and
            // 17 percent of 30 is 5.1.
            EXPECT_NEAR(form->Table2ICMS.AsFloat(), 5.1, 1e-12);
        }
        advance(20);
    }
}

// The value 10 * 0 = 0 is written first, then the unit cost needs 0 / 0, which is an invalid
// operation. The calculation stops there, so the cost box stays empty and the stock searches are
// not started.
TEST_F(CalculationTest, AZeroQuantityIsAnInvalidOperation) {
    typeInvoice("02/06/2026", "9", "0");
    click(form->BitBtn13);
    EXPECT_EQ(errors(), std::vector<std::string>{"Invalid floating point operation."});
    EXPECT_EQ(form->DBEdit10->Text(), "R$ 0,00") << "the value is stored before the division";
    EXPECT_EQ(form->DBEdit13->Text(), "");
    EXPECT_FALSE(form->Timer14.Enabled());
}

// The typed 20 replaces the registered 10: two units give 40, less ICMS of 6.8 leaves 33.2, so the
// unit cost is 16.6. Saving stores both the 20 and the 16.6, while changing the search text stores
// the 20 and leaves the cost empty.
TEST_F(CalculationTest, AnOverwrittenUnitValueIsUsedAndStoredWithTheNewCost) {
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved" : "search text changed instead");
        freshAlias();
        begin();
        click(form->DBEdit37);
        form->DBEdit37->selectAll();
        typeText("20");
        typeInvoice("02/06/2026", "9", "2");
        click(form->BitBtn13);
        EXPECT_DOUBLE_EQ(form->Table2Valor.AsFloat(), 40);
        if (saved) {
            advance(20);
            click(form->Image40);
            advance(20);
        } else {
            // Settling stores the clerk's typed unit value, never the calculation's unit cost.
            typeInto(form->Edit8, "o");
        }
        const auto rows = storedRows("tabela.db");
        EXPECT_EQ(rows[0].at("Valor"), number(20));
        if (saved)
            EXPECT_NEAR(asNumber(rows[0].at("C.U.")), 16.6, 1e-12);
        else
            EXPECT_EQ(rows[0].at("C.U."), kEmpty);
    }
}

// With no product under the cursor the calculation must stop before it touches the product view.
// Otherwise an empty product row could be begun and later stored, which the last count rules out.
TEST_F(CalculationTest, WithoutAStoredProductNothingIsComputed) {
    // The search lets nothing through.
    form->Edit8->setText("");
    typeInto(form->Edit8, "zzz");
    typeInvoice("02/06/2026", "9", "3");
    click(form->BitBtn13);
    EXPECT_EQ(messages(), std::vector<std::string>{steps::kSelectProduct});
    EXPECT_EQ(form->Table8.state(), DataSetState::Browse);
    EXPECT_EQ(form->DBEdit10->Text(), "");
    EXPECT_FALSE(form->Timer14.Enabled());
    click(form->Image40);
    advance(20);
    EXPECT_TRUE(storedRows("tabela4.db").empty());
    EXPECT_EQ(storedRows("tabela.db").size(), 1u);
}

// --- Stock entry and the save ----------------------------------------------------------------

TEST_F(PurchasingTest, TheBalanceStartsFromTheProductsFirstStockRow) {
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, double, double>> stock;  // in the file's order
        double quantity;
        double total;
    };
    // The match is exact, so "arroz", "ARROZ" and "Arroz " with a trailing blank are passed over,
    // and the first match in file order wins. A balance of 10 worth 50 plus 3 worth 24.9 gives 13
    // worth 74.9. Without a match the balance is the purchase itself, 3 worth 24.9.
    const Case cases[] = {
        {"first row", {{"Arroz", 10, 50}, {"Feijão", 1, 1}}, 13, 74.9},
        {"fifth row, later rows ignored",
         {{"Feijão", 1, 1},
          {"arroz", 2, 2},
          {"Arroz ", 3, 3},
          {"Milho", 4, 4},
          {"Arroz", 10, 50},
          {"Arroz", 99, 999}},
         13,
         74.9},
        {"no row of the product", {{"Feijão", 1, 1}, {"ARROZ", 2, 2}}, 3, 24.9},
        {"empty file", {}, 3, 24.9},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        freshAlias();
        storeProduct("Casa Norte", "Arroz", 10);
        for (const auto& [product, quantity, total] : testCase.stock)
            storeBalance(product, quantity, total);
        openForm();
        showAcquisitionTab();
        buy("arroz", "02/06/2026", "3");
        ASSERT_TRUE(errors().empty());

        const auto stock = storedRows("tabela2.db");
        // A purchase adds a balance row and leaves the earlier ones in the file.
        ASSERT_EQ(stock.size(), testCase.stock.size() + 1);
        const StoredRow& balance = stock.front();  // new balance rows come first
        EXPECT_EQ(balance.at("Data"), text("02/06/2026"));
        EXPECT_EQ(balance.at("Produto"), text("Arroz"));
        EXPECT_DOUBLE_EQ(asNumber(balance.at("Quantidade")), testCase.quantity);
        EXPECT_NEAR(asNumber(balance.at("Total")), testCase.total, 1e-9);
        // This is the unit cost of the purchase, not the average of the balance, which would be
        // 74.9 / 13, about 5.76.
        EXPECT_NEAR(asNumber(balance.at("C.U.")), 8.3, 1e-12);

        const auto acquisitions = storedRows("tabela4.db");
        ASSERT_EQ(acquisitions.size(), 1u);
        EXPECT_EQ(acquisitions[0].at("Data"), text("02/06/2026"));
        EXPECT_EQ(acquisitions[0].at("Número"), number(123));
        EXPECT_EQ(acquisitions[0].at("Quantidade"), number(3));
        EXPECT_EQ(acquisitions[0].at("Valor"), number(30));
        EXPECT_NEAR(asNumber(acquisitions[0].at("ICMS")), 5.1, 1e-12);
        EXPECT_EQ(acquisitions[0].at("Produto"), text("Arroz"));
        // Compared exactly, without a tolerance: the stored total must be the product of the
        // quantity and the stored unit cost, not a figure reached by another route with its own
        // rounding.
        EXPECT_EQ(asNumber(acquisitions[0].at("Total")), 3 * asNumber(acquisitions[0].at("C.U.")));
        const auto products = storedRows("tabela.db");
        ASSERT_EQ(products.size(), 1u) << "no empty product row is stored";
        EXPECT_NEAR(asNumber(products[0].at("C.U.")), 8.3, 1e-12);
    }
}

TEST_F(PurchasingTest, TheSaveRequiresACalculationAndLeavesTheNextAcquisitionReady) {
    storeProduct("Casa Norte", "Arroz", 10);
    openForm();
    showAcquisitionTab();
    searchProduct("arroz");
    typeInvoice("02/06/2026", "1", "3");
    // The boxes the clerk types are filled, but the calculated ones are still empty, and that is
    // enough for the save to refuse.
    click(form->Image40);
    EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired});
    advance(20);
    EXPECT_TRUE(storedRows("tabela4.db").empty());

    click(form->BitBtn13);
    advance(20);
    click(form->Image40);
    advance(20);
    EXPECT_EQ(storedRows("tabela4.db").size(), 1u);
    EXPECT_EQ(form->Table2.state(), DataSetState::Insert);
    EXPECT_EQ(form->Table4.state(), DataSetState::Insert);
    EXPECT_EQ(form->Edit8->Text(), "");
    EXPECT_TRUE(form->Table8.isEmpty()) << "the filter lets nothing through an empty search";
    EXPECT_EQ(form->DBEdit8->Text(), "");
    advance(100);
    EXPECT_TRUE(form->Panel9->isVisible());
}

// The balance takes its date before the retyping, while the acquisition reads the box when it is
// posted. A date changed after the calculation therefore ends up in the acquisition, and the
// balance keeps the earlier one.
TEST_F(PurchasingTest, TextTypedLastReachesOnlyTheAcquisition) {
    for (const bool enterPressed : {false, true}) {
        SCOPED_TRACE(enterPressed ? "Enter pressed in the box" : "the box not left");
        freshAlias();
        storeProduct("Casa Norte", "Arroz", 10);
        openForm();
        showAcquisitionTab();
        searchProduct("arroz");
        typeInvoice("02/06/2026", "1", "3");
        click(form->BitBtn13);
        advance(20);
        // Retyped as the last action: the save picture takes no focus, and Enter writes nothing.
        click(form->DBEdit8);
        form->DBEdit8->selectAll();
        typeText("09/09/2026");
        if (enterPressed) QTest::keyClick(form->DBEdit8, Qt::Key_Return);
        click(form->Image40);
        advance(20);
        EXPECT_EQ(storedRows("tabela4.db").at(0).at("Data"), text("09/09/2026"));
        EXPECT_EQ(storedRows("tabela2.db").at(0).at("Data"), text("02/06/2026"));
    }
}

TEST_F(PurchasingTest, ASaveCompletesASearchStillRunning) {
    storeProduct("Casa Norte", "Arroz", 10);
    // Fifty rows of another product put the match in row 51, so the search still has a long way to
    // go when the save begins.
    for (int row = 0; row < 50; ++row) storeBalance("Feijão", 1, 1);
    storeBalance("Arroz", 10, 50);
    openForm();
    showAcquisitionTab();
    searchProduct("arroz");
    typeInvoice("02/06/2026", "1", "3");
    click(form->BitBtn13);
    // The save runs before any search tick.
    form->Image40Click();
    form->Timer5Timer();
    EXPECT_FALSE(form->Timer14.Enabled());
    EXPECT_FALSE(form->Timer15.Enabled());
    const StoredRow balance = storedRows("tabela2.db").front();
    // 13 shows that the save finished the search itself and found the last row. Saving without the
    // stored balance would give 3 worth 24.9.
    EXPECT_DOUBLE_EQ(asNumber(balance.at("Quantidade")), 13);
    EXPECT_NEAR(asNumber(balance.at("Total")), 74.9, 1e-9);
    // Nothing more is written into the next stock row.
    advance(50);
    EXPECT_EQ(form->Table4.state(), DataSetState::Insert);
    // Table4 already stands on the blank row for the next balance. A search tick left over from
    // the finished save would write a quantity into it, and it would then count as modified.
    EXPECT_FALSE(form->Table4.modified());
}

TEST_F(PurchasingTest, AfterASaveWithAnEmptySearchBoxNoEmptyProductIsStored) {
    storeProduct("Casa Norte", "Arroz", 10);
    openForm();
    showAcquisitionTab();
    // The selector is never used, so the search box may stay empty.
    form->Table8.First();
    typeInvoice("02/06/2026", "1", "3");
    click(form->BitBtn13);
    advance(20);
    click(form->Image40);
    advance(20);
    ASSERT_EQ(storedRows("tabela4.db").size(), 1u);
    // With the filter off, clearing the search does not empty the view as it does after a filtered
    // search, so a blank product row is left in insert. The second purchase below must neither
    // calculate on that row nor post it.
    EXPECT_EQ(form->Table8.state(), DataSetState::Insert) << "the blank product row is pending";

    typeInvoice("03/06/2026", "2", "1");
    click(form->BitBtn13);
    EXPECT_EQ(messages(), std::vector<std::string>{steps::kSelectProduct});
    click(form->Image40);
    advance(20);
    EXPECT_EQ(storedRows("tabela.db").size(), 1u);
    EXPECT_EQ(storedRows("tabela4.db").size(), 1u);
}

// The stock search has to compare the name as the stock file keeps it, cut to 20 characters.
// Comparing all 26 would miss the first purchase's row, and the second balance would be 2 instead
// of 3 + 2 = 5.
TEST_F(PurchasingTest, ALongProductNameAccumulatesItsBalance) {
    const char* name = "Arroz integral tipo um 5kg";  // 26 characters, the stock file keeps 20
    storeProduct("Casa Norte", name, 10);
    openForm();
    showAcquisitionTab();
    buy("integral", "02/06/2026", "3");
    buy("integral", "03/06/2026", "2");
    const auto stock = storedRows("tabela2.db");
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0].at("Produto"), text("Arroz integral tipo "));
    EXPECT_DOUBLE_EQ(asNumber(stock[0].at("Quantidade")), 5);
    // The acquisition file cuts the same name shorter, to 15 characters, so its names cannot be
    // compared directly with those in the stock file.
    EXPECT_EQ(storedRows("tabela4.db").at(0).at("Produto"), text("Arroz integral "));
}

TEST_F(PurchasingTest, ASupplierRegisteredFoundAndBoughtTwice) {
    openForm();
    registerSupplier();

    form->TabbedNotebook1->setPageIndex(1);
    buy("arr", "02/06/2026", "3");
    buy("arr", "05/06/2026", "2");
    ASSERT_TRUE(errors().empty());

    const auto products = storedRows("tabela.db");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_NEAR(asNumber(products[0].at("C.U.")), 8.3, 1e-12);
    const auto acquisitions = storedRows("tabela4.db");
    ASSERT_EQ(acquisitions.size(), 2u);
    const auto stock = storedRows("tabela2.db");
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0].at("Data"), text("05/06/2026"));
    EXPECT_DOUBLE_EQ(asNumber(stock[0].at("Quantidade")), 5);
    // The second purchase of 2 units is worth 20 less ICMS of 3.4, which is 16.6. Added to the
    // first balance of 24.9 it gives 41.5 for 5 units.
    EXPECT_NEAR(asNumber(stock[0].at("Total")), 24.9 + 16.6, 1e-9);
    // The older balance row still shows the 3 units of the first purchase; the second purchase did
    // not overwrite it.
    EXPECT_DOUBLE_EQ(asNumber(stock[1].at("Quantidade")), 3);
}

}  // namespace
