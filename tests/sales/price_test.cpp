// The selling price, the revenue, the taxes and the profit through the real window: the rate
// boxes and their unlock buttons, the markup arithmetic in extended precision with its faults,
// and the steps' required boxes.

#include <algorithm>
#include <functional>
#include <optional>

#include "app/steps.h"
#include "data/regional.h"
#include "purchasing/look.h"
#include "sales/sales.h"
#include "sales/sales_fixture.h"

namespace {

using data::DataSetState;

// Every test starts with a sale typed but not yet priced. The steps build on each other: the price
// needs the rates and unit cost, the revenue needs the price and quantity, and the taxes need the
// revenue.
class PriceTest : public SalesTest {
protected:
    void SetUp() override {
        SalesTest::SetUp();
        begin();
    }
    // Arroz at unit value 5 and unit cost 10 with a balance of 10 worth 50; a sale of 3 of it
    // typed on the sales-price screen.
    void begin() {
        // Kept apart from SetUp so that a test can set the same scene again after freshAlias. The
        // figures later checks rely on come from here: unit value 5, unit cost 10, a balance of 10
        // worth 50 and a quantity of 3.
        storeCostedProduct("Casa Norte", "Arroz", 5, 10);
        storeBalance("Arroz", 10, 50);
        openForm();
        click(form->Label4);
        chooseProduct("arroz");
        typeSale("02/06/2026", "3");
    }

    // Unlocks the four rate boxes and types the rates over what they hold.
    void typeRates(const char* pis, const char* cofins, const char* margin, const char* icms) {
        // The boxes start locked and ignore typing, so each is given with its unlock button. The
        // numbers cross for the last two: BitBtn12 belongs to Edit5, the margin, and BitBtn11 to
        // Edit6, the ICMS.
        typeRate(form->BitBtn9, form->Edit3, pis);
        typeRate(form->BitBtn10, form->Edit4, cofins);
        typeRate(form->BitBtn12, form->Edit5, margin);
        typeRate(form->BitBtn11, form->Edit6, icms);
    }
    std::vector<ui::EditBox*> rateBoxes() const {
        return {form->Edit3, form->Edit4, form->Edit6, form->Edit5};
    }
    std::vector<std::string> taxBoxes() const {
        std::vector<std::string> texts;
        // PIS comes first, which a test relies on when it reads element 0. The tests for untouched
        // taxes compare with a list of five empty texts, so a box added here changes those too.
        for (ui::DBEdit* box :
             {form->DBEdit21, form->DBEdit39, form->DBEdit40, form->DBEdit41, form->DBEdit38})
            texts.push_back(box->Text());
        return texts;
    }
    // The purchase value counts as hidden while its text is light grey and as shown once it is
    // navy, so tests tell the two apart by colour and not by visibility.
    QColor purchaseValueColor() const { return form->DBEdit44->palette().color(QPalette::Text); }
    static void usePointAsDecimalSeparator() {
        // The comma becomes the thousands separator, so a rate already in a box as "0,65" no
        // longer reads as a number.
        data::setRegionalSettings(
            data::RegionalSettings{.decimalSeparator = U'.', .thousandSeparator = U','});
    }
};

// --- Rate boxes ---------------------------------------------------------------------------------

TEST_F(PriceTest, EachUnlockButtonMakesItsOwnRateBoxEditableForGood) {
    // The default rates add up to 50.65, which leaves the markup divisor 0.4935 that the expected
    // prices in these tests come from.
    EXPECT_EQ(form->Edit3->Text(), "0,65");
    EXPECT_EQ(form->Edit4->Text(), "3");
    EXPECT_EQ(form->Edit6->Text(), "17");
    EXPECT_EQ(form->Edit5->Text(), "30");
    struct Case {
        const char* row;
        ui::BitBtn* unlock;
        ui::EditBox* box;
    };
    const Case cases[] = {{"PIS", form->BitBtn9, form->Edit3},
                          {"COFINS", form->BitBtn10, form->Edit4},
                          {"ICMS", form->BitBtn11, form->Edit6},
                          {"ML", form->BitBtn12, form->Edit5}};
    // Grows by one box per turn and is never emptied, so each turn also proves that boxes opened
    // earlier stay open.
    std::vector<ui::EditBox*> unlocked;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.row);
        const std::string before = testCase.box->Text();
        // Locked, typing changes nothing.
        click(testCase.box);
        typeText("9");
        EXPECT_EQ(testCase.box->Text(), before);

        click(testCase.unlock);
        unlocked.push_back(testCase.box);
        // All four boxes are checked after each press, which catches a button that opens a
        // neighbour's box as well as one that fails to open its own.
        for (ui::EditBox* box : rateBoxes()) {
            const bool expectUnlocked =
                std::find(unlocked.begin(), unlocked.end(), box) != unlocked.end();
            EXPECT_EQ(box->ReadOnly(), !expectUnlocked);
        }
        retype(testCase.box, "12");
        EXPECT_EQ(testCase.box->Text(), "12");
        click(testCase.unlock);  // a second press changes nothing
        EXPECT_FALSE(testCase.box->ReadOnly());
        EXPECT_EQ(testCase.box->Text(), "12");
    }
    EXPECT_TRUE(errors().empty());
}

// --- The price step ---------------------------------------------------------------------------

TEST_F(PriceTest, ThePriceIsTheUnitCostOverTheMarkupDivisorInExtendedPrecision) {
    struct Case {
        const char* name;
        const char* pis;
        const char* cofins;
        const char* margin;
        const char* icms;
        double price;       // when the price is formed
        const char* error;  // otherwise, the error box's text
    };
    // The price is the unit cost over 1 less the rates' sum in hundredths. The defaults give 10 /
    // (1 - 0.5065) = 10 / 0.4935, about 20.26; rates of 200 give 10 / (1 - 2) = -10, which is
    // accepted; a sum of exactly 100 leaves a divisor of zero.
    const Case cases[] = {
        // In double precision the price would be 20.263424518743665.
        {"the default rates", "0,65", "3", "30", "17", 20.263424518743669, nullptr},
        {"blanks around a rate", "0,65", " 3 ", "30", "17", 20.263424518743669, nullptr},
        {"rates adding up to 200", "50", "50", "50", "50", -10, nullptr},
        // In double precision the sum is exactly 100 and the division fails.
        {"a sum just short of 100", "0,65", "3", "30", "66,35", 1.7669295089760106e17, nullptr},
        {"rates adding up to 100", "25", "25", "25", "25", 0, "Floating point division by zero."},
        {"a rate beyond a double", "0,65", "3", "1E400", "17", 0, "Floating point overflow."},
        {"a percent sign", "0,65", "3%", "30", "17", 0,
         "'3%' is not a valid floating point value."},
        {"a thousands separator", "0,65", "3", "1.000,5", "17", 0,
         "'1.000,5' is not a valid floating point value."},
        {"an empty box", "", "3", "30", "17", 0, "'' is not a valid floating point value."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case counts its own dialogs, so those of the case before must go first.
        dialogs().clear();
        typeRates(testCase.pis, testCase.cofins, testCase.margin, testCase.icms);
        EXPECT_EQ(form->DBEdit22->Text(), "") << "retyped rates took the last price away";
        click(form->BitBtn6);
        // Before any rate is read: the cost of the quantity, the stock row and its searches.
        EXPECT_EQ(form->Table3Total.AsFloat(), 30);
        EXPECT_EQ(form->Table4Quantidade.AsFloat(), 3);
        EXPECT_TRUE(form->Timer16.Enabled() && form->Timer17.Enabled());
        if (testCase.error) {
            // The whole list is compared, so a second error box would fail the case as surely as a
            // wrong text.
            EXPECT_EQ(errors(), std::vector<std::string>{testCase.error});
            EXPECT_TRUE(form->Table3PV.isNull()) << "no price is formed";
            EXPECT_FALSE(form->saleRows.done(sales::kPriceStep)) << "the sale is not priced";
        } else {
            EXPECT_TRUE(errors().empty());
            // Compared exactly on purpose: the double-precision result differs only in the last
            // digits, and a tolerance would let it pass.
            EXPECT_EQ(form->Table3PV.AsFloat(), testCase.price);
            EXPECT_TRUE(form->saleRows.done(sales::kPriceStep));
        }
        // The timers only start the searches' wait; time has to move on before the stock row shows
        // their result.
        advance(20);
        // The sale takes 3 from the balance of 10, leaving 7, and its cost of 3 x 10 = 30 from the
        // worth of 50, leaving 20. This holds for failing rates too, since the stock part comes
        // before the rates are read.
        EXPECT_EQ(form->Table4Quantidade.AsFloat(), 7) << "the searches ran";
        EXPECT_EQ(form->Table4Total.AsFloat(), 20);
        EXPECT_LE(errors().size(), 1u) << "a failure is reported once";
    }

    // A zero unit cost over a zero divisor.
    dialogs().clear();
    typeRates("25", "25", "25", "25");
    retype(form->DBEdit17, "0");
    click(form->BitBtn6);
    // Zero over zero is reported as an invalid operation, while the cost of 10 over the same zero
    // divisor was a division by zero.
    EXPECT_EQ(errors(), std::vector<std::string>{"Invalid floating point operation."});
    EXPECT_TRUE(form->Table3PV.isNull());
    EXPECT_FALSE(form->saleRows.done(sales::kPriceStep));
}

TEST_F(PriceTest, MoneyBoxesShowTheCurrencyFormat) {
    // The boxes show two decimals, while the price behind them keeps its full precision, as the
    // exact comparisons of the other tests require.
    click(form->BitBtn6);
    EXPECT_EQ(form->DBEdit22->Text(), "R$ 20,26");
    EXPECT_EQ(form->DBEdit17->Text(), "R$ 10,00");
    EXPECT_EQ(form->DBEdit43->Text(), "R$ 5,00");
    EXPECT_EQ(form->DBEdit18->Text(), "Casa Norte");
    EXPECT_EQ(form->DBEdit15->Text(), "Arroz");
}

TEST_F(PriceTest, AnEmptyUnitCostIsReportedOnceTheStockRowAndItsSearchesAreUnderWay) {
    retype(form->DBEdit17, "");
    click(form->BitBtn6);
    // An empty cost is met with the message about required boxes, not with the conversion error
    // that an empty rate box brings.
    EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired});
    EXPECT_TRUE(errors().empty());
    // The total must be a stored zero and not an empty field: 3 times an empty cost counts as 0.
    EXPECT_FALSE(form->Table3Total.isNull());
    EXPECT_EQ(form->Table3Total.AsFloat(), 0);
    EXPECT_EQ(form->DBEdit22->Text(), "") << "no price";
    EXPECT_TRUE(form->Timer16.Enabled() && form->Timer17.Enabled());
    advance(20);
    EXPECT_EQ(form->Table4Quantidade.AsFloat(), 7);
    // With a cost of 0 the quantity still falls from 10 to 7, but the balance keeps its full worth
    // of 50.
    EXPECT_EQ(form->Table4Total.AsFloat(), 50);
}

TEST_F(PriceTest, UnderADecimalPointTheDefaultPisRateFailsUntilRetyped) {
    usePointAsDecimalSeparator();
    // Pressing twice shows that the failure repeats with each press and adds exactly one error
    // each time; the list is not cleared in between.
    for (int press = 1; press <= 2; ++press) {
        click(form->BitBtn6);
        EXPECT_EQ(errors().size(), static_cast<std::size_t>(press));
        EXPECT_EQ(errors().back(), "'0,65' is not a valid floating point value.");
        EXPECT_TRUE(form->Timer16.Enabled()) << "the searches were started first";
        // Lets the started searches finish, so that an error they raised would show up in the next
        // count.
        advance(20);
    }
    EXPECT_TRUE(form->Table3PV.isNull());
    // Only the PIS default has a decimal comma. The others, 3, 30 and 17, read the same under
    // either separator, so retyping this one box is enough.
    typeRate(form->BitBtn9, form->Edit3, "0.65");
    click(form->BitBtn6);
    // Still the two errors from the loop, so the corrected rate was read without a new one.
    EXPECT_EQ(errors().size(), 2u);
    EXPECT_EQ(form->Table3PV.AsFloat(), 20.263424518743669);
}

TEST_F(PriceTest, WithoutAStoredProductThePriceStepChangesNothing) {
    struct Case {
        const char* name;
        std::function<void()> leaveNoProduct;
    };
    // Both ways leave the sales-price screen without a product on file: the first through a search
    // that finds none, the second by coming back from the registration screen with a new, unstored
    // row.
    const Case cases[] = {
        {"a search text no product matches", [&] { typeInto(form->Edit7, "zzz"); }},
        {"the registration screen's new row",
         [&] {
             click(form->Label1);
             click(form->Label4);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from a new alias, since the row counts at the end hold only if nothing
        // is left from the case before.
        freshAlias();
        begin();
        testCase.leaveNoProduct();
        // Taken after the product is gone and before the press, because the two cases may leave
        // the tables in different states; what matters is that the press does not change them.
        const DataSetState productState = form->Table1.state();
        const DataSetState stockState = form->Table4.state();
        click(form->BitBtn6);
        advance(20);
        EXPECT_EQ(messages(), std::vector<std::string>{steps::kSelectProduct});
        EXPECT_EQ(form->Table1.state(), productState);
        EXPECT_EQ(form->Table4.state(), stockState);
        EXPECT_FALSE(form->Table1.modified() || form->Table4.modified());
        EXPECT_TRUE(form->Table3Total.isNull());
        EXPECT_FALSE(form->Timer16.Enabled() || form->Timer17.Enabled());
        click(form->Image38);
        advance(20);
        EXPECT_TRUE(storedRows("tabela3.db").empty());
        // The one product and the one balance are those begin stored, so a count of 2 would mean
        // that a half-made row had been written.
        EXPECT_EQ(storedRows("tabela.db").size(), 1u) << "no empty product row";
        EXPECT_EQ(storedRows("tabela2.db").size(), 1u);
    }
}

// --- Revenue --------------------------------------------------------------------------------

TEST_F(PriceTest, TheRevenueIsThePriceTimesTheQuantityAndNeedsBoth) {
    click(form->BitBtn7);
    EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired}) << "no price yet";
    EXPECT_EQ(form->DBEdit24->Text(), "");

    price();
    // Clears the message about the missing price, so that the next check sees only the one about
    // the quantity.
    dialogs().clear();
    retype(form->DBEdit16, "");
    click(form->BitBtn7);
    EXPECT_EQ(messages(), std::vector<std::string>{steps::kFillRequired}) << "no quantity";
    EXPECT_EQ(form->DBEdit24->Text(), "");

    // The quantity the price was formed with changed: the price is formed again first.
    retype(form->DBEdit16, "3");
    price();
    click(form->BitBtn7);
    // In double precision the revenue would be 60.790273556231.
    EXPECT_EQ(form->Table3Receita.AsFloat(), 60.790273556231007);
    EXPECT_EQ(form->DBEdit24->Text(), "R$ 60,79");
    // The one message is from the empty quantity; retyping it, pricing again and forming the
    // revenue added none.
    EXPECT_EQ(messages().size(), 1u);
}

// --- Taxes and profit --------------------------------------------------------------------------

TEST_F(PriceTest, TaxesAreOnTheRevenueAndTheProfitIsLessThePurchaseValueOfTheQuantity) {
    struct Case {
        const char* name;
        const char* product;
        std::optional<double> unitValue;
        double purchaseValue;
        double profit;
    };
    // The profit is the revenue less taxes and purchase value: 100 - 20.65 - 5 x 2 = 69.35.
    // Without a unit value the purchase value counts as 0 and 79.35 is left.
    const Case cases[] = {
        {"a unit value", "Milho", 5, 10, 69.35},
        {"no unit value", "Trigo", std::nullopt, 0, 79.35},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        freshAlias();
        // At the default rates the price is 50 and the revenue of 2 is 100.
        StoredRow product{{"Nome", text("Casa Norte")},
                          {"Produtos", text(testCase.product)},
                          {"C.U.", number(50 * kDivisor)}};
        // Without a unit value the column is left out of the row altogether, which tests an empty
        // field and not a stored zero.
        if (testCase.unitValue) product["Valor"] = number(*testCase.unitValue);
        storeRow("tabela.db", product);
        openForm();
        click(form->Label4);
        chooseProduct(testCase.product);
        typeSale("02/06/2026", "2");
        price();
        click(form->BitBtn7);
        // Stops the test at once when the revenue is off, because the tax figures below are read
        // straight off a revenue of 100.
        ASSERT_NEAR(form->Table3Receita.AsFloat(), 100, 1e-12);
        EXPECT_EQ(purchaseValueColor(), ui::toQColor(purchasing::kLightGrey)) << "hidden";

        // The sale's ICMS comes from the ICMS rate: the margin is no tax rate.
        taxes();
        EXPECT_TRUE(errors().empty());
        // On a revenue of 100 each tax equals its rate, and together they make 0.65 + 3 + 17 =
        // 20.65. The margin of 30 has no part in the sum.
        EXPECT_NEAR(form->Table3PIS.AsFloat(), 0.65, 1e-12);
        EXPECT_NEAR(form->Table3COFINS.AsFloat(), 3, 1e-12);
        EXPECT_NEAR(form->Table3ICMS.AsFloat(), 17, 1e-12);
        EXPECT_NEAR(form->Table3Impostos.AsFloat(), 20.65, 1e-12);
        // Despite its name, this field of the product table holds the purchase value, the unit
        // value times the quantity sold: 5 x 2 = 10.
        EXPECT_EQ(form->Table1ICMS.AsFloat(), testCase.purchaseValue);
        EXPECT_NEAR(form->Table3Lucro.AsFloat(), testCase.profit, 1e-12);
        // The purchase value was written into the product row, which is still being edited and not
        // yet posted.
        EXPECT_EQ(form->Table1.state(), DataSetState::Edit);
        EXPECT_EQ(purchaseValueColor(), ui::toQColor(ui::colors::clNavy)) << "shown";
        EXPECT_EQ(form->DBEdit44->Text(),
                  testCase.unitValue ? std::string("R$ 10,00") : std::string("R$ 0,00"));
        EXPECT_EQ(taxBoxes()[0], "R$ 0,65");
        EXPECT_FALSE(form->Timer13.Enabled());
    }
}

TEST_F(PriceTest, TaxesNeedARevenue) {
    // The price is formed but BitBtn7 is left out, so the revenue is the only thing missing.
    price();
    click(form->BitBtn8);
    EXPECT_EQ(messages(), std::vector<std::string>{sales::kNeedRevenue});
    EXPECT_FALSE(form->Timer13.Enabled());
    // Gives a timer started by mistake the time to fill the tax boxes before they are checked.
    advance(20);
    EXPECT_EQ(taxBoxes(), std::vector<std::string>(5, ""));
}

TEST_F(PriceTest, ARateThatDoesNotReadStopsTheTaxesOnceBeforeAnythingIsWritten) {
    // Price and revenue are formed while the comma still separates decimals; the switch comes
    // afterwards, so that the unreadable rate is first met by the tax step.
    price();
    click(form->BitBtn7);
    usePointAsDecimalSeparator();
    taxes();
    // Moves on well past the step itself, so a timer left running would repeat its error and break
    // the exact comparison below.
    advance(100);
    EXPECT_EQ(errors(), std::vector<std::string>{"'0,65' is not a valid floating point value."});
    EXPECT_FALSE(form->Timer13.Enabled());
    EXPECT_EQ(taxBoxes(), std::vector<std::string>(5, ""));
    EXPECT_TRUE(form->Table1ICMS.isNull());
    EXPECT_EQ(purchaseValueColor(), ui::toQColor(purchasing::kLightGrey)) << "still hidden";

    // The clerk corrects the rate, which the price read too, and figures the sale again.
    typeRate(form->BitBtn9, form->Edit3, "0.65");
    // Retyping a rate takes the formed price away, so price and revenue must both be formed again
    // before the taxes.
    price();
    click(form->BitBtn7);
    taxes();
    EXPECT_EQ(errors().size(), 1u);
    // The unit value of 5 times the quantity of 3. The error count above is still 1, so the second
    // attempt raised nothing.
    EXPECT_EQ(form->Table1ICMS.AsFloat(), 15);
    // The rate of 0.65 percent is the factor 0.0065, which makes about 0.395 on the revenue of
    // 60.79.
    EXPECT_NEAR(form->Table3PIS.AsFloat(), 60.790273556231007 * 0.0065, 1e-12);
}

}  // namespace
