#include "ui/dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <iostream>

#include "ui/application.h"

namespace ui {

namespace {

// The platform's boxes. On a platform without a screen nobody could answer a modal box, so its
// text goes to standard error instead and a question is answered with Cancel.
class QtDialogs : public Dialogs {
public:
    void message(const std::string& text) override {
        show(Application::title(), text, QMessageBox::NoIcon, QMessageBox::Ok);
    }

    bool confirm(const std::string& text) override {
        return show(QStringLiteral("Confirm"), text, QMessageBox::Question,
                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }

    void error(const std::string& text) override {
        show(Application::title(), text, QMessageBox::Critical, QMessageBox::Ok);
    }

    void applicationError(const std::string& text) override {
        show(QStringLiteral("Application Error"), text, QMessageBox::Critical, QMessageBox::Ok);
    }

private:
    static bool headless() {
        const QString platform = QGuiApplication::platformName();
        return !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
               platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    }

    static int show(const QString& title, const std::string& text, QMessageBox::Icon icon,
                    QMessageBox::StandardButtons buttons) {
        if (headless()) {
            std::cerr << title.toStdString() << ": " << text << std::endl;
            return QMessageBox::Cancel;
        }
        QMessageBox box(icon, title, QString::fromStdString(text), buttons,
                        QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec();
    }
};

QtDialogs& qtDialogs() {
    static QtDialogs dialogs;
    return dialogs;
}

Dialogs* installedDialogs = nullptr;

}  // namespace

Dialogs& Dialogs::current() {
    return installedDialogs ? *installedDialogs : qtDialogs();
}

void Dialogs::install(Dialogs* dialogs) {
    installedDialogs = dialogs;
}

std::string errorBoxText(const std::string& message) {
    // Compared as unsigned bytes: the last byte of any non-ASCII character sorts after ".".
    if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return message;
    return message + ".";
}

}  // namespace ui
