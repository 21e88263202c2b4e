// quorvane-snap DIR: renders the main window and each screen of its content area to PNG files in
// DIR, on a fresh temporary alias, so the screens can be looked at without a display.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <iostream>

#include "app/form.h"
#include "app/startup.h"
#include "data/schema.h"
#include "engine/alias.h"
#include "ui/application.h"

namespace {

bool save(QWidget* widget, const QDir& directory, const QString& name) {
    QApplication::processEvents();
    const QString path = directory.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::cerr << "cannot write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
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

    QTemporaryDir alias;
    try {
        auto driver = engine::openAlias(
            engine::AliasConfig{"contabil", "sqlite", alias.path().toStdString()});
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
        TForm1 form(*driver);
        form.show();

        bool written = save(&form, directory, QStringLiteral("window"));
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
        return written ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
