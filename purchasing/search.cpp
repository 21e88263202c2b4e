// The product search: a selector with the one item "Produtos" switches a view's filter on, and a
// search box narrows it to the products whose name contains the typed text.

#include "app/form.h"
#include "app/layout.h"
#include "purchasing/look.h"

namespace {

const std::string kProductsItem = "Produtos";

struct SearchControls {
    ui::Label* orderLabel;
    ui::ComboBox* selector;
    ui::Label* searchLabel;
    ui::EditBox* searchBox;
};

// Builds a selector and a search box with their labels, in the look both searches share.
SearchControls buildSearch(QWidget* parent, QPoint orderLabel, QRect selector, QPoint searchLabel,
                           QRect searchBox) {
    SearchControls controls{};
    controls.orderLabel = layout::label(parent, QStringLiteral("Ordem:"), orderLabel.x(),
                                        orderLabel.y(), purchasing::kSearchLabelFont);
    controls.selector = new ui::ComboBox(parent);
    ui::place(controls.selector, selector.x(), selector.y(), selector.width(), selector.height());
    controls.selector->setItems({QString::fromStdString(kProductsItem)});
    controls.searchLabel = layout::label(parent, QStringLiteral("Consultar:"), searchLabel.x(),
                                         searchLabel.y(), purchasing::kSearchLabelFont);
    controls.searchBox = new ui::EditBox(parent);
    ui::place(controls.searchBox, searchBox.x(), searchBox.y(), searchBox.width(),
              searchBox.height());
    controls.selector->setColor(ui::colors::clActiveCaption);
    controls.searchBox->setColor(ui::colors::clActiveCaption);
    for (QWidget* widget :
         {static_cast<QWidget*>(controls.selector), static_cast<QWidget*>(controls.searchBox)}) {
        ui::applyFont(widget, purchasing::kSearchBoxFont);
        widget->setCursor(Qt::PointingHandCursor);
    }
    return controls;
}

// Upper case for the 26 unaccented letters only; every other byte stays as it is.
std::string upperAscii(std::string text) {
    for (char& character : text)
        if (character >= 'a' && character <= 'z') character = static_cast<char>(character - 32);
    return text;
}

// The filter test both searches share.
void acceptContaining(const std::string& selectorText, const std::string& productName,
                      const std::string& searchText, bool& accept) {
    // 1. Any selector text other than the item itself lets every row through.
    if (selectorText != kProductsItem) return;
    // 2-4. The search text, upper-cased, must occur in the upper-cased name; an empty search
    //      text occurs nowhere.
    const std::string name = upperAscii(productName);
    const std::string search = upperAscii(searchText);
    accept = !search.empty() && name.find(search) != std::string::npos;
}

// The same test as the store evaluates it, read from the same texts at each read of the view.
engine::RowFilter predicateContaining(const std::string& selectorText,
                                      const data::Field& productName,
                                      const std::string& searchText) {
    if (selectorText != kProductsItem) return data::acceptEverything();
    if (searchText.empty()) return data::acceptNothing();
    return data::acceptContainingFolded(productName, searchText);
}

}  // namespace

void TForm1::buildAcquisitionSearch() {
    const SearchControls controls =
        buildSearch(AquisicaoPage, {400, 8}, {448, 0, 89, 21}, {352, 48}, {416, 40, 121, 21});
    Label56 = controls.orderLabel;
    ComboBox2 = controls.selector;
    Label53 = controls.searchLabel;
    Edit8 = controls.searchBox;
}

void TForm1::buildSalesSearch() {
    const SearchControls controls =
        buildSearch(Panel4, {464, 8}, {440, 24, 89, 21}, {464, 48}, {424, 64, 137, 21});
    Label57 = controls.orderLabel;
    ComboBox1 = controls.selector;
    Label50 = controls.searchLabel;
    Edit7 = controls.searchBox;
}

void TForm1::bindPurchasingHandlers() {
    Image42->OnClick = [this] { Image42Click(); };
    Timer4.OnTimer = [this] { Timer4Timer(); };
    ComboBox2->OnClick = [this] { ComboBox2Click(); };
    Edit8->OnChange = [this] { Edit8Change(); };
    Table8.OnFilterRecord = [this](data::Table& dataSet, bool& accept) {
        Table8FilterRecord(dataSet, accept);
    };
    Table8.filterPredicate = [this] {
        return predicateContaining(ComboBox2->Text(), Table8Produtos, Edit8->Text());
    };
    ComboBox1->OnClick = [this] { ComboBox1Click(); };
    Edit7->OnChange = [this] { Edit7Change(); };
    Table1.OnFilterRecord = [this](data::Table& dataSet, bool& accept) {
        Table1FilterRecord(dataSet, accept);
    };
    Table1.filterPredicate = [this] {
        return predicateContaining(ComboBox1->Text(), Table1Produtos, Edit7->Text());
    };
    BitBtn13->OnClick = [this] { BitBtn13Click(); };
    BitBtn14->OnClick = [this] { BitBtn14Click(); };
    Timer14.OnTimer = [this] { Timer14Timer(); };
    Timer15.OnTimer = [this] { Timer15Timer(); };
    Image40->OnClick = [this] { Image40Click(); };
    Timer5.OnTimer = [this] { Timer5Timer(); };
    // A rate retyped after the calculation drops it.
    Edit1->OnChange = [this] { acquisitionRows.check(); };
}

void TForm1::ComboBox2Click() {
    Table8.setFiltered(ComboBox2->Text() == kProductsItem);
}

void TForm1::ComboBox1Click() {
    Table1.setFiltered(ComboBox1->Text() == kProductsItem);
}

void TForm1::Table8FilterRecord(data::Table&, bool& accept) {
    acceptContaining(ComboBox2->Text(), Table8Produtos.AsString(), Edit8->Text(), accept);
}

void TForm1::Table1FilterRecord(data::Table&, bool& accept) {
    acceptContaining(ComboBox1->Text(), Table1Produtos.AsString(), Edit7->Text(), accept);
}

void TForm1::Edit8Change() {
    // 1. Read the view again under the new search text. Still on the product calculated for, the
    //    product row keeps the calculation's unit cost, which the save stores.
    Table8.Refresh();
    acquisitionRows.keepProductChanges();
    // 2. The product boxes' text shows only while the search box holds text.
    for (ui::DBEdit* box : {DBEdit7, DBEdit37, DBEdit19})
        box->setTextColor(Edit8->Text().empty() ? purchasing::kLightGrey : ui::colors::clNavy);
}

void TForm1::Edit7Change() {
    // Still on the product of the sale, the product row keeps the purchase value the tax step
    // wrote, which the save stores with the profit figured from it.
    Table1.Refresh();
    saleRows.keepProductChanges();
}
