// Stock entry: the two searches that compute the product's balance after an acquisition, and the
// save that stores the product row, the new stock row and the acquisition.

#include "app/form.h"
#include "app/steps.h"
#include "app/stock_search.h"
#include "data/numbers.h"
#include "data/stock_balance.h"
#include "data/unit_of_work.h"
#include "ui/dialogs.h"

namespace {

using data::Extended;

// The quantity search over Table14.
stock::Search quantitySearch(TForm1& form) {
    return stock::Search{
        .run = form.quantitySearchRun,
        .stockView = form.Table14,
        .stockProduct = form.Table14Produto,
        .product = form.Table8Produtos,
        .begin =
            [&form] {
                // 1-2. The provisional balance: the quantity acquired.
                form.Table4.Edit();
                form.Table4Quantidade.setAsFloat(form.Table2Quantidade.AsFloat());
            },
        .onMatch =
            [&form] {
                // 3. The row's quantity plus the quantity acquired.
                form.Table4Quantidade.setAsFloat(data::toDouble(data::add(
                    Extended{form.Table14Quantidade.AsFloat()}, form.Table2Quantidade.AsFloat())));
            },
    };
}

// The value search over Table15.
stock::Search valueSearch(TForm1& form) {
    return stock::Search{
        .run = form.valueSearchRun,
        .stockView = form.Table15,
        .stockProduct = form.Table15Produto,
        .product = form.Table8Produtos,
        .begin =
            [&form] {
                // 1-3. The stock row being looked at enters edit state unchanged; the provisional
                //      balance is the acquisition's cost.
                form.Table4.Edit();
                form.Table15.Edit();
                form.Table4Total.setAsFloat(form.Table2Total.AsFloat());
            },
        .onMatch =
            [&form] {
                // 4. The row's value plus the acquisition's cost.
                form.Table4Total.setAsFloat(data::toDouble(
                    data::add(Extended{form.Table15Total.AsFloat()}, form.Table2Total.AsFloat())));
            },
    };
}

}  // namespace

void TForm1::Timer14Timer() {
    stock::tick(quantitySearch(*this));
}

void TForm1::Timer15Timer() {
    stock::tick(valueSearch(*this));
}

void TForm1::Image40Click() {
    steps::writeTypedFigures({DBEdit12, DBEdit37});
    // 1. The acquisition's date, unit cost, number, value and quantity are required.
    if (!steps::requiredBoxesFilled({DBEdit8, DBEdit13, DBEdit9, DBEdit10, DBEdit12})) return;
    // The save stores the product row, so it needs a stored product current.
    if (!steps::storedRowCurrent(Table8)) return;
    // 2. The work happens on the next tick.
    Timer5.setEnabled(true);
}

void TForm1::Timer5Timer() {
    // A failed save is reported once and must not repeat what already succeeded: the timer stops
    // before anything that can fail. The clerk corrects the data and saves again.
    Timer5.setEnabled(false);
    steps::writeTypedFigures({DBEdit12, DBEdit37});
    if (!steps::storedRowCurrent(Table8)) return;
    // A calculation dropped since the click (the product view moved off its product, a figure
    // it read changed) leaves the computed boxes empty: nothing of it is stored.
    if (!acquisitionRows.done(0)) {
        ui::Dialogs::current().message(steps::kFillRequired);
        return;
    }
    // A search still running, or stopped by a failure, completes first, so that the stock row
    // gets its final balance; when it cannot, nothing is stored.
    stock::complete(quantitySearch(*this));
    stock::complete(valueSearch(*this));

    // Steps 1 to 10 store the three rows as one unit of work: all of them or, on a refusal,
    // none, with every view keeping its pending row so that saving again stores them once.
    PreparedRows::Saving saving(acquisitionRows);
    data::UnitOfWork work({&Table8, &Table4, &Table2});
    // A save that a lost connection left in doubt and that proves stored is not stored again:
    // the screen goes on as after it.
    if (!work.storedBefore()) {
        // 1. The new stock row is inserting.
        Table4.Edit();
        // 3. The acquisition's cost once more: quantity times unit cost.
        const double unitCost = Table2CU.AsFloat();
        Table2Total.setAsFloat(
            data::toDouble(data::multiply(Table2Quantidade.AsFloat(), unitCost)));
        // 5-7. The stock row: product name, date and unit cost, and the balance: the product's
        //      latest balance in the stock file as it stands inside this unit, plus this
        //      acquisition as it is stored, so that a save another program made since the searches
        //      ran counts too. It goes where every later search meets it first; from here the
        //      product's other saves wait.
        data::prepareStockRow(Table4, {.direction = data::StockMovement::Direction::Entry,
                                       .date = Table2Data.AsString(),
                                       .product = Table8Produtos.AsString(),
                                       .quantity = Table2Quantidade.AsFloat(),
                                       .unitCost = Table2CU.AsFloat(),
                                       .total = Table2Total.AsFloat()});
        // 4. The acquisition's product name (it keeps as many characters as it holds).
        Table2Produto.setAsString(Table8Produtos.AsString());
        // 8. The product row with its new unit cost (the calculation's, which a re-read of the
        //    product view may have taken out of its pending row).
        Table8.Edit();
        saving.writeProductChanges();
        Table8.Post();
        // 9. The stock row.
        Table4.Edit();
        Table4.Post();
        // 10. The acquisition.
        Table2.Edit();
        Table2.Post();
        work.commit();
    }
    saving.stored();
    // 2. The progress box runs once the save is stored, never for a save that was refused.
    Timer7.setEnabled(true);
    // 11-13. The next acquisition, a new product row, the next stock row.
    Table2.Insert();
    Table8.Insert();
    Table4.Insert();
    // 14. Empty the search box; when it held text its change handler re-reads the product view.
    Edit8->setText("");
}
