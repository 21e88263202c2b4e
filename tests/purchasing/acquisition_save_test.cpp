// What an acquisition stores is whole, and only its save stores it: the three rows as one unit of
// work, a calculation that no settling stores half-made, and stock searches that a failure leaves
// unfinished. Through the real window, reading the files back.

#include "app/steps.h"
#include "engine/postgres/postgres_driver.h"
#include "purchasing/purchasing_fixture.h"
#include "support/server_proxy.h"

#include <optional>

namespace {

using data::DataSetState;

class AcquisitionSave : public PurchasingTest {
protected:
    void SetUp() override {
        PurchasingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        begin();
    }
    // Two products, a balance row of each (Arroz's second) and the acquisition tab on screen.
    void begin() {
        storeProduct("Casa Norte", "Arroz", 10);
        storeProduct("Casa Sul", "Feijão", 20);
        storeBalance("Feijão", 1, 1);
        storeBalance("Arroz", 10, 50);
        openForm();
        showAcquisitionTab();
    }
    void startAgain() {
        freshAlias();
        begin();
    }
    // Searches, types an invoice of 3 units and calculates with the plus button.
    void calculate(const QString& search = "arroz") {
        searchProduct(search);
        typeInvoice("02/06/2026", "123", "3");
        click(form->BitBtn13);
    }
    void save() {
        click(form->Image40);
        advance(20);
    }
    // The acquisition of 3 Arroz stored once: the new balance row first, the acquisition and
    // the product's new unit cost.
    void expectStoredOnce() {
        const auto stock = storedRows("tabela2.db");
        ASSERT_EQ(stock.size(), 3u);
        EXPECT_EQ(stock[0].at("Produto"), text("Arroz"));
        EXPECT_EQ(stock[0].at("Data"), text("02/06/2026"));
        EXPECT_DOUBLE_EQ(asNumber(stock[0].at("Quantidade")), 13);
        EXPECT_NEAR(asNumber(stock[0].at("Total")), 74.9, 1e-9);
        const auto acquisitions = storedRows("tabela4.db");
        ASSERT_EQ(acquisitions.size(), 1u);
        EXPECT_EQ(acquisitions[0].at("Produto"), text("Arroz"));
        EXPECT_EQ(acquisitions[0].at("Valor"), number(30));
        EXPECT_NEAR(asNumber(arroz().at("C.U.")), 8.3, 1e-12);
    }
    // The stored product row of "Arroz".
    StoredRow arroz() {
        for (const StoredRow& row : storedRows("tabela.db"))
            if (row.at("Produtos") == text("Arroz")) return row;
        ADD_FAILURE() << "no product Arroz";
        return {};
    }
    // Nothing of the acquisition is in the files; the product's unit cost is `unitCost`.
    void expectNothingStored(const engine::Value& unitCost = kEmpty) {
        EXPECT_EQ(storedRows("tabela2.db").size(), 2u);
        EXPECT_TRUE(storedRows("tabela4.db").empty());
        EXPECT_EQ(arroz().at("C.U."), unitCost);
    }
    std::vector<std::string> computedBoxes() const {
        std::vector<std::string> texts;
        for (ui::DBEdit* box : {form->DBEdit10, form->DBEdit13, form->DBEdit30, form->DBEdit42})
            texts.push_back(box->Text());
        return texts;
    }
    std::vector<std::string> typedBoxes() const {
        return {form->DBEdit8->Text(), form->DBEdit9->Text(), form->DBEdit12->Text()};
    }
    const std::vector<std::string> kCalculated{"R$ 30,00", "R$ 8,30", "R$ 24,90", "R$ 5,10"};
    const std::vector<std::string> kTyped{"02/06/2026", "123", "3"};
};

// --- One unit of work -------------------------------------------------------------------------

// The same acquisition on a directory of files and on a shared server, where the other program is
// another clerk's.
class AcquisitionSaveOnEachDriver : public AcquisitionSave,
                                    public testing::WithParamInterface<test_store::DriverKind> {
protected:
    test_store::DriverKind driverKind() const override { return GetParam(); }
};

TEST_P(AcquisitionSaveOnEachDriver,
       ARefusalMidSaveStoresNothingAndSavingAgainStoresEverythingOnce) {
    struct Case {
        const char* name;
        // What another program does after the calculation; letting go of it removes the cause.
        std::function<std::unique_ptr<test_store::Hold>()> meanwhile;
        const char* message;  // the error box's text begins so
        engine::Value unitCostLeft;
    };
    const Case cases[] = {
        {"the acquisition file refuses the new row",
         [&] { return alias().refuseNewRows("tabela4.db", "nota fiscal recusada"); },
         "Erro ao acessar ", kEmpty},
        {"another program changed the product's unit cost",
         [&] {
             otherProgram("tabela.db",
                          "UPDATE tabela SET \"C.U.\" = 5 WHERE \"Produtos\" = 'Arroz'");
             return std::unique_ptr<test_store::Hold>();
         },
         "Registro alterado por outro usuário em tabela.DB: campo \"C.U.\". O registro foi lido "
         "de novo com as suas alterações; gravar outra vez grava o seu valor.",
         number(5)},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startAgain();
        calculate();
        advance(20);
        std::unique_ptr<test_store::Hold> cause = testCase.meanwhile();
        save();
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0].rfind(testCase.message, 0), 0u) << errors()[0];
        // The cause goes first: a file holding another program's trigger is refused at opening.
        cause.reset();
        expectNothingStored(testCase.unitCostLeft);
        // The clerk loses nothing: the boxes, the stock row and the product's cost are pending.
        EXPECT_EQ(computedBoxes(), kCalculated);
        EXPECT_EQ(typedBoxes(), kTyped);
        EXPECT_EQ(form->Table4.state(), DataSetState::Insert);
        EXPECT_DOUBLE_EQ(form->Table4Quantidade.AsFloat(), 13);
        advance(200);
        EXPECT_FALSE(form->Panel9->isVisible()) << "no progress for a save that was refused";

        dialogs().clear();
        save();
        EXPECT_TRUE(errors().empty());
        expectStoredOnce();
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, AcquisitionSaveOnEachDriver,
                         testing::ValuesIn(test_store::everyDriver()), test_store::nameOfDriver);

// On a shared server whose connection is cut at the very moment the save commits, through a
// proxy, and that stays away until the test brings it back.
class AcquisitionSaveInDoubt : public AcquisitionSave {
protected:
    using Cut = test_store::ServerProxy::CommitCut;
    test_store::DriverKind driverKind() const override {
        return test_store::DriverKind::Postgresql;
    }
    void SetUp() override {
        AcquisitionSave::SetUp();
        // Made only once a server is known to be there: without one the cases skip.
        if (!IsSkipped()) proxy.emplace();
    }
    // The window again, on a connection through the proxy.
    void openThroughProxy() {
        form.reset();
        openForm(engine::postgres::openDriver(proxy->conninfo(), aliasDirectory()));
        showAcquisitionTab();
    }
    std::optional<test_store::ServerProxy> proxy;
};

TEST_F(AcquisitionSaveInDoubt, GravarAgainAsksTheServerFirstAndNeverStoresItTwice) {
    for (const Cut cut : {Cut::Delivered, Cut::Lost}) {
        SCOPED_TRACE(cut == Cut::Delivered ? "the server got the commit" : "it did not");
        startAgain();
        openThroughProxy();
        calculate();
        advance(20);
        proxy->cutAtNextCommit(cut, true);
        save();
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_NE(errors()[0].find("não se sabe se ela foi gravada"), std::string::npos)
            << errors()[0];
        EXPECT_EQ(computedBoxes(), kCalculated) << "the clerk loses nothing";

        proxy->bringBack();
        dialogs().clear();
        save();
        EXPECT_TRUE(errors().empty()) << errors()[0];
        EXPECT_EQ(messages(),
                  std::vector<std::string>{
                      cut == Cut::Delivered
                          ? "A gravação que a perda da conexão com o servidor deixou em dúvida "
                            "já estava gravada: nada foi gravado de novo."
                          : "A gravação que a perda da conexão com o servidor deixou em dúvida "
                            "não tinha sido gravada: agora foi, uma vez só."});
        expectStoredOnce();
        // Either way the screen goes on as after a save: the next acquisition is a new row,
        // never typed over the stored one.
        EXPECT_EQ(form->Table2.state(), DataSetState::Insert);
        EXPECT_EQ(typedBoxes(), std::vector<std::string>(3, ""));
        // Pressed once more, nothing is stored again: the calculation went with the save.
        dialogs().clear();
        save();
        expectStoredOnce();
        // The next acquisition is stored beside the first, which stays as it was.
        calculate();
        advance(20);
        save();
        const auto acquisitions = storedRows("tabela4.db");
        ASSERT_EQ(acquisitions.size(), 2u);
        for (const StoredRow& acquisition : acquisitions)
            EXPECT_EQ(acquisition.at("Número"), number(123));
        EXPECT_DOUBLE_EQ(asNumber(storedRows("tabela2.db")[0].at("Quantidade")), 16);
    }
}

TEST_F(AcquisitionSaveInDoubt, ARegistrationSavedAgainIsStoredOnceAndTheNextIsANewRow) {
    for (const Cut cut : {Cut::Delivered, Cut::Lost}) {
        SCOPED_TRACE(cut == Cut::Delivered ? "the server got the commit" : "it did not");
        startAgain();
        openThroughProxy();
        proxy->cutAtNextCommit(cut, true);
        registerSupplier();
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_NE(errors()[0].find("não se sabe se ela foi gravada"), std::string::npos)
            << errors()[0];
        EXPECT_EQ(form->DBEdit1->Text(), "Casa Norte") << "the clerk loses nothing";

        proxy->bringBack();
        dialogs().clear();
        click(form->Image42);
        advance(20);
        EXPECT_TRUE(errors().empty()) << errors()[0];
        ASSERT_EQ(messages().size(), 1u);
        std::size_t registered = 0;
        for (const StoredRow& row : storedRows("tabela.db"))
            if (row.at("Nome") == text("Casa Norte") && row.at("Codigo") == text("A1"))
                ++registered;
        EXPECT_EQ(registered, 1u) << "stored once";
        // The boxes stand on a new, empty row: the next supplier is never typed over this one.
        EXPECT_EQ(form->Table1.state(), DataSetState::Insert);
        EXPECT_EQ(form->DBEdit1->Text(), "");
    }
}

// --- Rows a calculation prepares are stored only by their save ----------------------------------

TEST_F(AcquisitionSave, AScreenSwitchKeepsThePendingAcquisitionAsTheClerkLeftIt) {
    calculate();
    advance(20);
    // A supplier typed on the other tab is the registration's own row.
    form->TabbedNotebook1->setPageIndex(0);
    typeInto(form->DBEdit1, "Casa Leste");
    click(form->Label3);  // "Estoques"
    click(form->Label1);  // "Cadastro"
    expectNothingStored();
    EXPECT_EQ(storedRows("tabela.db").size(), 3u) << "the registration's typed row is stored";
    form->TabbedNotebook1->setPageIndex(1);
    EXPECT_EQ(form->Edit8->Text(), "arroz");
    EXPECT_EQ(form->DBEdit7->Text(), "Arroz");
    EXPECT_EQ(typedBoxes(), kTyped);
    EXPECT_EQ(computedBoxes(), kCalculated);
    save();
    expectStoredOnce();

    // Typed boxes alone are kept the same way.
    typeInto(form->DBEdit8, "09/09/2026");
    click(form->DBEdit9);  // leaving the box writes the date
    click(form->Label3);
    click(form->Label1);
    form->TabbedNotebook1->setPageIndex(1);
    EXPECT_EQ(form->DBEdit8->Text(), "09/09/2026");
    EXPECT_EQ(storedRows("tabela4.db").size(), 1u);
}

TEST_F(AcquisitionSave, MovingTheProductViewOffTheProductDropsTheCalculation) {
    struct Case {
        const char* name;
        std::function<void()> move;
        bool kept;
    };
    const Case cases[] = {
        {"the browse buttons to another product",
         [&] { click(form->DBNavigator9->button(ui::DBNavigator::Next)); }, false},
        {"a search text no product matches", [&] { typeInto(form->Edit8, "x"); }, false},
        {"a search text the product still matches", [&] { typeInto(form->Edit8, "z"); }, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startAgain();
        calculate("o");  // "Arroz" and "Feijão" pass; "Arroz" comes first
        testCase.move();
        advance(20);
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(typedBoxes(), kTyped);
        expectNothingStored();  // not even the product's new unit cost
        if (testCase.kept) {
            EXPECT_EQ(computedBoxes(), kCalculated);
            save();
            expectStoredOnce();
            continue;
        }
        EXPECT_EQ(computedBoxes(), std::vector<std::string>(4, ""));
        EXPECT_TRUE(form->Table4Quantidade.isNull()) << "the stock row is emptied";
        EXPECT_FALSE(form->Timer14.Enabled() || form->Timer15.Enabled());
        save();
        EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired});
        expectNothingStored();
    }
}

TEST_F(AcquisitionSave, ACalculationPressedAgainKeepsItsStockRowAndStoresTheLastFigures) {
    calculate();
    advance(20);
    click(form->DBEdit12);
    form->DBEdit12->selectAll();
    typeText("2");
    click(form->BitBtn14);
    advance(20);
    save();
    const auto stock = storedRows("tabela2.db");
    ASSERT_EQ(stock.size(), 3u) << "one new balance row";
    EXPECT_DOUBLE_EQ(asNumber(stock[0].at("Quantidade")), 12);
    EXPECT_NEAR(asNumber(stock[0].at("Total")), 50 + 16.6, 1e-9);
    EXPECT_EQ(storedRows("tabela4.db").at(0).at("Quantidade"), number(2));
    EXPECT_NEAR(asNumber(arroz().at("C.U.")), 8.3, 1e-12);
}

// --- What an acquisition stores agrees with itself -------------------------------------------

TEST_F(AcquisitionSave, AFigureChangedAfterTheCalculationDropsIt) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const auto retype = [&](ui::DBEdit* box, const char* typed) {
        click(box);
        box->selectAll();
        typeText(typed);
    };
    const auto leaveTheBox = [&] { click(form->DBEdit9); };
    const Case cases[] = {
        {"the quantity, typed and left",
         [&] {
             retype(form->DBEdit12, "4");
             leaveTheBox();
         }},
        {"the quantity typed as the last action", [&] { retype(form->DBEdit12, "4"); }},
        {"the unit value",
         [&] {
             retype(form->DBEdit37, "20");
             leaveTheBox();
         }},
        {"the unit value typed as the last action", [&] { retype(form->DBEdit37, "20"); }},
        {"the ICMS rate",
         [&] {
             click(form->Edit1);
             form->Edit1->selectAll();
             typeText("12");
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        startAgain();
        calculate();
        advance(20);
        testCase.change();
        dialogs().clear();
        save();
        EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired});
        expectNothingStored();
        EXPECT_EQ(computedBoxes(), std::vector<std::string>(4, "")) << "the calculation is emptied";

        // Calculated again, the acquisition and its balance row agree with each other.
        click(form->BitBtn13);
        advance(20);
        dialogs().clear();
        save();
        EXPECT_TRUE(messages().empty());
        const auto acquisitions = storedRows("tabela4.db");
        ASSERT_EQ(acquisitions.size(), 1u);
        const StoredRow& acquisition = acquisitions[0];
        const double quantity = asNumber(acquisition.at("Quantidade"));
        EXPECT_EQ(asNumber(acquisition.at("Total")), quantity * asNumber(acquisition.at("C.U.")));
        const auto stock = storedRows("tabela2.db");
        ASSERT_EQ(stock.size(), 3u);
        EXPECT_EQ(asNumber(stock[0].at("Quantidade")), 10 + quantity);
        EXPECT_EQ(asNumber(stock[0].at("Total")), 50 + asNumber(acquisition.at("Total")));
        EXPECT_EQ(stock[0].at("C.U."), acquisition.at("C.U."));
        EXPECT_EQ(arroz().at("C.U."), acquisition.at("C.U."));
    }
}

// --- A failed stock-search tick is not a finished search ----------------------------------------

TEST_F(AcquisitionSave, AFailedSearchTickIsRunAgainByTheSaveOrNothingIsStored) {
    for (const bool failsAgain : {false, true}) {
        SCOPED_TRACE(failsAgain ? "the search fails again" : "the search runs to its end");
        startAgain();
        calculate();
        // Another program removes the stock row the value search stands on before its tick.
        otherProgram("tabela2.db", "DELETE FROM tabela2 WHERE \"Produto\" = 'Feijão'");
        advance(20);
        EXPECT_EQ(errors(),
                  std::vector<std::string>{"Registro removido por outro usuário em tabela2.DB."});
        EXPECT_FALSE(form->Timer15.Enabled());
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
            EXPECT_TRUE(storedRows("tabela2.db").empty());
            EXPECT_TRUE(storedRows("tabela4.db").empty());
            EXPECT_EQ(arroz().at("C.U."), kEmpty);
            continue;
        }
        EXPECT_TRUE(errors().empty());
        const auto stock = storedRows("tabela2.db");
        ASSERT_EQ(stock.size(), 2u);
        EXPECT_DOUBLE_EQ(asNumber(stock[0].at("Quantidade")), 13);
        EXPECT_NEAR(asNumber(stock[0].at("Total")), 74.9, 1e-9) << "never a partial balance";
        EXPECT_EQ(storedRows("tabela4.db").size(), 1u);
    }
}

}  // namespace
