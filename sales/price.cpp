// The sales-price screen and the selling price: the cost of the quantity sold and the unit price
// by the markup divisor over the PIS, COFINS, ICMS and margin rates, which stay locked until
// their unlock buttons are pressed.

#include "app/artwork.h"
#include "app/form.h"
#include "app/layout.h"
#include "app/steps.h"
#include "data/numbers.h"
#include "purchasing/look.h"
#include "sales/sales.h"

using purchasing::kLightGrey;

namespace {

// Captions stand in bold navy unless their row says otherwise.
const ui::FontSpec kCaptionFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clNavy, true};

// The bands' own colours.
constexpr int kSupplierBandColor = 16642802;
constexpr int kProductBandColor = 16771304;

}  // namespace

void TForm1::buildSalesPriceScreen() {
    QWidget* screen = Panel4;

    // The bands and panels first: every control of the screen itself lies over them.
    struct PanelSpec {
        ui::Panel** target;
        int left, top, width, height;
        int color;
    };
    const PanelSpec panels[] = {
        {&Panel18, 8, 96, 537, 41, kSupplierBandColor},
        {&Panel11, 8, 136, 537, 41, kProductBandColor},
        {&Panel13, 32, 224, 305, 169, kLightGrey},
        {&Panel12, 344, 224, 209, 169, kLightGrey},
    };
    for (const PanelSpec& entry : panels) {
        auto* panel = new ui::Panel(screen);
        panel->setColor(entry.color);
        ui::place(panel, entry.left, entry.top, entry.width, entry.height);
        *entry.target = panel;
    }
    // Places in the table below are the screen's; a control inside a band or panel is placed
    // there at the same spot.
    const auto inScreen = [screen](QWidget* parent, int left, int top) {
        return parent->mapFrom(screen, QPoint(left, top));
    };

    struct LabelSpec {
        ui::Label** target;
        QWidget* parent;
        const char* caption;
        int left, top;
        int color;
    };
    const LabelSpec labels[] = {
        {&Label26, Panel18, "Fornecedor:", 24, 104, ui::colors::clNavy},
        {&Label51, Panel11, "Produto:", 16, 144, ui::colors::clNavy},
        {&Label52, Panel11, "Custo Unitário:", 288, 152, ui::colors::clNavy},
        {&Label37, screen, "Data:", 56, 192, ui::colors::clNavy},
        {&Label27, screen, "Quantidade:", 240, 192, ui::colors::clNavy},
        {&Label30, Panel13, "IMPOSTOS:", 144, 232, ui::colors::clRed},
        {&Label29, Panel13, "PIS:", 80, 256, ui::colors::clNavy},
        {&Label31, Panel13, "COFINS:", 80, 288, ui::colors::clNavy},
        {&Label32, Panel13, "ICMS:", 80, 320, ui::colors::clNavy},
        {&Label33, Panel13, "ML:", 64, 352, ui::colors::clNavy},
        {&Label38, Panel13, "%", 168, 256, ui::colors::clNavy},
        {&Label40, Panel13, "%", 168, 288, ui::colors::clNavy},
        {&Label39, Panel13, "%", 168, 320, ui::colors::clNavy},
        {&Label41, Panel13, "%", 136, 352, ui::colors::clNavy},
        {&Label64, Panel13, "=", 192, 256, ui::colors::clNavy},
        {&Label62, Panel13, "=", 192, 288, ui::colors::clNavy},
        {&Label63, Panel13, "=", 192, 320, ui::colors::clNavy},
        {&Label65, Panel13, "Total:", 176, 360, ui::colors::clNavy},
        {&Label34, Panel12, "Preço de Vendas:", 415, 232, ui::colors::clNavy},
        {&Label36, Panel12, "Receita:", 436, 288, ui::colors::clNavy},
        {&Label49, Panel12, "Lucro:", 440, 328, ui::colors::clNavy},
        {&Label59, screen, "Valor Unitário:", 32, 408, ui::colors::clNavy},
        {&Label60, screen, "Valor de Compra:", 232, 408, ui::colors::clNavy},
    };
    for (const LabelSpec& entry : labels) {
        ui::FontSpec font = kCaptionFont;
        font.color = entry.color;
        const QPoint at = inScreen(entry.parent, entry.left, entry.top);
        *entry.target =
            layout::label(entry.parent, QString::fromUtf8(entry.caption), at.x(), at.y(), font);
    }

    // The unlock buttons lie in the tax panel.
    struct UnlockSpec {
        ui::BitBtn** target;
        int top;
    };
    const UnlockSpec unlocks[] = {
        {&BitBtn9, 252}, {&BitBtn10, 284}, {&BitBtn11, 316}, {&BitBtn12, 348}};
    for (const UnlockSpec& entry : unlocks) {
        auto* button = new ui::BitBtn(Panel13, QString());
        button->setGlyph(artwork::handWritingGlyph());
        const QPoint at = inScreen(Panel13, 36, entry.top);
        ui::place(button, at.x(), at.y(), 21, 25);
        *entry.target = button;
    }

    Image16 = layout::picture(screen, 160, 8, 209, 41,
                              artwork::heading(209, 41, QString::fromUtf8("PREÇO DE VENDA")));
    buildSalesSearch();
    DBNavigator8 =
        new ui::DBNavigator(screen, &DataSource1, {ui::DBNavigator::Prior, ui::DBNavigator::Next});
    ui::place(DBNavigator8, 408, 104, 116, 18);

    struct BoxSpec {
        ui::DBEdit** target;
        QWidget* parent;
        data::DataSource* source;
        const char* field;
        int left, top, width;
        layout::BoxLook look;
    };
    const layout::BoxLook productLook{
        .color = kLightGrey, .readOnly = true, .textColor = ui::colors::clNavy};
    const layout::BoxLook figureLook{.color = kLightGrey, .readOnly = true};
    const layout::BoxLook resultLook{.color = kLightGrey, .readOnly = true, .enabled = false};
    const BoxSpec boxes[] = {
        {&DBEdit18, Panel18, &DataSource1, "Nome", 108, 104, 269, productLook},
        {&DBEdit15, screen, &DataSource1, "Produtos", 72, 144, 185, productLook},
        {&DBEdit17,
         screen,
         &DataSource1,
         "C.U.",
         392,
         144,
         97,
         {.color = kLightGrey, .maxLength = 8, .textColor = ui::colors::clNavy}},
        {&DBEdit25, screen, &DataSource3, "Data", 104, 184, 105, {.color = ui::colors::clWhite}},
        {&DBEdit16,
         screen,
         &DataSource3,
         "Quantidade",
         320,
         184,
         121,
         {.color = ui::colors::clWhite}},
        {&DBEdit21, screen, &DataSource3, "PIS", 216, 256, 105, figureLook},
        {&DBEdit39, screen, &DataSource3, "COFINS", 216, 288, 105, figureLook},
        {&DBEdit40, screen, &DataSource3, "ICMS", 216, 320, 105, figureLook},
        {&DBEdit41, screen, &DataSource3, "Impostos", 216, 360, 105, figureLook},
        {&DBEdit22, screen, &DataSource3, "PV", 416, 264, 121, resultLook},
        {&DBEdit24, screen, &DataSource3, "Receita", 416, 304, 121, resultLook},
        {&DBEdit38, screen, &DataSource3, "Lucro", 416, 344, 121, resultLook},
        {&DBEdit43, screen, &DataSource1, "Valor", 120, 400, 105, productLook},
        // The purchase value's text is the colour of its background until the tax step.
        {&DBEdit44,
         screen,
         &DataSource1,
         "ICMS",
         336,
         400,
         137,
         {.color = kLightGrey, .readOnly = true, .textColor = kLightGrey}},
    };
    for (const BoxSpec& entry : boxes) {
        const QPoint at = inScreen(entry.parent, entry.left, entry.top);
        *entry.target = layout::dbEdit(entry.parent, entry.source, entry.field, at.x(), at.y(),
                                       entry.width, 21, entry.look);
    }

    struct RateSpec {
        ui::EditBox** target;
        const char* defaultText;
        int left, top, width;
    };
    const RateSpec rates[] = {
        {&Edit3, "0,65", 136, 256, 33},
        {&Edit4, "3", 136, 288, 33},
        {&Edit6, "17", 136, 320, 33},
        {&Edit5, "30", 104, 352, 25},
    };
    for (const RateSpec& entry : rates) {
        auto* box = new ui::EditBox(screen);
        ui::place(box, entry.left, entry.top, entry.width, 21);
        box->setColor(kLightGrey);
        box->setText(entry.defaultText);
        box->setReadOnly(true);
        *entry.target = box;
    }

    struct StepSpec {
        ui::BitBtn** target;
        int top;
    };
    const StepSpec stepButtons[] = {{&BitBtn6, 256}, {&BitBtn7, 296}, {&BitBtn8, 336}};
    for (const StepSpec& entry : stepButtons) {
        auto* button = new ui::BitBtn(screen, QString());
        button->setGlyph(artwork::calculatorGlyph());
        ui::place(button, 376, entry.top, 33, 25);
        *entry.target = button;
    }

    Image38 = layout::picture(screen, 228, 436, 125, 33,
                              artwork::roundButton(125, 33, QStringLiteral("GRAVAR")));
    Image38->setCursor(Qt::PointingHandCursor);
    Image20 = layout::picture(screen, 480, 400, 73, 73, artwork::moneyBag());

    layout::chainTabOrder({DBEdit15,  DBEdit16, DBEdit25, DBEdit17, DBEdit22, DBEdit24,    BitBtn6,
                           BitBtn7,   Edit3,    Edit4,    Edit5,    Edit6,    BitBtn8,     DBEdit38,
                           ComboBox1, Edit7,    Panel11,  DBEdit21, DBEdit39, DBEdit40,    DBEdit41,
                           Panel12,   Panel13,  DBEdit43, DBEdit44, Panel18,  DBNavigator8});
}

void TForm1::bindSalesHandlers() {
    BitBtn6->OnClick = [this] { BitBtn6Click(); };
    BitBtn9->OnClick = [this] { BitBtn9Click(); };
    BitBtn10->OnClick = [this] { BitBtn10Click(); };
    BitBtn11->OnClick = [this] { BitBtn11Click(); };
    BitBtn12->OnClick = [this] { BitBtn12Click(); };
    BitBtn7->OnClick = [this] { BitBtn7Click(); };
    BitBtn8->OnClick = [this] { BitBtn8Click(); };
    Timer13.OnTimer = [this] { Timer13Timer(); };
    Timer16.OnTimer = [this] { Timer16Timer(); };
    Timer17.OnTimer = [this] { Timer17Timer(); };
    Image38->OnClick = [this] { Image38Click(); };
    Timer6.OnTimer = [this] { Timer6Timer(); };
    // A rate retyped after a step that read it drops that step and the later ones.
    for (ui::EditBox* box : {Edit3, Edit4, Edit5, Edit6})
        box->OnChange = [this] { saleRows.check(); };
}

// --- Unlocking the rate boxes --------------------------------------------------------------

void TForm1::BitBtn9Click() {
    Edit3->setReadOnly(false);
}
void TForm1::BitBtn10Click() {
    Edit4->setReadOnly(false);
}
void TForm1::BitBtn11Click() {
    Edit6->setReadOnly(false);
}
void TForm1::BitBtn12Click() {
    Edit5->setReadOnly(false);
}

// --- The price step ------------------------------------------------------------------------

void TForm1::BitBtn6Click() {
    using data::Extended;

    // The price step writes into the product row and the save stores it, so it needs a stored
    // product: never an empty row that the save would then store as a product.
    if (!steps::storedRowCurrent(Table1)) return;

    // The sale counts as priced only once this step has run to its end: a failure on the way
    // leaves it unpriced, and the save asks for the price.
    saleRows.begin(sales::kPriceStep);
    // 2-3. The pending sale is inserting; the product row enters edit state.
    Table3.Edit();
    Table1.Edit();
    // 1. The sale's own new stock row, held with the sale out of settling from here on, so that
    //    a failure below leaves nothing half-made for a settle to store. Pressed again, the
    //    price step keeps this row, which its searches write afresh; a row another step left
    //    pending there is dropped, never stored without its product and date.
    saleRows.prepare();
    // 4. The cost of the quantity: quantity times the product's unit cost.
    const double unitCost = Table1CU.AsFloat();
    Table3Total.setAsFloat(data::toDouble(data::multiply(Table3Quantidade.AsFloat(), unitCost)));
    // 5. The provisional balance: the quantity sold.
    Table4Quantidade.setAsFloat(Table3Quantidade.AsFloat());
    // 6-7. The two stock-exit searches, from the stock file's first row.
    Table14.First();
    Table15.First();
    valueExitSearchRun.start();
    quantityExitSearchRun.start();
    // 8. The rates, in this order.
    const double pis = sales::rate(*Edit3);
    const double cofins = sales::rate(*Edit4);
    const double margin = sales::rate(*Edit5);
    const double icms = sales::rate(*Edit6);
    // 9. The unit cost is required.
    if (!steps::requiredBoxesFilled({DBEdit17})) return;
    // 10. PV = C.U. / (1 - (PIS + COFINS + ML + ICMS) / 100), the sum added in this order.
    const Extended rateSum = data::add(data::add(data::add(pis, cofins), margin), icms);
    const Extended divisor = data::subtract(1, data::divide(rateSum, 100));
    Table3PV.setAsFloat(data::toDouble(data::divide(Table1CU.AsFloat(), divisor)));
    saleRows.finish(sales::kPriceStep);
}
