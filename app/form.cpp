#include "app/form.h"

#include <QResizeEvent>

#include "app/artwork.h"
#include "app/layout.h"
#include "app/steps.h"
#include "ui/application.h"

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 553;

const ui::FontSpec kScreenFont{QStringLiteral("Arial Black"), -11, ui::colors::clNavy, false,
                               false};

}  // namespace

TForm1::TForm1(engine::Driver& driver) : driver_(driver) {
    setWindowTitle(ui::Application::title());
    setWindowIcon(artwork::windowIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    resize(kClientWidth, kClientHeight);
    // The window may grow, but shrunk below its layout it would hide GRAVAR and "Sair".
    setMinimumSize(kClientWidth, kClientHeight);
    move(-2, -2);
    ui::applyColor(this, ui::colors::clWhite);
    ui::applyFont(this, ui::FontSpec{});

    // The views open with the window; a view that cannot open stops it here.
    openViews(driver);

    buildShell();
    buildWelcomeScreen();
    buildProgressBox();
    buildRegistrationTab();
    buildAcquisitionTab();
    buildSalesPriceScreen();
    buildStockScreen();
    buildReportMenu();
    buildReportScreens();
    bindShellHandlers();
    bindBannerHandlers();
    bindPurchasingHandlers();
    bindSalesHandlers();
    buildReportMenus();

    // Windowed controls of the background lie above its pictures and labels, each above those
    // before it in this order.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{Panel2, Edit2, Panel3, MonthCalendar1, Panel10, Panel5,
                                         Panel9, Panel14, Panel17, Panel16, Panel15, Panel4})
        widget->raise();
    layout::chainTabOrder({Panel2, Edit2, Panel3, MonthCalendar1, Panel4, Panel5, Panel10, Panel14,
                           Panel15, Panel16, Panel17, Panel9});
}

TForm1::~TForm1() {
    // Pending rows are dropped unstored, then the controls go while their data sources still
    // exist.
    closeViews();
    delete Panel1;
}

void TForm1::resizeEvent(QResizeEvent* event) {
    // Only the background follows the window.
    if (Panel1) Panel1->resize(event->size());
    QWidget::resizeEvent(event);
}

void TForm1::buildShell() {
    Panel1 = new ui::Panel(this);
    Panel1->setBorderSingle(false);
    Panel1->setColor(ui::colors::clWhite);
    ui::place(Panel1, 0, 0, kClientWidth, kClientHeight);

    struct PictureSpec {
        ui::Picture** target;
        int left, top, width, height;
        QPixmap (*draw)();
    };
    const PictureSpec pictures[] = {
        {&Image1, 48, 0, 729, 33, artwork::menuBar},
        {&Image2, 0, 32, 209, 337, artwork::sideColumn},
        {&Image5, 248, 515, 289, 33, artwork::brandStrip},
        {&Image4, 544, 515, 41, 33, artwork::calculatorIcon},
        {&Image3, 680, 512, 41, 33, artwork::exitIcon},
    };
    for (const PictureSpec& entry : pictures) {
        *entry.target =
            layout::picture(Panel1, entry.left, entry.top, entry.width, entry.height, entry.draw());
    }

    struct LabelSpec {
        ui::Label** target;
        const char* caption;
        int left, top, color;
    };
    const LabelSpec labels[] = {
        {&Label1, "Cadastro", 160, 8, layout::kScreenColor},
        {&Label3, "Estoques", 296, 8, layout::kScreenColor},
        {&Label2, "Relatórios", 416, 8, layout::kScreenColor},
        {&Label4, "Preço de Vendas", 552, 8, layout::kScreenColor},
        {&Label5, "Calculadora", 592, 520, ui::colors::clWhite},
        {&Label6, "Sair", 728, 520, ui::colors::clWhite},
    };
    for (const LabelSpec& entry : labels) {
        *entry.target = layout::label(Panel1, QString::fromUtf8(entry.caption), entry.left,
                                      entry.top, layout::kBoldCaptionFont, entry.color);
    }

    Edit2 = new ui::EditBox(Panel1);
    ui::place(Edit2, 8, 360, 33, 21);
    Edit2->setText("8");
    Edit2->setVisible(false);  // the banner animation's counter, never shown

    MonthCalendar1 = new ui::MonthCalendar(Panel1, QDate(2004, 6, 2));
    ui::place(MonthCalendar1, 0, 384, 201, 153);

    struct ScreenSpec {
        ui::Panel** target;
        bool visible;
        const ui::FontSpec* font;
    };
    const ScreenSpec screens[] = {
        {&Panel2, true, &kScreenFont}, {&Panel3, false, &kScreenFont}, {&Panel4, false, nullptr},
        {&Panel5, false, nullptr},     {&Panel10, false, nullptr},     {&Panel14, false, nullptr},
        {&Panel15, false, nullptr},    {&Panel16, false, nullptr},     {&Panel17, false, nullptr},
    };
    for (const ScreenSpec& entry : screens) {
        ui::Panel* panel = new ui::Panel(Panel1);
        panel->setBorderSingle(true);
        panel->setColor(layout::kScreenColor);
        if (entry.font) panel->setFontSpec(*entry.font);
        ui::place(panel, 200, 32, 569, 481);
        panel->setVisible(entry.visible);
        *entry.target = panel;
    }

    TabbedNotebook1 = new ui::TabbedNotebook(Panel3);
    ui::place(TabbedNotebook1, 8, 8, 553, 465);
    ui::applyFont(TabbedNotebook1->tabBar(),
                  ui::FontSpec{QStringLiteral("MS Sans Serif"), -11, ui::colors::clBtnText});
    ComprasPage = TabbedNotebook1->addPage(QStringLiteral("Compras"));
    AquisicaoPage = TabbedNotebook1->addPage(QString::fromUtf8("Aquisição de Mercadorias"));
    TabbedNotebook1->setPageIndex(1);
}

void TForm1::bindShellHandlers() {
    Label1->OnClick = [this] { Label1Click(); };
    Label2->OnClick = [this] { Label2Click(); };
    Label3->OnClick = [this] { Label3Click(); };
    Label4->OnClick = [this] { Label4Click(); };
    BitBtn1->OnClick = [this] { BitBtn1Click(); };
    BitBtn2->OnClick = [this] { BitBtn2Click(); };
    BitBtn3->OnClick = [this] { BitBtn3Click(); };
    BitBtn4->OnClick = [this] { BitBtn4Click(); };
    Label1->OnMouseMove = [this] { Label1MouseMove(); };
    Label2->OnMouseMove = [this] { Label2MouseMove(); };
    Label3->OnMouseMove = [this] { Label3MouseMove(); };
    Label4->OnMouseMove = [this] { Label4MouseMove(); };
    Image1->OnMouseMove = [this] { Image1MouseMove(); };
    Label5->OnClick = [this] { Label5Click(); };
    Image4->OnClick = [this] { Image4Click(); };
    Label6->OnClick = [this] { Label6Click(); };
    Image3->OnClick = [this] { Image3Click(); };
    Timer7.OnTimer = [this] { Timer7Timer(); };
    Timer8.OnTimer = [this] { Timer8Timer(); };
    Timer9.OnTimer = [this] { Timer9Timer(); };
    Timer10.OnTimer = [this] { Timer10Timer(); };
    Timer11.OnTimer = [this] { Timer11Timer(); };
    Timer12.OnTimer = [this] { Timer12Timer(); };
}

// --- Screen switches ----------------------------------------------------------------------

void TForm1::switchScreen(ui::Panel* target, std::initializer_list<ui::Panel*> hidden) {
    target->setVisible(true);
    for (ui::Panel* panel : hidden) panel->setVisible(false);
}

void TForm1::Label1Click() {
    if (steps::newRowWritten(Table2)) {
        // A pending acquisition waits for its save: the acquisition tab stays as the clerk left
        // it (product, search text, typed and calculated boxes, stock row), and only the
        // registration's row is settled and begun anew.
        Table1.Insert();
    } else {
        // 1. Empty the acquisition search box (its change handler runs when it held text).
        Edit8->setText("");
        // 2. New pending rows for the supplier, the acquisition and the stock movement.
        Table1.Insert();
        Table2.Insert();
        Table4.Insert();
    }
    // 3. Show the registration screen.
    switchScreen(Panel3, {Panel4, Panel5, Panel10, Panel15, Panel14, Panel16, Panel17});
}

void TForm1::Label2Click() {
    switchScreen(Panel10, {Panel3, Panel5, Panel4, Panel15, Panel14, Panel16, Panel17});
}

void TForm1::Label3Click() {
    switchScreen(Panel5, {Panel4, Panel3, Panel10, Panel15, Panel14, Panel16, Panel17});
}

void TForm1::Label4Click() {
    if (!steps::newRowWritten(Table3)) {
        // 1. Empty the sales search box (its change handler runs when it held text).
        Edit7->setText("");
        // 2. A new pending sale.
        Table3.Insert();
    }
    // A pending sale waits for its save: the sales-price screen stays as the clerk left it
    // (product, search text, typed and calculated boxes, stock row).
    // 3. Show the sales-price screen.
    switchScreen(Panel4, {Panel3, Panel5, Panel10, Panel15, Panel14, Panel16, Panel17});
}

void TForm1::BitBtn1Click() {
    switchScreen(Panel15, {Panel3, Panel4, Panel5, Panel10, Panel14, Panel16, Panel17});
}

void TForm1::BitBtn2Click() {
    switchScreen(Panel16, {Panel3, Panel4, Panel5, Panel10, Panel14, Panel15, Panel17});
}

void TForm1::BitBtn3Click() {
    switchScreen(Panel14, {Panel3, Panel4, Panel5, Panel10, Panel17, Panel16, Panel15});
}

void TForm1::BitBtn4Click() {
    switchScreen(Panel17, {Panel3, Panel4, Panel5, Panel10, Panel15, Panel16, Panel14});
}

// --- Menu hover ---------------------------------------------------------------------------

void TForm1::Label1MouseMove() {
    Label1->setFontStyle(false, true);
}
void TForm1::Label2MouseMove() {
    Label2->setFontStyle(false, true);
}
void TForm1::Label3MouseMove() {
    Label3->setFontStyle(false, true);
}
void TForm1::Label4MouseMove() {
    Label4->setFontStyle(false, true);
}

void TForm1::Image1MouseMove() {
    for (ui::Label* label : {Label1, Label2, Label3, Label4}) label->setFontStyle(true, false);
}

// --- Calculator and exit ------------------------------------------------------------------

void TForm1::Label5Click() {
    ui::startCalculator();
}
void TForm1::Image4Click() {
    ui::startCalculator();
}
void TForm1::Label6Click() {
    close();
}
void TForm1::Image3Click() {
    close();
}
