// quorvane-snap DIR: renders the main window and each screen of its content area to PNG files in
// DIR, on a fresh temporary alias holding a few sample rows, so the screens can be looked at
// without a display; the welcome screen at the height of its banner and at its end, the main
// screens on one overview, a sheet of every picture of the program, and the steps of a day's work
// as the user's guide shows them (guia-*.png), typed and clicked as a clerk does.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <iostream>
#include <map>
#include <vector>

#include "app/artwork.h"
#include "app/form.h"
#include "app/startup.h"
#include "data/schema.h"
#include "engine/alias.h"
#include "ui/application.h"
#include "ui/clock.h"

namespace {

using Sample = std::map<std::string, engine::Value>;

// A few rows in each table file, so that the browse and report screens show what they list.
void storeSampleRows(engine::Driver& driver) {
    const auto text = [](const char* value) { return engine::Value{std::string(value)}; };
    const std::pair<const char*, std::vector<Sample>> files[] = {
        {"tabela.db",
         {{{"Nome", text("Casa Norte Ltda")},
           {"Endereço", text("Rua das Flores, 120")},
           {"CNPJ", 12345678000190.0},
           {"IE", 110042490114.0},
           {"Produtos", text("Arroz 5 kg")},
           {"Codigo", text("A501")},
           {"Valor", 18.9},
           {"C.U.", 15.69}},
          {{"Nome", text("Casa Norte Ltda")},
           {"Endereço", text("Rua das Flores, 120")},
           {"CNPJ", 12345678000190.0},
           {"IE", 110042490114.0},
           {"Produtos", text("Feijão 1 kg")},
           {"Codigo", text("F100")},
           {"Valor", 7.5},
           {"C.U.", 6.23}},
          {{"Nome", text("Distribuidora Sul")},
           {"Endereço", text("Av. Brasil, 2000")},
           {"CNPJ", 98765432000110.0},
           {"IE", 220011334455.0},
           {"Produtos", text("Café 500 g")},
           {"Codigo", text("C500")},
           {"Valor", 12.4},
           {"C.U.", 10.29}}}},
        {"tabela4.db",
         {{{"Data", text("02/06/2004")},
           {"Número", 1021.0},
           {"Quantidade", 40.0},
           {"Valor", 756.0},
           {"C.U.", 15.69},
           {"Total", 627.6},
           {"ICMS", 128.52},
           {"Produto", text("Arroz 5 kg")}},
          {{"Data", text("03/06/2004")},
           {"Número", 1022.0},
           {"Quantidade", 60.0},
           {"Valor", 450.0},
           {"C.U.", 6.23},
           {"Total", 373.8},
           {"ICMS", 76.5},
           {"Produto", text("Feijão 1 kg")}}}},
        {"tabela3.db",
         {{{"Data", text("05/06/2004")},
           {"Produto", text("Arroz 5 kg")},
           {"Quantidade", 10.0},
           {"C.U.", 15.69},
           {"Total", 156.9},
           {"PV", 31.26},
           {"Receita", 312.6},
           {"PIS", 2.03},
           {"COFINS", 9.38},
           {"ICMS", 53.14},
           {"Impostos", 64.55},
           {"Lucro", 91.15}}}},
        {"tabela2.db",
         {{{"Data", text("05/06/2004")},
           {"Produto", text("Arroz 5 kg")},
           {"Quantidade", 30.0},
           {"C.U.", 15.69},
           {"Total", 470.7}},
          {{"Data", text("03/06/2004")},
           {"Produto", text("Feijão 1 kg")},
           {"Quantidade", 60.0},
           {"C.U.", 6.23},
           {"Total", 373.8}},
          {{"Data", text("02/06/2004")},
           {"Produto", text("Arroz 5 kg")},
           {"Quantidade", 40.0},
           {"C.U.", 15.69},
           {"Total", 627.6}}}},
    };
    for (const auto& [fileName, rows] : files) {
        std::unique_ptr<engine::TableFile> file = driver.open(fileName);
        for (const Sample& row : rows) {
            std::vector<engine::Value> values;
            for (const engine::ColumnSpec& column : file->columns()) {
                const auto found = row.find(column.name);
                values.push_back(found == row.end() ? engine::Value{} : found->second);
            }
            file->insert(std::nullopt, values);
        }
    }
}

// A sale of the first product priced, with its revenue, taxes and profit, on the sales-price
// screen.
void priceSampleSale(TForm1& form) {
    form.Label4Click();
    form.Table1.First();
    form.Table3Data.setAsString("07/06/2004");
    form.Table3Quantidade.setAsFloat(4);
    form.BitBtn6Click();
    form.BitBtn7Click();
    form.Timer13Timer();
}

bool savePicture(const QPixmap& picture, const QDir& directory, const QString& name) {
    const QString path = directory.filePath(name + QStringLiteral(".png"));
    if (!picture.save(path)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

// Every screen rendered so far, by name, for the overview.
std::map<QString, QPixmap> rendered;

bool save(QWidget* widget, const QDir& directory, const QString& name) {
    QApplication::processEvents();
    rendered[name] = widget->grab();
    return savePicture(rendered[name], directory, name);
}

// The main screens on one picture: the window above, the screens below in pairs.
bool saveOverview(const QDir& directory, const QString& name, const QString& window,
                  const QStringList& screens) {
    constexpr int kGap = 16;
    const QPixmap& top = rendered.at(window);
    const QSize screen = rendered.at(screens.front()).deviceIndependentSize().toSize();
    const int rows = (screens.size() + 1) / 2;
    const QSize size(
        kGap + 2 * (screen.width() + kGap),
        kGap + int(top.deviceIndependentSize().height()) + kGap + rows * (screen.height() + kGap));
    QPixmap overview(size * top.devicePixelRatio());
    overview.setDevicePixelRatio(top.devicePixelRatio());
    overview.fill(QColor(200, 206, 214));
    QPainter painter(&overview);
    const int windowLeft = (size.width() - int(top.deviceIndependentSize().width())) / 2;
    painter.drawPixmap(windowLeft, kGap, top);
    const int screensTop = kGap + int(top.deviceIndependentSize().height()) + kGap;
    for (int index = 0; index < screens.size(); ++index) {
        painter.drawPixmap(kGap + (index % 2) * (screen.width() + kGap),
                           screensTop + (index / 2) * (screen.height() + kGap),
                           rendered.at(screens[index]));
    }
    painter.end();
    return savePicture(overview, directory, name);
}

// Every picture of the program on one sheet, each under its name, at `ratio` device pixels per
// pixel.
bool saveArtworkSheet(const QDir& directory, const QString& name, qreal ratio) {
    constexpr int kSheetWidth = 760;
    constexpr int kGap = 12;
    QFont font;
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    struct Placed {
        QPoint at;
        const artwork::CatalogueEntry* entry;
    };
    const std::vector<artwork::CatalogueEntry> entries = artwork::catalogue();
    std::vector<Placed> placed;
    int x = kGap, y = kGap, rowHeight = 0;
    for (const artwork::CatalogueEntry& entry : entries) {
        const int width =
            std::max(entry.drawing.size.width(), metrics.horizontalAdvance(entry.name));
        if (x + width > kSheetWidth - kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        placed.push_back({QPoint(x, y), &entry});
        x += width + kGap;
        rowHeight = std::max(rowHeight, metrics.height() + 2 + entry.drawing.size.height());
    }
    QPixmap sheet(QSize(kSheetWidth, y + rowHeight + kGap) * ratio);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(QColor(249, 249, 249));
    QPainter painter(&sheet);
    painter.setFont(font);
    for (const Placed& item : placed) {
        painter.setPen(Qt::darkGray);
        painter.drawText(item.at + QPoint(0, metrics.ascent()), item.entry->name);
        const QPoint picture = item.at + QPoint(0, metrics.height() + 2);
        painter.setPen(QColor(220, 220, 220));
        painter.drawRect(QRect(picture, item.entry->drawing.size).adjusted(-1, -1, 0, 0));
        painter.drawPixmap(picture, artwork::render(item.entry->drawing, ratio));
    }
    painter.end();
    return savePicture(sheet, directory, name);
}

// Types `text` into `box` key by key, as a keyboard does.
void type(QWidget* box, const QString& text) {
    box->setFocus(Qt::MouseFocusReason);
    for (const QChar character : text) {
        // The key of a printable ASCII character is its capital's code; others come as text.
        const int key =
            character.unicode() < 128 ? int(character.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QApplication::sendEvent(focused, &press);
        QApplication::sendEvent(focused, &release);
    }
    QApplication::processEvents();
}

// A left click in the middle of `control`, as the mouse gives it.
void click(QWidget* control) {
    // The press gives the focus to a control that takes it, as the platform's press does.
    if (control->focusPolicy() & Qt::ClickFocus) control->setFocus(Qt::MouseFocusReason);
    const QPointF middle = QRectF(control->rect()).center();
    const QPointF global = control->mapToGlobal(middle);
    QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(control, &press);
    QApplication::sendEvent(control, &release);
    QApplication::processEvents();
}

// `screen` with its context menu open at `at`, as a right click there shows it.
QPixmap withContextMenu(QWidget* screen, QWidget* owner, QPoint at) {
    QMenu menu;
    menu.addActions(owner->actions());
    menu.adjustSize();
    QPixmap picture = screen->grab();
    QPainter painter(&picture);
    painter.drawPixmap(owner->mapTo(screen, at), menu.grab());
    return picture;
}

// A day's work on a fresh alias holding the sample rows: a supplier and product registered, an
// acquisition of it, its price and a sale, the stock screen and a report's menu, each step saved
// as the guide shows it.
bool saveGuide(const QDir& directory, ui::VirtualClock& clock) {
    QTemporaryDir alias;
    auto driver =
        engine::openAlias(engine::AliasConfig{"contabil", "sqlite", alias.path().toStdString()});
    for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
    storeSampleRows(*driver);
    TForm1 form(*driver);
    form.show();
    form.activateWindow();
    QApplication::processEvents();
    const auto wait = [&clock](int milliseconds) {
        clock.advance(std::chrono::milliseconds(milliseconds));
        QApplication::processEvents();
    };
    const auto typeInto = [](const std::initializer_list<std::pair<QWidget*, const char*>> boxes) {
        for (const auto& [box, text] : boxes) type(box, QString::fromUtf8(text));
    };
    wait(4000);  // the welcome banner at its end
    bool written = true;

    // 1. A supplier with its product on the tab "Compras".
    click(form.Label1);
    form.TabbedNotebook1->setPageIndex(0);
    typeInto({{form.DBEdit1, "Mercearia Boa Vista"},
              {form.DBEdit4, "Rua do Comércio, 45"},
              {form.DBEdit2, "11222333000181"},
              {form.DBEdit3, "110042490114"},
              {form.DBEdit5, "Açúcar 1 kg"},
              {form.DBEdit6, "A100"},
              {form.DBEdit36, "4,5"}});
    written = save(form.Panel3, directory, QStringLiteral("guia-cadastro")) && written;
    click(form.Image42);
    wait(3000);

    // 2. An acquisition: "Produtos" chosen in "Ordem" first, then the search text, the
    //    invoice and its calculation.
    form.TabbedNotebook1->setPageIndex(1);
    typeInto({{form.ComboBox2, "P"}, {form.Edit8, "Açú"}});
    written = save(form.Panel3, directory, QStringLiteral("guia-aquisicao-busca")) && written;
    typeInto({{form.DBEdit8, "08/06/2004"}, {form.DBEdit9, "1187"}, {form.DBEdit12, "100"}});
    click(form.BitBtn13);
    wait(100);
    written = save(form.Panel3, directory, QStringLiteral("guia-aquisicao")) && written;
    click(form.Image40);
    wait(3000);

    // 3. The price of a sale of that product, its revenue, taxes and profit, then its save,
    //    the progress box running in the left column.
    click(form.Label4);
    typeInto({{form.ComboBox1, "P"}, {form.Edit7, "Açú"}});
    typeInto({{form.DBEdit25, "09/06/2004"}, {form.DBEdit16, "20"}});
    click(form.BitBtn6);
    wait(100);
    click(form.BitBtn7);
    click(form.BitBtn8);
    wait(100);
    written = save(form.Panel4, directory, QStringLiteral("guia-venda")) && written;
    click(form.Image38);
    wait(1000);
    written = save(&form, directory, QStringLiteral("guia-gravando")) && written;
    wait(3000);

    // 4. The stock screen, its rows read again with the navigators' refresh buttons.
    click(form.Label3);
    for (ui::DBNavigator* navigator : {form.DBNavigator5, form.DBNavigator6})
        click(navigator->button(ui::DBNavigator::Refresh));
    written = save(form.Panel5, directory, QStringLiteral("guia-estoques")) && written;

    // 5. The report menu, and the management result with its right-click menu.
    click(form.Label2);
    written = save(form.Panel10, directory, QStringLiteral("guia-relatorios")) && written;
    click(form.BitBtn4);
    click(form.DBNavigator3->button(ui::DBNavigator::Refresh));
    QApplication::processEvents();
    written = savePicture(withContextMenu(form.Panel17, form.DBGrid8, QPoint(180, 60)), directory,
                          QStringLiteral("guia-relatorio-menu")) &&
              written;
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: quorvane-snap DIR\n";
        return 2;
    }
    QDir directory(QString::fromLocal8Bit(argv[1]));
    if (!directory.mkpath(QStringLiteral("."))) {
        std::cerr << "cannot create " << argv[1] << "\n";
        return 1;
    }
    ui::Application::setTitle(startup::applicationTitle());
    ui::Application::applySystemRegionalSettings();

    // The banner runs on a clock of its own here, so each of its moments can be rendered.
    ui::VirtualClock clock;
    ui::Clock::install(&clock);
    QTemporaryDir alias;
    try {
        auto driver = engine::openAlias(
            engine::AliasConfig{"contabil", "sqlite", alias.path().toStdString()});
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
        storeSampleRows(*driver);
        TForm1 form(*driver);
        form.show();

        // The banner at its largest (counter 100), then at its end with the four credit lines.
        clock.advance(std::chrono::milliseconds(92 * 15));
        bool written = save(form.Panel2, directory, QStringLiteral("welcome-banner"));
        clock.advance(std::chrono::seconds(3));
        written = save(&form, directory, QStringLiteral("window")) && written;
        struct Screen {
            const char* name;
            std::function<void()> show;
            QWidget* panel;
        };
        const Screen screens[] = {
            {"welcome", [] {}, form.Panel2},
            {"acquisition", [&] { form.Label1Click(); }, form.Panel3},
            {"registration", [&] { form.TabbedNotebook1->setPageIndex(0); }, form.Panel3},
            {"sales-price", [&] { form.Label4Click(); }, form.Panel4},
            {"stock", [&] { form.Label3Click(); }, form.Panel5},
            {"report-menu", [&] { form.Label2Click(); }, form.Panel10},
            {"suppliers-report", [&] { form.BitBtn1Click(); }, form.Panel15},
            {"products-report", [&] { form.BitBtn2Click(); }, form.Panel16},
            {"stock-report", [&] { form.BitBtn3Click(); }, form.Panel14},
            {"result-report", [&] { form.BitBtn4Click(); }, form.Panel17},
            {"sales-price-priced", [&] { priceSampleSale(form); }, form.Panel4},
        };
        for (const Screen& screen : screens) {
            screen.show();
            written = save(screen.panel, directory, QString::fromLatin1(screen.name)) && written;
        }
        form.Panel9->setVisible(true);
        for (QWidget* block : {form.Image35, form.Image33, form.Image34, form.Image36, form.Image37,
                               form.Image39, form.Image41})
            block->setVisible(true);
        written = save(form.Panel9, directory, QStringLiteral("progress")) && written;
        written = saveOverview(directory, QStringLiteral("screens"), QStringLiteral("window"),
                               {QStringLiteral("registration"), QStringLiteral("acquisition"),
                                QStringLiteral("report-menu"), QStringLiteral("welcome-banner")}) &&
                  written;
        written = saveArtworkSheet(directory, QStringLiteral("artwork"), 1) && written;
        written = saveArtworkSheet(directory, QStringLiteral("artwork@2x"), 2) && written;
        form.close();
        written = saveGuide(directory, clock) && written;
        return written ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
