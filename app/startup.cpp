/*
 * Starts the program and reports why it could not start. run sets up the process, then fills a
 * Program through createProgram, which opens the driver and builds the window on a reference to
 * it. An exception from that step is turned into text by applicationErrorText and ends the run;
 * otherwise the window is shown and the message loop takes over.
 */
#include "app/startup.h"

#include <QApplication>
#include <QFileInfo>
#include <iostream>

#include "app/artwork.h"
#include "app/form.h"
#include "data/errors.h"
#include "engine/alias.h"
#include "engine/file_limits.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace startup {

QString applicationTitle() {
    return QString(2, QChar(127)) + QStringLiteral(" QUORVANE ||");
}

// Defined here, where app/form.h makes TForm1 complete; unique_ptr needs the whole type to delete
// the form.
Program::Program() = default;
Program::Program(Program&&) noexcept = default;
Program& Program::operator=(Program&&) noexcept = default;
Program::~Program() = default;

Program createProgram() {
    Program program;
    program.driver = engine::openAlias(engine::resolveAlias(kAlias));
    program.form = std::make_unique<TForm1>(*program.driver);
    return program;
}

QString applicationErrorText(const std::exception& error) {
    const char* errorClass = "Exception";
    // The first match wins, so a class derived from another in this chain has to be tested before
    // it.
    if (dynamic_cast<const engine::EngineError*>(&error))
        errorClass = "EDBEngineError";
    else if (dynamic_cast<const data::ViewError*>(&error))
        errorClass = "EDatabaseError";
    else if (dynamic_cast<const data::Error*>(&error))
        errorClass = "EConvertError";
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // One arg call fills the three places in a single pass, so a %1 inside the message stays as it
    // is.
    return QStringLiteral("Exception %1 in module %2.\n%3")
        .arg(QString::fromLatin1(errorClass), program,
             QString::fromStdString(ui::errorBoxText(error.what())));
}

int run(int argc, char** argv) {
    engine::refuseWritesBeyondFileSizeLimit();
    QApplication application(argc, argv);
    // The desktop matches the running program to its menu entry and icon by these.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
    QGuiApplication::setWindowIcon(artwork::windowIcon());
    ui::Application::setTitle(applicationTitle());
    ui::Application::applySystemRegionalSettings();
    ui::Application::translateQt(QLocale::system());

    // Declared after `application`, so the window is destroyed before it.
    Program program;
    try {
        program = createProgram();
    } catch (const std::exception& error) {
        const QString text = applicationErrorText(error);
        std::cerr << text.toStdString() << std::endl;
        // Without a display nobody could close the box.
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            ui::Dialogs::current().applicationError(text.toStdString());
        return 1;
    }
    program.form->show();
    return application.exec();
}

}  // namespace startup
