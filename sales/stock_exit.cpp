// Stock exit: the two searches that compute the product's balance after a sale, and the save that
// stores the new stock row, the product row and the sale.

#include "app/form.h"
#include "app/steps.h"
#include "app/stock_search.h"
#include "data/numbers.h"
#include "data/stock_balance.h"
#include "data/unit_of_work.h"
#include "purchasing/look.h"
#include "sales/sales.h"
#include "ui/dialogs.h"

namespace {

using data::Extended;

// The value search over Table14.
stock::Search valueExitSearch(TForm1& form) {
    return stock::Search{
        .run = form.valueExitSearchRun,
        .stockView = form.Table14,
        .stockProduct = form.Table14Produto,
        .product = form.Table1Produtos,
        .begin =
            [&form] {
                // 1-3. The stock row being looked at enters edit state unchanged; the provisional
                //      balance is the cost of the quantity sold.
                form.Table14.Edit();
                form.Table4.Edit();
                form.Table4Total.setAsFloat(form.Table3Total.AsFloat());
            },
        .onMatch =
            [&form] {
                // 4. The row's value less the cost of the quantity sold.
                form.Table4Total.setAsFloat(data::toDouble(data::subtract(
                    Extended{form.Table14Total.AsFloat()}, form.Table3Total.AsFloat())));
            },
    };
}

// The quantity search over Table15.
stock::Search quantityExitSearch(TForm1& form) {
    return stock::Search{
        .run = form.quantityExitSearchRun,
        .stockView = form.Table15,
        .stockProduct = form.Table15Produto,
        .product = form.Table1Produtos,
        .begin =
            [&form] {
                // 1-2. The provisional balance: the quantity sold.
                form.Table4.Edit();
                form.Table4Quantidade.setAsFloat(form.Table3Quantidade.AsFloat());
            },
        .onMatch =
            [&form] {
                // 3. The row's quantity less the quantity sold.
                form.Table4Quantidade.setAsFloat(data::toDouble(data::subtract(
                    Extended{form.Table15Quantidade.AsFloat()}, form.Table3Quantidade.AsFloat())));
            },
    };
}

// True when the sale may be stored as the screen now stands: a quantity above zero, a stored
// product, and every step of the sale run for the figures now on the screen; otherwise asks for
// what is missing.
bool saleFigured(TForm1& form) {
    // A sale of no units, or of fewer than none, moves no stock: it would only repeat the
    // balance.
    if (!(form.Table3Quantidade.AsFloat() > 0)) {
        ui::Dialogs::current().message(sales::kQuantityAboveZero);
        return false;
    }
    // The save stores the product row and the sale's stock row: it needs a stored product and a
    // stock row that this sale's price step began, never a stored one to write over.
    if (!steps::storedRowCurrent(form.Table1)) return false;
    // Each step whose figures are missing or stale is asked for with its own message.
    const std::pair<std::size_t, const char*> required[] = {
        {sales::kPriceStep, sales::kCalculatePrice},
        {sales::kRevenueStep, sales::kNeedRevenue},
        {sales::kTaxStep, steps::kFillRequired}};
    for (const auto& [step, message] : required) {
        if (!form.saleRows.done(step)) {
            ui::Dialogs::current().message(message);
            return false;
        }
    }
    return true;
}

}  // namespace

void TForm1::Timer16Timer() {
    stock::tick(valueExitSearch(*this));
}

void TForm1::Timer17Timer() {
    stock::tick(quantityExitSearch(*this));
}

void TForm1::Image38Click() {
    steps::writeTypedFigures({DBEdit16, DBEdit17});
    // 1. The quantity and the date are required.
    if (!steps::requiredBoxesFilled({DBEdit16, DBEdit25})) return;
    if (!saleFigured(*this)) return;
    // 2. The work happens on the next tick.
    Timer6.setEnabled(true);
}

void TForm1::Timer6Timer() {
    // A failed save is reported once and must not repeat what already succeeded: the timer stops
    // before anything that can fail. The clerk corrects the data and saves again.
    Timer6.setEnabled(false);
    steps::writeTypedFigures({DBEdit16, DBEdit17});
    if (!saleFigured(*this)) return;
    // A search still running, or stopped by a failure, completes first, so that the stock row
    // gets its final balance; when it cannot, nothing is stored.
    stock::complete(valueExitSearch(*this));
    stock::complete(quantityExitSearch(*this));

    // Steps 3 to 12 store the three rows as one unit of work: all of them or, on a refusal,
    // none, with every view keeping its pending row so that saving again stores them once.
    PreparedRows::Saving saving(saleRows);
    data::UnitOfWork work({&Table4, &Table1, &Table3});
    // A save that a lost connection left in doubt and that proves stored is not stored again:
    // the screen goes on as after it.
    if (!work.storedBefore()) {
        // 3-4. The new stock row is inserting; the product row enters edit state with what the
        //      sale's steps wrote into it (which a re-read of the product view may have taken out).
        Table4.Edit();
        Table1.Edit();
        saving.writeProductChanges();
        // 6-8. The stock row: product name, date and unit cost, and the balance: the product's
        //      latest balance in the stock file as it stands inside this unit, less this sale, so
        //      that a save another program made since the searches ran counts too. It goes where
        //      every later search meets it first; from here the product's other saves wait.
        data::prepareStockRow(Table4, {.direction = data::StockMovement::Direction::Exit,
                                       .date = Table3Data.AsString(),
                                       .product = Table1Produtos.AsString(),
                                       .quantity = Table3Quantidade.AsFloat(),
                                       .unitCost = Table1CU.AsFloat(),
                                       .total = Table3Total.AsFloat()});
        // 5, 9. The sale's product name (it keeps as many characters as it holds) and unit cost.
        Table3Produto.setAsString(Table1Produtos.AsString());
        Table3CU.setAsFloat(Table1CU.AsFloat());
        // 10. The stock row.
        Table4.Edit();
        Table4.Post();
        // 11. The product row.
        Table1.Edit();
        Table1.Post();
        // 12. The sale.
        Table3.Edit();
        Table3.Post();
        work.commit();
    }
    saving.stored();
    // 1-2. The purchase value hides and the progress box runs once the save is stored, never
    //      for a save that was refused: the screen stays as the clerk left it then.
    DBEdit44->setTextColor(purchasing::kLightGrey);
    Timer7.setEnabled(true);
    // 13. A new pending acquisition, unless one is being typed: beginning a row would store it
    //     half-made.
    if (!steps::newRowWritten(Table2)) Table2.Insert();
    // 14. The next pending sale.
    Table3.Insert();
    // 15. Empty the search box; when it held text its change handler re-reads the product view.
    Edit7->setText("");
}
