// The stock exit and the sale's save through the real window, reading the files back: the
// balance after the sale, the rows stored, and what a sale stores being whole and stored only by
// its save: one unit of work, a calculation no settling stores half-made, searches that finish.

#include <functional>

#include "app/steps.h"
#include "purchasing/look.h"
#include "sales/sales.h"
#include "sales/sales_fixture.h"

namespace {

using data::DataSetState;

// --- The balance after a sale and the rows stored -----------------------------------------------

TEST_F(SalesTest, TheBalanceAfterASaleStartsFromTheProductsFirstStockRow) {
    // Each case seeds a stock file and names the balance row that a sale of 3 units at cost 5 must
    // add in front of it. With 10 units worth 50 found, the row is 10 - 3 = 7 and 50 - 15 = 35.
    // With no row found, the expected figures are the sale's own 3 units and 15.
    struct Case {
        const char* name;
        const char* product;
        std::vector<std::tuple<const char*, double, double>> stock;  // in the file's order
        double quantity;
        double total;
    };
    const char* longName = "Arroz integral tipo um 5kg";  // the stock file keeps 20 characters
    const Case cases[] = {
        {"the first row", "Arroz", {{"Arroz", 10, 50}, {"Feijão", 1, 1}}, 7, 35},
        {"the first of several, names in other capitals or blanks passed over",
         "Arroz",
         {{"Feijão", 1, 1},
          {"arroz", 2, 2},
          {"Arroz ", 3, 3},
          {"Milho", 4, 4},
          {"Arroz", 10, 50},
          {"Arroz", 99, 999}},
         7,
         35},
        {"no row of the product", "Arroz", {{"Feijão", 1, 1}, {"ARROZ", 2, 2}}, 3, 15},
        {"an empty stock file", "Arroz", {}, 3, 15},
        {"a long name's own rows", longName, {{"Arroz integral tipo ", 10, 50}}, 7, 35},
    };
    // The alias is renewed for each case because the checks below count whole files: exactly one
    // sale, one product and one added stock row.
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        freshAlias();
        // The 4 is the purchase price and the 5 the unit cost. They come back below as the
        // purchase value 4 * 3 = 12 and the sale's total 5 * 3 = 15.
        storeCostedProduct("Casa Norte", testCase.product, 4, 5);
        for (const auto& [product, quantity, total] : testCase.stock)
            storeBalance(product, quantity, total);
        openForm();
        click(form->Label4);
        // The lowercase search still finds the product "Arroz", while the stock rows "arroz" and
        // "ARROZ" are passed over. The product search ignores capitals and the balance search does
        // not.
        sell("arroz", "02/06/2026", "3");
        ASSERT_TRUE(errors().empty());
        ASSERT_TRUE(messages().empty());

        const std::string name = testCase.product;
        const auto stock = storedRows("tabela2.db");
        // A sale adds a balance row and leaves the earlier ones in place, so the file grows by
        // exactly one.
        ASSERT_EQ(stock.size(), testCase.stock.size() + 1);
        // The stock file cuts the long name to its first 20 characters, "Arroz integral tipo ",
        // trailing blank included. The seeded row is written the same way, which is what lets the
        // balance search match it.
        EXPECT_EQ(stock.front(), (StoredRow{{"Data", text("02/06/2026")},
                                            {"Produto", engine::Value{name.substr(0, 20)}},
                                            {"Quantidade", number(testCase.quantity)},
                                            {"C.U.", number(5)},
                                            {"Total", number(testCase.total)}}))
            << "new balance rows come first";

        const auto sales = storedRows("tabela3.db");
        ASSERT_EQ(sales.size(), 1u);
        const StoredRow& sale = sales[0];
        EXPECT_EQ(sale.at("Data"), text("02/06/2026"));
        // The sales file keeps only 15 characters of the name, five fewer than the stock file, so
        // the two files hold different texts for the same long product.
        EXPECT_EQ(sale.at("Produto"), engine::Value{name.substr(0, 15)});
        EXPECT_EQ(sale.at("Quantidade"), number(3));
        EXPECT_EQ(sale.at("C.U."), number(5));
        EXPECT_EQ(sale.at("Total"), number(15));
        // The price divides the unit cost by the share left after taxes and margin. The result is
        // not a round number, so it is compared with a tolerance, while the revenue must be
        // exactly three times the stored price.
        const double price = asNumber(sale.at("PV"));
        const double revenue = asNumber(sale.at("Receita"));
        EXPECT_NEAR(price, 5 / kDivisor, 1e-12);
        EXPECT_EQ(revenue, 3 * price);
        EXPECT_NEAR(asNumber(sale.at("PIS")), revenue * 0.0065, 1e-12);
        EXPECT_NEAR(asNumber(sale.at("COFINS")), revenue * 0.03, 1e-12);
        EXPECT_NEAR(asNumber(sale.at("ICMS")), revenue * 0.17, 1e-12);
        // The total rate is the sum of the three above it: 0.0065 + 0.03 + 0.17 = 0.2065.
        EXPECT_NEAR(asNumber(sale.at("Impostos")), revenue * 0.2065, 1e-12);
        // The profit takes off the taxes and then 12, the purchase value of 3 units at 4. The unit
        // cost of 5 plays no part in it.
        EXPECT_NEAR(asNumber(sale.at("Lucro")), revenue * (1 - 0.2065) - 12, 1e-12);

        const auto products = storedRows("tabela.db");
        ASSERT_EQ(products.size(), 1u);
        // The "ICMS" column of the product file holds the purchase value of the quantity sold, not
        // a tax. The column of the same name in the sales file is the tax.
        EXPECT_EQ(products[0].at("ICMS"), number(12)) << "the purchase value of the quantity";
        EXPECT_EQ(products[0].at("C.U."), number(5));
        // This file receives acquisitions, so a sale must leave it empty.
        EXPECT_TRUE(storedRows("tabela4.db").empty());
    }
}

// Fixture for the sale's steps: choose a product, type the date and quantity, form the price,
// figure the revenue, figure the taxes, save. Its checks have the seeded figures built in (10
// Arroz worth 50, purchase price 4, unit cost 5), so changing what begin() stores means changing
// them too.
class SaleSave : public SalesTest {
protected:
    void SetUp() override {
        SalesTest::SetUp();
        begin();
    }
    // Two products, a balance row of each (Arroz's second) and the sales-price screen shown.
    void begin() {
        // Arroz is bought at 4 and costs 5 per unit, and most expected numbers in these tests
        // derive from that pair.
        storeCostedProduct("Casa Norte", "Arroz", 4, 5);
        storeCostedProduct("Casa Sul", "Feijão", 2, 3);
        // Feijão's row goes in first so that the balance search starts on another product's row
        // and has to step past it. The failed-tick test depends on this order, since it deletes
        // that very row.
        storeBalance("Feijão", 1, 1);
        storeBalance("Arroz", 10, 50);
        // The files are filled before the window opens, so the form finds the rows already there.
        openForm();
        click(form->Label4);
    }
    // For tests that loop over cases. Without a new alias, the rows one case stored would break
    // the row counts of the next.
    void startAgain() {
        freshAlias();
        begin();
    }
    // A sale of 3 Arroz typed, priced, its revenue and taxes figured.
    void figure(const QString& search = "arroz") {
        // The order matters: the price step needs the product and the typed quantity, the revenue
        // needs the price, and the taxes need the revenue. Nothing is saved here.
        chooseProduct(search);
        typeSale("02/06/2026", "3");
        price();
        click(form->BitBtn7);
        taxes();
    }
    // The price, the revenue and the taxes of the sale as typed, and the save.
    void figureAgainAndSave() {
        price();
        click(form->BitBtn7);
        taxes();
        // Boxes raised by the three steps are dropped, so whatever messages() and errors() hold
        // afterwards comes from the save alone.
        dialogs().clear();
        save();
    }
    // The sale of 3 Arroz stored once, with its balance row first.
    void expectStoredOnce() {
        const auto stock = storedRows("tabela2.db");
        // Two rows come from begin() and one from the sale. A second copy of the balance row would
        // make it four.
        ASSERT_EQ(stock.size(), 3u);
        EXPECT_EQ(stock[0].at("Produto"), text("Arroz"));
        // 10 - 3 = 7 units, and 50 - 3 * 5 = 35 for the total below.
        EXPECT_EQ(stock[0].at("Quantidade"), number(7));
        EXPECT_EQ(stock[0].at("Total"), number(35));
        const auto sales = storedRows("tabela3.db");
        ASSERT_EQ(sales.size(), 1u);
        EXPECT_EQ(sales[0].at("Produto"), text("Arroz"));
        EXPECT_NEAR(asNumber(sales[0].at("PV")), 5 / kDivisor, 1e-12);
        // The save also writes the product file: 3 units at the purchase price of 4.
        EXPECT_EQ(storedProduct("Arroz").at("ICMS"), number(12));
    }
    // Nothing of the sale is in the files; the product's "ICMS" is `purchaseValue`.
    void expectNothingStored(const engine::Value& purchaseValue = kEmpty) {
        // The two rows are those of begin(), so any balance row added by the sale shows up here.
        // The product's figure is checked too, because the tax step changes it in the form well
        // before a save.
        EXPECT_EQ(storedRows("tabela2.db").size(), 2u);
        EXPECT_TRUE(storedRows("tabela3.db").empty());
        EXPECT_EQ(storedProduct("Arroz").at("ICMS"), purchaseValue);
    }
    // The one sale stored, with the balance row stored first: the balance moved by the quantity and
    // cost the sale stores, the revenue of that quantity, the product's purchase value of it, and
    // the profit from those.
    void expectSaleAgreesWithItself() {
        // The relations are checked instead of fixed numbers, so one check serves sales of
        // different quantities and costs. A sale of 4 at cost 5 must leave 10 - 4 = 6 units worth
        // 50 - 20 = 30 and a purchase value of 4 * 4 = 16.
        const auto stock = storedRows("tabela2.db");
        const auto sales = storedRows("tabela3.db");
        const StoredRow product = storedProduct("Arroz");
        ASSERT_EQ(sales.size(), 1u);
        ASSERT_EQ(stock.size(), 3u);
        const StoredRow& sale = sales[0];
        const double quantity = asNumber(sale.at("Quantidade"));
        EXPECT_EQ(stock[0].at("Produto"), text("Arroz"));
        EXPECT_EQ(asNumber(stock[0].at("Quantidade")), 10 - quantity);
        EXPECT_EQ(asNumber(stock[0].at("Total")), 50 - asNumber(sale.at("Total")));
        // The balance row must carry the same unit cost as the sale. A row prepared before the
        // cost was changed would differ here.
        EXPECT_EQ(stock[0].at("C.U."), sale.at("C.U."));
        EXPECT_EQ(asNumber(sale.at("Total")), quantity * asNumber(sale.at("C.U.")));
        EXPECT_EQ(asNumber(sale.at("Receita")), quantity * asNumber(sale.at("PV")));
        EXPECT_EQ(asNumber(product.at("ICMS")), 4 * quantity)
            << "the purchase value of the quantity";
        // These sums are rebuilt from separately stored parts, so rounding may differ in the last
        // digits and a tolerance is needed. The checks above compare exactly.
        EXPECT_NEAR(
            asNumber(sale.at("Impostos")),
            asNumber(sale.at("PIS")) + asNumber(sale.at("COFINS")) + asNumber(sale.at("ICMS")),
            1e-9);
        EXPECT_NEAR(asNumber(sale.at("Lucro")),
                    asNumber(sale.at("Receita")) - asNumber(sale.at("Impostos")) -
                        asNumber(product.at("ICMS")),
                    1e-9);
    }
    // The boxes are listed in the order the steps fill them: price, revenue, then the tax step's
    // five. Tests that count how many figures are left rely on it, so 1 means the price alone and
    // 2 the price and the revenue.
    std::vector<std::string> computedBoxes() const {
        std::vector<std::string> texts;
        for (ui::DBEdit* box : {form->DBEdit22, form->DBEdit24, form->DBEdit21, form->DBEdit39,
                                form->DBEdit40, form->DBEdit41, form->DBEdit38})
            texts.push_back(box->Text());
        return texts;
    }
    // Date first, then quantity, the same order as kTyped.
    std::vector<std::string> typedBoxes() const {
        return {form->DBEdit25->Text(), form->DBEdit16->Text()};
    }
    // What figure() types. A test compares typedBoxes() with it to show that the clerk's own
    // entries survived.
    const std::vector<std::string> kTyped{"02/06/2026", "3"};
    // The box shows or hides its figure through its text colour: navy when shown, light grey when
    // hidden.
    QColor purchaseValueColor() const { return form->DBEdit44->palette().color(QPalette::Text); }
};

// The balance row took its date during the calculation, while the sale's row takes it from the box
// at the save. A new date changes no figure, so it drops no step and the save goes through with
// two different dates.
TEST_F(SaleSave, ADateTypedLastReachesTheSaleButNotItsStockRow) {
    figure();
    // Retyped as the last action: the save picture takes no focus.
    retype(form->DBEdit25, "09/09/2026");
    save();
    EXPECT_EQ(storedRows("tabela3.db").at(0).at("Data"), text("09/09/2026"));
    EXPECT_EQ(storedRows("tabela2.db").at(0).at("Data"), text("02/06/2026"));
}

TEST_F(SaleSave, TheSaveLeavesTheNextSaleReady) {
    figure();
    // A new margin invalidates the price already formed, so the three steps are run again before
    // the save.
    typeRate(form->BitBtn12, form->Edit5, "20");
    price();
    click(form->BitBtn7);
    taxes();
    EXPECT_EQ(purchaseValueColor(), ui::toQColor(ui::colors::clNavy));
    save();
    ASSERT_TRUE(errors().empty());
    // A blank sale row is already open for typing. It must count as unmodified, or it would look
    // like a pending sale.
    EXPECT_EQ(form->Table3.state(), DataSetState::Insert);
    EXPECT_FALSE(form->Table3.modified());
    EXPECT_EQ(typedBoxes(), std::vector<std::string>(2, ""));
    EXPECT_EQ(computedBoxes(), std::vector<std::string>(7, ""));
    EXPECT_EQ(form->Table2.state(), DataSetState::Insert);
    EXPECT_EQ(form->Table4.state(), DataSetState::Browse) << "the next price step begins it";
    EXPECT_EQ(form->Edit7->Text(), "");
    EXPECT_TRUE(form->Table1.isEmpty()) << "the filter lets nothing through an empty search";
    EXPECT_EQ(purchaseValueColor(), ui::toQColor(purchasing::kLightGrey)) << "hidden again";
    EXPECT_EQ(form->Edit5->Text(), "20") << "the rates stay";
    EXPECT_FALSE(form->Timer6.Enabled());
    advance(100);
    EXPECT_TRUE(form->Panel9->isVisible()) << "the progress box runs";
    // The divisor is 1 minus the tax rates and the typed margin: 0.65 + 3 + 17 + 20 = 40.65 per
    // cent, which gives 5 / 0.5935, about 8.42.
    EXPECT_NEAR(asNumber(storedRows("tabela3.db").at(0).at("PV")), 5 / (1 - 40.65 / 100), 1e-12);
}

TEST_F(SaleSave, TheSaveNeedsItsBoxesAStoredProductAndAPrice) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string message;
    };
    // Each case lacks one thing the save asks for and names the single message expected. The date
    // and quantity are emptied after a full calculation, so figures that were once complete do not
    // let the save through.
    const Case cases[] = {
        {"no quantity",
         [&] {
             figure();
             retype(form->DBEdit16, "");
         },
         steps::kFillRequired},
        {"no date",
         [&] {
             figure();
             retype(form->DBEdit25, "");
         },
         steps::kFillRequired},
        {"no price step",
         [&] {
             chooseProduct("arroz");
             typeSale("02/06/2026", "3");
         },
         sales::kCalculatePrice},
        {"a search text that matches nothing",
         [&] {
             // typeInto() adds to the text already there, giving "arrozx", while retype() replaces
             // it.
             figure();
             typeInto(form->Edit7, "x");
         },
         steps::kSelectProduct},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startAgain();
        testCase.prepare();
        dialogs().clear();
        // The picture is clicked directly and Timer6 is looked at before any time passes: a
        // refused save must not start it. Time then advances to show that nothing is stored late
        // either.
        click(form->Image38);
        EXPECT_EQ(messages(), std::vector<std::string>{testCase.message});
        EXPECT_FALSE(form->Timer6.Enabled());
        advance(100);
        expectNothingStored();
        EXPECT_FALSE(form->Panel9->isVisible());
    }
}

// After a save the stock table stands on stored rows until the next price step opens a new one. A
// step that wrote its figures without that check would overwrite the balance just stored.
TEST_F(SaleSave, ASecondSaveWithoutAPriceStepWritesOverNoStoredStockRow) {
    figure();
    save();
    const auto stockAfterFirst = storedRows("tabela2.db");
    // The first save emptied the search box, so this text alone is the search and finds Feijão.
    typeInto(form->Edit7, "feij");
    typeSale("03/06/2026", "1");
    click(form->BitBtn7);
    save();
    // The first message is from the revenue step, which has no price to work on, and the second
    // from the save.
    EXPECT_EQ(messages(), (std::vector<std::string>{steps::kFillRequired, sales::kCalculatePrice}));
    // The whole file is compared, so a changed figure in an old row is caught as well as an added
    // row.
    EXPECT_EQ(storedRows("tabela2.db"), stockAfterFirst);
    EXPECT_EQ(storedRows("tabela3.db").size(), 1u);
}

// The acquisition and the sale can both be pending in the same window. Saving the sale must store
// its own rows only and leave the other screen's typed boxes as they were.
TEST_F(SaleSave, ATypedAcquisitionIsLeftPendingBySalesSave) {
    // An acquisition typed, not calculated.
    showAcquisitionTab();
    searchProduct("arroz");
    typeInvoice("01/06/2026", "77", "5");
    click(form->Label4);
    figure();
    save();
    expectStoredOnce();
    EXPECT_TRUE(storedRows("tabela4.db").empty()) << "never stored half-made";
    showAcquisitionTab();
    EXPECT_EQ(form->DBEdit8->Text(), "01/06/2026");
    EXPECT_EQ(form->DBEdit9->Text(), "77");
}

// --- One unit of work -------------------------------------------------------------------------

TEST_F(SaleSave, ARefusalMidSaveStoresNothingAndSavingAgainStoresEverythingOnce) {
    // Each case makes one of the save's three files refuse its write, then checks that none of the
    // three was changed and that saving again succeeds.
    struct Case {
        const char* name;
        const char* fileName;
        const char* meanwhile;  // another program's statement after the taxes
        const char* cure;       // and the one that removes the cause
        const char* message;    // the error box's text begins so
        // What the product's "ICMS" holds after the refusal: empty as at the start, or the 1 that
        // the other program put there. The sale's own 12 must not be in the file.
        engine::Value purchaseValueLeft;
    };
    // The refusals fall on the first write, on the last, and on the product row. The last write is
    // the hardest case, since the stock row and the product's figure are already written by then
    // and must be undone.
    const Case cases[] = {
        {"the stock file refuses the new row, stored first", "tabela2.db",
         "CREATE TRIGGER refuse BEFORE INSERT ON tabela2 BEGIN SELECT RAISE(ABORT, 'saldo "
         "recusado'); END",
         "DROP TRIGGER refuse", "Erro ao acessar ", kEmpty},
        {"the sales file refuses the sale, stored last", "tabela3.db",
         "CREATE TRIGGER refuse BEFORE INSERT ON tabela3 BEGIN SELECT RAISE(ABORT, 'venda "
         "recusada'); END",
         "DROP TRIGGER refuse", "Erro ao acessar ", kEmpty},
        {"another program changed the product's figure", "tabela.db",
         "UPDATE tabela SET \"ICMS\" = 1 WHERE \"Produtos\" = 'Arroz'", nullptr,
         "Registro alterado por outro usuário em tabela.db: campo \"ICMS\".", number(1)},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startAgain();
        figure();
        // The interference comes after the taxes, so the calculation itself runs undisturbed and
        // only the save meets it.
        otherProgram(testCase.fileName, testCase.meanwhile);
        const std::vector<std::string> figured = computedBoxes();
        save();
        ASSERT_EQ(errors().size(), 1u);
        // rfind with position 0 finds the text only at the very start, so this is a prefix test.
        // The rest of the message may vary.
        EXPECT_EQ(errors()[0].rfind(testCase.message, 0), 0u) << errors()[0];
        // The cure goes first: a file holding another program's trigger is refused at opening.
        if (testCase.cure) otherProgram(testCase.fileName, testCase.cure);
        expectNothingStored(testCase.purchaseValueLeft);
        // The clerk loses nothing: the boxes, the stock row and the product's figure are pending.
        EXPECT_EQ(computedBoxes(), figured);
        EXPECT_EQ(typedBoxes(), kTyped);
        EXPECT_EQ(form->Table4.state(), DataSetState::Insert);
        // The pending figures are still those of the calculation: 10 - 3 = 7 units and 3 * 4 = 12
        // of purchase value.
        EXPECT_EQ(form->Table4Quantidade.AsFloat(), 7);
        EXPECT_EQ(form->Table1ICMS.AsFloat(), 12);
        EXPECT_EQ(purchaseValueColor(), ui::toQColor(ui::colors::clNavy)) << "still shown";
        // Time passes to show that the failed save is not tried again by itself, which would raise
        // a second error box.
        advance(200);
        EXPECT_EQ(errors().size(), 1u) << "reported once";
        EXPECT_FALSE(form->Panel9->isVisible()) << "no progress for a save that was refused";

        dialogs().clear();
        // Saving again needs no step repeated. In the third case nothing is cured, yet this save
        // succeeds and its 12 replaces the other program's 1.
        save();
        EXPECT_TRUE(errors().empty());
        expectStoredOnce();
    }
}

// --- Rows a price step prepares are stored only by their save ------------------------------------

TEST_F(SaleSave, AScreenSwitchKeepsThePendingSaleAsTheClerkLeftIt) {
    // Switching screens must neither store the pending sale nor empty it, and the save afterwards
    // works on the same figures without any step being run again.
    figure();
    const std::vector<std::string> figured = computedBoxes();
    click(form->Label3);  // "Estoques"
    click(form->Label2);  // "Relatórios"
    click(form->Label4);  // "Preço de Vendas"
    expectNothingStored();
    EXPECT_EQ(form->Edit7->Text(), "arroz");
    EXPECT_EQ(form->DBEdit15->Text(), "Arroz");
    EXPECT_EQ(typedBoxes(), kTyped);
    EXPECT_EQ(computedBoxes(), figured);
    save();
    expectStoredOnce();

    // Typed boxes alone are kept the same way.
    typeInto(form->DBEdit25, "09/09/2026");
    click(form->DBEdit16);  // leaving the box writes the date
    click(form->Label3);
    click(form->Label4);
    EXPECT_EQ(form->DBEdit25->Text(), "09/09/2026");
    EXPECT_EQ(storedRows("tabela3.db").size(), 1u);
}

TEST_F(SaleSave, MovingTheProductViewOffTheProductDropsTheCalculation) {
    struct Case {
        const char* name;
        std::function<void()> move;
        // Whether the calculation survives the move. What counts is whether the view still stands
        // on the product that was priced.
        bool kept;
        std::string saveMessage;  // when dropped
    };
    // The expected message depends on where the view ends up. On another product the save asks for
    // a price, and with no product under it, it asks for one to be selected.
    const Case cases[] = {
        {"the browse buttons to another product",
         [&] { click(form->DBNavigator8->button(ui::DBNavigator::Next)); }, false,
         sales::kCalculatePrice},
        {"a search text no product matches", [&] { typeInto(form->Edit7, "x"); }, false,
         steps::kSelectProduct},
        {"the registration screen's new row",
         [&] {
             // Opening the registration screen begins a new product row, so coming back no longer
             // finds the view on Arroz.
             click(form->Label1);
             click(form->Label4);
         },
         false, steps::kSelectProduct},
        {"a search text the product still matches", [&] { typeInto(form->Edit7, "z"); }, true, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startAgain();
        figure("o");  // "Arroz" and "Feijão" pass; "Arroz" comes first
        testCase.move();
        // Time is given to any timer still running, so a late tick that wrote into the emptied
        // rows would show in the checks below.
        advance(20);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(typedBoxes(), kTyped);
        expectNothingStored();  // not even the product's new figure
        EXPECT_TRUE(storedRows("tabela4.db").empty());
        if (testCase.kept) {
            save();
            expectStoredOnce();
            continue;
        }
        EXPECT_EQ(computedBoxes(), std::vector<std::string>(7, ""));
        EXPECT_TRUE(form->Table4Quantidade.isNull()) << "the stock row is emptied";
        // Both stock searches must be stopped, or a later tick would put a balance back into the
        // dropped row.
        EXPECT_FALSE(form->Timer16.Enabled() || form->Timer17.Enabled());
        save();
        EXPECT_EQ(messages(), std::vector<std::string>{testCase.saveMessage});
        expectNothingStored();
    }
}

TEST_F(SaleSave, APriceStepPressedAgainKeepsOneStockRowAndStoresTheLastFigures) {
    figure();
    // Two units in place of three: the balance must be 10 - 2 = 8 and 50 - 10 = 40, and the
    // purchase value 4 * 2 = 8. Starting from the earlier pending row of 7 would give 5.
    retype(form->DBEdit16, "2");
    price();
    click(form->BitBtn7);
    taxes();
    save();
    const auto stock = storedRows("tabela2.db");
    ASSERT_EQ(stock.size(), 3u) << "one new balance row";
    EXPECT_EQ(stock[0].at("Quantidade"), number(8));
    EXPECT_EQ(stock[0].at("Total"), number(40));
    EXPECT_EQ(storedRows("tabela3.db").at(0).at("Quantidade"), number(2));
    EXPECT_EQ(storedProduct("Arroz").at("ICMS"), number(8));
}

// The acquisition and the sale prepare their balance row in the same stock table, so only one
// calculation can be pending at a time. The flow prepared last wins, and the other has to be
// calculated again.
TEST_F(SaleSave, PreparingOneFlowDropsTheOtherFlowsPendingCalculation) {
    // An acquisition calculated and left for the sales-price screen.
    showAcquisitionTab();
    searchProduct("arroz");
    typeInvoice("01/06/2026", "77", "5");
    click(form->BitBtn13);
    // This lets the acquisition's searches finish, so what the sale drops is a complete
    // calculation.
    advance(20);
    click(form->Label4);
    figure();
    // The acquisition's calculation is gone: its boxes are empty, and its stock row never
    // reaches the file, neither settled nor saved.
    showAcquisitionTab();
    EXPECT_EQ(form->DBEdit10->Text(), "");
    EXPECT_EQ(form->DBEdit30->Text(), "");
    // The acquisition's own save is refused because its calculated boxes are empty, even though
    // the typed ones are still filled.
    click(form->Image40);
    advance(20);
    EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired});
    expectNothingStored();
    EXPECT_TRUE(storedRows("tabela4.db").empty());

    // Calculated again (the registration screen's new row dropped the sale meanwhile), the
    // acquisition is stored with its own balance row alone.
    click(form->BitBtn13);
    advance(20);
    click(form->Image40);
    advance(20);
    EXPECT_EQ(storedRows("tabela4.db").size(), 1u);
    const auto stock = storedRows("tabela2.db");
    // Two seeded rows and one new one. The dropped sale's row of 7 units must not be among them.
    ASSERT_EQ(stock.size(), 3u);
    // An acquisition adds to the balance: 10 + 5 = 15.
    EXPECT_EQ(stock[0].at("Quantidade"), number(15));
    EXPECT_TRUE(storedRows("tabela3.db").empty());
}

// --- What a sale stores agrees with itself ----------------------------------------------------

TEST_F(SaleSave, AFigureChangedAfterAStepDropsThatStepAndTheLaterOnes) {
    struct Case {
        const char* name;
        std::function<void()> change;  // after the price, the revenue and the taxes
        std::string message;           // the save's
        // Counted along the order of computedBoxes(): 0 leaves nothing, 1 the price, 2 the price
        // and the revenue.
        std::size_t computedLeft;      // the computed boxes that still show a figure
        std::function<void()> redo;    // the steps that the save asks for again
    };
    // Leaving a box writes its text into the record. The case without this checks that a quantity
    // still being edited at the save is caught too.
    const auto leaveTheBox = [&] { click(form->DBEdit25); };
    const auto figureAgain = [&] {
        price();
        click(form->BitBtn7);
        taxes();
    };
    const auto revenueAndTaxes = [&] {
        click(form->BitBtn7);
        taxes();
    };
    const Case cases[] = {
        {"the quantity, typed and left",
         [&] {
             retype(form->DBEdit16, "4");
             leaveTheBox();
         },
         sales::kCalculatePrice, 0, figureAgain},
        {"the quantity typed as the last action", [&] { retype(form->DBEdit16, "4"); },
         sales::kCalculatePrice, 0, figureAgain},
        {"the unit cost",
         [&] {
             // The unit cost feeds the price, the sale's total and the balance. At 6 the redone
             // sale must leave 50 - 18 = 32.
             retype(form->DBEdit17, "6");
             leaveTheBox();
         },
         sales::kCalculatePrice, 0, figureAgain},
        {"the margin", [&] { typeRate(form->BitBtn12, form->Edit5, "20"); }, sales::kCalculatePrice,
         0, figureAgain},
        {"a tax rate", [&] { typeRate(form->BitBtn9, form->Edit3, "1"); }, sales::kCalculatePrice,
         0, figureAgain},
        {"the price formed again for another quantity",
         [&] {
             // The price is current again, but the revenue was figured for 3 units and is dropped
             // together with the taxes. The save therefore asks for the revenue and not for the
             // price.
             retype(form->DBEdit16, "4");
             price();
         },
         sales::kNeedRevenue, 1, revenueAndTaxes},
        {"the revenue figured again for another price",
         [&] {
             // Here the price and revenue are both current and only the taxes are out of date, so
             // two boxes keep their figures.
             retype(form->DBEdit16, "4");
             price();
             click(form->BitBtn7);
         },
         steps::kFillRequired, 2, [&] { taxes(); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startAgain();
        figure();
        testCase.change();
        dialogs().clear();
        save();
        EXPECT_EQ(messages(), std::vector<std::string>{testCase.message});
        expectNothingStored();
        // What the dropped steps wrote is emptied; the steps before them keep theirs.
        const std::vector<std::string> boxes = computedBoxes();
        // A box must be empty exactly from computedLeft onwards. This fails both for a stale
        // figure left behind and for a valid one wiped.
        for (std::size_t box = 0; box < boxes.size(); ++box)
            EXPECT_EQ(boxes[box].empty(), box >= testCase.computedLeft) << "box " << box;

        testCase.redo();
        dialogs().clear();
        save();
        EXPECT_TRUE(messages().empty());
        EXPECT_TRUE(errors().empty());
        expectSaleAgreesWithItself();
    }
}

TEST_F(SaleSave, APriceStepThatFailsLeavesTheSaleUnpricedAndTheNextSaleRight) {
    chooseProduct("arroz");
    // 1E308 units at a cost of 5 pass the largest double, about 1.8E308, so the price step fails
    // while it is calculating.
    typeSale("02/06/2026", "1E308");
    price();
    EXPECT_EQ(errors(), std::vector<std::string>{"Floating point overflow."});
    // The later steps are pressed although the price failed. They must not build on whatever it
    // left behind.
    click(form->BitBtn7);
    taxes();
    dialogs().clear();
    save();
    EXPECT_EQ(messages(), std::vector<std::string>{sales::kCalculatePrice});
    expectNothingStored();

    // The next sale of one unit starts from the product's balance.
    retype(form->DBEdit16, "1");
    figureAgainAndSave();
    const auto stock = storedRows("tabela2.db");
    ASSERT_EQ(stock.size(), 3u);
    EXPECT_EQ(stock[0].at("Quantidade"), number(9));
    EXPECT_EQ(stock[0].at("Total"), number(45));
}

TEST_F(SaleSave, AReReadOfTheSameProductKeepsWhatTheTaxStepWroteIntoIt) {
    // The search is left one letter short so that another can be typed without leaving the
    // product.
    figure("arro");
    ASSERT_EQ(form->DBEdit44->Text(), "R$ 12,00");
    // One more letter that still lets the product through: the product view reads it again.
    typeInto(form->Edit7, "z");
    ASSERT_EQ(form->Edit7->Text(), "arroz");
    EXPECT_EQ(form->DBEdit44->Text(), "R$ 12,00") << "the purchase value the profit is figured on";
    // The price formed again from the same figures comes out the same, so the revenue and taxes
    // stay valid and the save follows at once.
    price();
    save();
    EXPECT_TRUE(messages().empty());
    expectSaleAgreesWithItself();
}

TEST_F(SaleSave, AnEmptiedUnitCostStoresNothingAndEachStepAsksForItsFigures) {
    // The box is tried both ways because an emptied cost reaches the record when the box is left,
    // and otherwise only when the save takes it up.
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left ? "the box emptied and left" : "the box emptied as the last action");
        startAgain();
        figure();
        retype(form->DBEdit17, "");
        if (left) click(form->DBEdit25);
        dialogs().clear();
        save();
        EXPECT_EQ(messages(), std::vector<std::string>{sales::kCalculatePrice});
        expectNothingStored();
        EXPECT_EQ(storedProduct("Arroz").at("C.U."), number(5)) << "the unit cost stays stored";
        EXPECT_EQ(computedBoxes(), std::vector<std::string>(7, ""));

        // Each calculation button asks for what it needs.
        dialogs().clear();
        // With the cost empty, the three buttons answer in this order: the price and the revenue
        // ask for the boxes to be filled, and the taxes ask for the revenue.
        price();
        click(form->BitBtn7);
        taxes();
        EXPECT_EQ(messages(), (std::vector<std::string>{steps::kFillRequired, steps::kFillRequired,
                                                        sales::kNeedRevenue}));
        save();
        // The messages pile up from the three steps, so only the last one belongs to this save.
        EXPECT_EQ(messages().back(), sales::kCalculatePrice);
        expectNothingStored();
    }
}

TEST_F(SaleSave, ASaleOfNoUnitsOrFewerIsRefused) {
    // Zero, a whole negative and a fraction below zero, the last written with the decimal comma
    // the boxes take. A negative quantity would raise the balance instead of lowering it.
    for (const char* quantity : {"0", "-3", "-0,5"}) {
        SCOPED_TRACE(quantity);
        startAgain();
        chooseProduct("arroz");
        typeSale("02/06/2026", quantity);
        figureAgainAndSave();
        EXPECT_EQ(messages(), std::vector<std::string>{sales::kQuantityAboveZero});
        EXPECT_TRUE(errors().empty());
        expectNothingStored();
    }
}

// --- A failed stock-search tick is not a finished search ----------------------------------------

TEST_F(SaleSave, AFailedSearchTickIsRunAgainByTheSaveOrNothingIsStored) {
    for (const bool failsAgain : {false, true}) {
        SCOPED_TRACE(failsAgain ? "the search fails again" : "the search runs to its end");
        startAgain();
        chooseProduct("arroz");
        typeSale("02/06/2026", "3");
        // The button is clicked without letting time pass, so the search still stands on Feijão's
        // row, the first in the file, when that row is deleted.
        click(form->BitBtn6);
        // Another program removes the stock row the value search stands on before its tick.
        otherProgram("tabela2.db", "DELETE FROM tabela2 WHERE \"Produto\" = 'Feijão'");
        advance(20);
        EXPECT_EQ(errors(),
                  std::vector<std::string>{"Registro removido por outro usuário em tabela2.DB."});
        // The failed search stops its timer. Left running, it would report the same error at each
        // tick.
        EXPECT_FALSE(form->Timer16.Enabled());
        advance(100);
        EXPECT_EQ(errors().size(), 1u) << "reported once";
        click(form->BitBtn7);
        taxes();
        // With every stock row gone, the search that the save runs again fails too.
        if (failsAgain) otherProgram("tabela2.db", "DELETE FROM tabela2");
        dialogs().clear();
        save();
        if (failsAgain) {
            ASSERT_EQ(errors().size(), 1u);
            EXPECT_EQ(errors()[0].rfind("O saldo do estoque não pôde ser calculado; nada foi "
                                        "gravado. Registro removido por outro usuário",
                                        0),
                      0u)
                << errors()[0];
            // The file is empty because the other program deleted its rows, and the save must not
            // have added one of its own.
            EXPECT_TRUE(storedRows("tabela2.db").empty());
            EXPECT_TRUE(storedRows("tabela3.db").empty());
            continue;
        }
        EXPECT_TRUE(errors().empty());
        const auto stock = storedRows("tabela2.db");
        // Arroz's seeded row and the new one. Feijão's row was deleted by the other program.
        ASSERT_EQ(stock.size(), 2u);
        EXPECT_EQ(stock[0].at("Quantidade"), number(7));
        EXPECT_EQ(stock[0].at("Total"), number(35)) << "never a partial balance";
        EXPECT_EQ(storedRows("tabela3.db").size(), 1u);
    }
}

TEST_F(SalesTest, ASaveCompletesASearchStillRunning) {
    storeCostedProduct("Casa Norte", "Arroz", 4, 5);
    // Fifty rows of another product stand before Arroz's, so a save that did not finish the search
    // would store a balance without the 10 units.
    for (int row = 0; row < 50; ++row) storeBalance("Feijão", 1, 1);
    storeBalance("Arroz", 10, 50);
    openForm();
    click(form->Label4);
    chooseProduct("arroz");
    typeSale("02/06/2026", "3");
    click(form->BitBtn6);
    // The revenue, the taxes and the save run before any search tick.
    form->BitBtn7Click();
    form->BitBtn8Click();
    form->Timer13Timer();
    form->Image38Click();
    form->Timer6Timer();
    EXPECT_FALSE(form->Timer16.Enabled() || form->Timer17.Enabled());
    // 7 and 35 can only come from Arroz's row, the last in the file, so the save must have run the
    // search to its end.
    const StoredRow balance = storedRows("tabela2.db").front();
    EXPECT_EQ(balance.at("Quantidade"), number(7));
    EXPECT_EQ(balance.at("Total"), number(35));
    // Nothing more is written into the stored stock row.
    advance(50);
    EXPECT_EQ(form->Table4.state(), DataSetState::Browse);
    EXPECT_EQ(storedRows("tabela2.db").front(), balance);
}

// --- Through the whole program ------------------------------------------------------------------

TEST_F(SalesTest, AProductRegisteredBoughtPricedAndSold) {
    // The whole chain runs on what the program itself stored, with no seeded rows, so each figure
    // below depends on the screens passing their results on through the files.
    openForm();
    registerSupplier();
    // Bought: 10 units at a net unit cost of 8,30.
    form->TabbedNotebook1->setPageIndex(1);
    buy("arr", "02/06/2026", "10");
    // Sold: 3 units.
    click(form->Label4);
    sell("arr", "05/06/2026", "3");
    ASSERT_TRUE(errors().empty());
    ASSERT_TRUE(messages().empty());

    const auto products = storedRows("tabela.db");
    ASSERT_EQ(products.size(), 1u);
    // The unit cost is read back and reused below because 8.3 has no exact binary form. The later
    // files must repeat the same stored double.
    const double unitCost = asNumber(products[0].at("C.U."));
    EXPECT_NEAR(unitCost, 8.3, 1e-12);
    EXPECT_EQ(products[0].at("ICMS"), number(30)) << "the purchase value of 3 at 10";
    EXPECT_EQ(products[0].at("Valor"), number(10));
    EXPECT_EQ(storedRows("tabela4.db").size(), 1u);

    const auto stock = storedRows("tabela2.db");
    // The newest row comes first, so stock[1] is the balance after the purchase and stock[0] the
    // one after the sale.
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[1].at("Quantidade"), number(10));
    EXPECT_NEAR(asNumber(stock[1].at("Total")), 83, 1e-12);
    EXPECT_EQ(stock[0].at("Data"), text("05/06/2026"));
    EXPECT_EQ(stock[0].at("Produto"), text("Arroz"));
    EXPECT_EQ(stock[0].at("Quantidade"), number(7));
    EXPECT_EQ(stock[0].at("C.U."), number(unitCost));
    // 3 units at 8.3 take 24.9 from the 83 bought, leaving 58.1.
    EXPECT_NEAR(asNumber(stock[0].at("Total")), 83 - 24.9, 1e-12);

    const auto sales = storedRows("tabela3.db");
    ASSERT_EQ(sales.size(), 1u);
    const StoredRow& sale = sales[0];
    const double price = asNumber(sale.at("PV"));
    const double revenue = asNumber(sale.at("Receita"));
    EXPECT_NEAR(price, unitCost / kDivisor, 1e-12);
    EXPECT_EQ(revenue, 3 * price);
    // Comparing the whole row also proves that it has no other columns. The five tax and profit
    // fields are compared with themselves here, so this only shows that they exist. The "ICMS" and
    // "Lucro" amounts are checked after it.
    EXPECT_EQ(sale, (StoredRow{{"Data", text("05/06/2026")},
                               {"Produto", text("Arroz")},
                               {"Quantidade", number(3)},
                               {"C.U.", number(unitCost)},
                               {"Total", number(3 * unitCost)},
                               {"PV", number(price)},
                               {"Receita", number(revenue)},
                               {"PIS", sale.at("PIS")},
                               {"COFINS", sale.at("COFINS")},
                               {"ICMS", sale.at("ICMS")},
                               {"Impostos", sale.at("Impostos")},
                               {"Lucro", sale.at("Lucro")}}));
    EXPECT_NEAR(asNumber(sale.at("ICMS")), revenue * 0.17, 1e-12);
    // The 30 taken off is the purchase value of 3 units at 10, not their net cost of 24.9.
    EXPECT_NEAR(asNumber(sale.at("Lucro")), revenue * (1 - 0.2065) - 30, 1e-12);
}

}  // namespace
