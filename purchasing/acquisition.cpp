// The "Aquisição de Mercadorias" tab and the purchase invoice calculation: invoice value, the
// ICMS in it, the net unit cost (also the product's new unit cost) and the acquisition's cost.

#include "app/artwork.h"
#include "app/form.h"
#include "app/layout.h"
#include "app/steps.h"
#include "data/numbers.h"
#include "purchasing/look.h"

using purchasing::kLightGrey;
using purchasing::kScreenFont;

void TForm1::buildAcquisitionTab() {
    QWidget* page = AquisicaoPage;
    Image15 =
        layout::picture(page, 0, -8, 289, 33,
                        artwork::heading(289, 33, QString::fromUtf8("Aquisição de Mercadorias")));
    Image14 = layout::picture(page, 448, 224, 105, 201, artwork::acquisitionDrawing());
    buildAcquisitionSearch();
    DBNavigator9 =
        new ui::DBNavigator(page, &DataSource8, {ui::DBNavigator::Prior, ui::DBNavigator::Next});
    ui::place(DBNavigator9, 304, 0, 80, 18);

    struct SeparatorSpec {
        ui::Bevel** target;
        ui::Bevel::Shape shape;
        int left, top, width, height;
    };
    const SeparatorSpec separators[] = {
        {&Bevel12, ui::Bevel::Shape::TopLine, 0, 104, 537, 9},
        {&Bevel4, ui::Bevel::Shape::TopLine, 0, 176, 177, 9},
        {&Bevel5, ui::Bevel::Shape::TopLine, 0, 224, 177, 9},
        {&Bevel6, ui::Bevel::Shape::TopLine, 0, 280, 177, 9},
        {&Bevel1, ui::Bevel::Shape::Frame, 192, 192, 257, 73},
        {&Bevel15, ui::Bevel::Shape::TopLine, 0, 328, 177, 1},
        {&Bevel2, ui::Bevel::Shape::Frame, 216, 288, 217, 73},
    };
    for (const SeparatorSpec& entry : separators)
        *entry.target =
            layout::bevel(page, entry.shape, entry.left, entry.top, entry.width, entry.height);

    struct LabelSpec {
        ui::Label** target;
        const char* caption;
        int left, top;
        int textColor;
    };
    const LabelSpec labels[] = {
        {&Label28, "Fornecedor:", 8, 48, ui::colors::clNavy},
        {&Label48, "Produto:", 8, 80, ui::colors::clNavy},
        {&Label35, "Valor Unitário:", 328, 80, ui::colors::clNavy},
        {&Label18, "NOTA FISCAL", 208, 120, ui::colors::clRed},
        {&Label20, "Data:", 16, 160, ui::colors::clNavy},
        {&Label19, "Número:", 16, 208, ui::colors::clNavy},
        {&Label23, "Quantidade:", 16, 264, ui::colors::clNavy},
        {&Label21, "Valor Total da Nota:", 200, 200, ui::colors::clNavy},
        {&Label24, "Custo Unitário:", 200, 240, ui::colors::clNavy},
        {&Label22, "ICMS:", 8, 312, ui::colors::clNavy},
        {&Label42, "%", 96, 304, ui::colors::clNavy},
        {&Label55, "ICMS:", 224, 304, ui::colors::clNavy},
        {&Label66, "Custo:", 224, 336, ui::colors::clNavy},
    };
    for (const LabelSpec& entry : labels) {
        ui::FontSpec font = kScreenFont;
        font.color = entry.textColor;
        *entry.target =
            layout::label(page, QString::fromUtf8(entry.caption), entry.left, entry.top, font);
    }

    struct BoxSpec {
        ui::DBEdit** target;
        data::DataSource* source;
        const char* field;
        int left, top, width;
        layout::BoxLook look;
    };
    const BoxSpec boxes[] = {
        {&DBEdit19, &DataSource8, "Nome", 88, 40, 225, {.color = kLightGrey, .readOnly = true}},
        {&DBEdit7, &DataSource8, "Produtos", 72, 72, 241, {.color = kLightGrey, .readOnly = true}},
        {&DBEdit37, &DataSource8, "Valor", 424, 72, 97, {.color = kLightGrey}},
        {&DBEdit8, &DataSource2, "Data", 104, 152, 73, {}},
        {&DBEdit9, &DataSource2, "Número", 104, 200, 73, {.color = ui::colors::clWhite}},
        {&DBEdit12, &DataSource2, "Quantidade", 104, 256, 73, {}},
        {&DBEdit10, &DataSource2, "Valor", 328, 200, 113, {.color = kLightGrey, .readOnly = true}},
        {&DBEdit13,
         &DataSource2,
         "C.U.",
         328,
         232,
         113,
         {.color = kLightGrey, .readOnly = true, .maxLength = 8}},
        {&DBEdit42, &DataSource2, "ICMS", 272, 296, 153, {.color = kLightGrey, .readOnly = true}},
        {&DBEdit30, &DataSource2, "Total", 272, 328, 153, {.color = kLightGrey, .readOnly = true}},
        // Present on the tab but never shown.
        {&DBEdit20,
         &DataSource8,
         "C.U.",
         0,
         0,
         64,
         {.readOnly = true, .visible = false, .maxLength = 8}},
        {&DBEdit11, &DataSource4, "Quantidade", 0, 0, 64, {.readOnly = true, .visible = false}},
        {&DBEdit23, &DataSource4, "Total", 0, 0, 64, {.readOnly = true, .visible = false}},
        {&DBEdit14, &DataSource14, "Quantidade", 0, 0, 64, {.readOnly = true, .visible = false}},
    };
    for (const BoxSpec& entry : boxes)
        *entry.target = layout::dbEdit(page, entry.source, entry.field, entry.left, entry.top,
                                       entry.width, 23, entry.look);
    // The product boxes' text is the colour of their background until a search text is typed.
    for (ui::DBEdit* box : {DBEdit19, DBEdit7, DBEdit37}) box->setTextColor(kLightGrey);

    Edit1 = new ui::EditBox(page);
    ui::place(Edit1, 56, 304, 33, 23);
    Edit1->setColor(kLightGrey);
    Edit1->setText("17");

    BitBtn13 = new ui::BitBtn(page, QString());
    BitBtn13->setGlyph(artwork::magnifierGlyph(true));
    ui::place(BitBtn13, 112, 304, 33, 25);
    BitBtn14 = new ui::BitBtn(page, QString());
    BitBtn14->setGlyph(artwork::magnifierGlyph(false));
    ui::place(BitBtn14, 152, 304, 33, 25);

    Image40 = layout::picture(page, 236, 388, 125, 33,
                              artwork::roundButton(125, 33, QStringLiteral("GRAVAR")));
    Image40->setCursor(Qt::PointingHandCursor);

    layout::chainTabOrder({ComboBox2, Edit8, DBEdit8, DBEdit9, DBEdit12, DBEdit10, DBEdit13,
                           DBEdit7, DBEdit30, Edit1, DBEdit37, DBEdit42, DBNavigator9, DBEdit19,
                           BitBtn13, BitBtn14});
    buildInvoiceDrop();
}

void TForm1::BitBtn13Click() {
    calculateAcquisition(true);
}

void TForm1::BitBtn14Click() {
    calculateAcquisition(false);
}

void TForm1::calculateAcquisition(bool totalFromUnitCost) {
    using data::divide;
    using data::multiply;
    using data::subtract;
    using data::toDouble;

    // The calculation writes the product's new unit cost, so it needs a stored product: never
    // an empty row that the save would then store as a product.
    if (!steps::storedRowCurrent(Table8)) return;
    // The acquisition counts as calculated only once this step has run to its end.
    acquisitionRows.begin(0);

    // 1-2. The acquisition is inserting; the product row enters edit state.
    Table2.Edit();
    Table8.Edit();
    // 3. The stock searches start from the first row.
    Table14.First();
    Table15.First();
    // 4. The ICMS rate, a whole number of percent.
    const data::Extended rate = data::textToInteger(Edit1->Text());

    // Every value is read from its field when used: V is read back after it is stored.
    const auto quantity = [this] { return data::Extended{Table2Quantidade.AsFloat()}; };
    const auto invoiceValue = [this] { return data::Extended{Table2Valor.AsFloat()}; };
    const auto icmsOfValue = [&] { return divide(multiply(invoiceValue(), rate), 100); };
    const auto netUnitCost = [&] {
        return divide(subtract(invoiceValue(), icmsOfValue()), quantity());
    };

    // 5. Invoice value: quantity times the product's unit value.
    Table2Valor.setAsFloat(toDouble(multiply(quantity(), Table8Valor.AsFloat())));
    // 6-7. Net unit cost, computed anew for the acquisition and for the product.
    Table2CU.setAsFloat(toDouble(netUnitCost()));
    Table8CU.setAsFloat(toDouble(netUnitCost()));
    // 8. The acquisition's cost, by the button pressed.
    if (totalFromUnitCost)
        Table2Total.setAsFloat(toDouble(multiply(quantity(), Table2CU.AsFloat())));
    else
        Table2Total.setAsFloat(toDouble(subtract(invoiceValue(), icmsOfValue())));
    // 9. The ICMS in the invoice value.
    Table2ICMS.setAsFloat(toDouble(icmsOfValue()));
    // 10. Start the two stock-entry searches.
    quantitySearchRun.start();
    valueSearchRun.start();
    // What the calculation wrote waits for the save: no settling stores it half-made, and a move
    // of the product view to another product drops it.
    acquisitionRows.prepare();
    acquisitionRows.finish(0);
}
