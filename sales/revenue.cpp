// The sale's figures after its price: the revenue of the quantity sold, then the PIS, COFINS and
// ICMS on that revenue, their total, the purchase value of the quantity and the profit.

#include "app/form.h"
#include "app/steps.h"
#include "data/numbers.h"
#include "sales/sales.h"
#include "ui/dialogs.h"

void TForm1::BitBtn7Click() {
    // 1. A price and a quantity are required, the price box tested first.
    if (!steps::requiredBoxesFilled({DBEdit22, DBEdit16})) return;
    // The revenue counts as figured only once this step has run to its end.
    saleRows.begin(sales::kRevenueStep);
    // 2. Revenue: quantity times the unit selling price.
    const double price = Table3PV.AsFloat();
    Table3Receita.setAsFloat(data::toDouble(data::multiply(Table3Quantidade.AsFloat(), price)));
    saleRows.finish(sales::kRevenueStep);
}

void TForm1::BitBtn8Click() {
    // 1. The taxes are figured on a revenue.
    if (DBEdit24->Text().empty()) {
        ui::Dialogs::current().message(sales::kNeedRevenue);
        return;
    }
    // 2. The work happens on the next tick.
    Timer13.setEnabled(true);
}

void TForm1::Timer13Timer() {
    using data::divide;
    using data::Extended;
    using data::multiply;
    using data::toDouble;

    // A failed step is reported once: the timer stops before anything that can fail, and the
    // clerk corrects the rate and presses the button again.
    Timer13.setEnabled(false);
    // The step writes into the product row, so it needs a stored product current.
    if (!steps::storedRowCurrent(Table1)) return;
    // The taxes count as figured only once this step has run to its end.
    saleRows.begin(sales::kTaxStep);
    // 1. The rates, before anything is written. The sale's ICMS is the rate in the ICMS row's
    //    box (the margin box holds the margin, no tax rate).
    const double pis = sales::rate(*Edit3);
    const double cofins = sales::rate(*Edit4);
    const double icms = sales::rate(*Edit6);
    // 2-3. The product row enters edit state; the purchase value shows.
    Table1.Edit();
    DBEdit44->setTextColor(ui::colors::clNavy);
    // 4. The purchase value of the quantity, kept in the product's "ICMS".
    const double unitValue = Table1Valor.AsFloat();
    Table1ICMS.setAsFloat(toDouble(multiply(unitValue, Table3Quantidade.AsFloat())));
    // 5-7. Each tax on the revenue as last figured, read afresh for each.
    const auto taxOnRevenue = [this](double rate) {
        return toDouble(divide(multiply(Table3Receita.AsFloat(), rate), 100));
    };
    Table3PIS.setAsFloat(taxOnRevenue(pis));
    Table3COFINS.setAsFloat(taxOnRevenue(cofins));
    Table3ICMS.setAsFloat(taxOnRevenue(icms));
    // 8. The taxes' total, read back from their fields.
    Table3Impostos.setAsFloat(toDouble(data::add(
        data::add(Extended{Table3PIS.AsFloat()}, Table3COFINS.AsFloat()), Table3ICMS.AsFloat())));
    // 9. Profit: revenue less the taxes less the purchase value.
    Table3Lucro.setAsFloat(toDouble(
        data::subtract(data::subtract(Extended{Table3Receita.AsFloat()}, Table3Impostos.AsFloat()),
                       Table1ICMS.AsFloat())));
    // The product's new figure waits for the sale's save with the rest of the sale.
    saleRows.finish(sales::kTaxStep);
}
