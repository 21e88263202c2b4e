#include "ui/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <algorithm>
#include <iostream>

#include "ui/application.h"
#include "ui/review_dialog.h"

namespace ui {

namespace {

// Work that nobody watches: it never cancels.
class SilentProgressBox : public ProgressBox {
public:
    bool update(std::size_t, std::size_t) override { return true; }
};

// Qt's progress dialog, window-modal over the active window. It shows itself only when the work
// lasts, and lets the clerk's cancel through while the work runs.
class QtProgressBox : public ProgressBox {
public:
    explicit QtProgressBox(const QString& title) : dialog_(QApplication::activeWindow()) {
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setCancelButtonText(QStringLiteral("Cancelar"));
        dialog_.setMinimumDuration(400);
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
        dialog_.setRange(0, 0);
        dialog_.setValue(0);
    }

    bool update(std::size_t done, std::size_t total) override {
        const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
        const auto rows = [&brazil](std::size_t count) {
            return brazil.toString(static_cast<qulonglong>(count));
        };
        if (total == 0) {
            dialog_.setLabelText(QStringLiteral("%1 linhas lidas").arg(rows(done)));
            dialog_.setRange(0, 0);
            dialog_.setValue(0);
        } else {
            dialog_.setLabelText(QStringLiteral("%1 de %2 linhas").arg(rows(done), rows(total)));
            // The bar counts in thousandths, which an int always holds.
            dialog_.setRange(0, 1000);
            dialog_.setValue(static_cast<int>(std::min<std::size_t>(done, total) * 1000 / total));
        }
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

    void forbidCancel() override { dialog_.setCancelButtonText(QString()); }

private:
    QProgressDialog dialog_;
};

// The platform's boxes. On a platform without a screen nobody could answer a modal box, so its
// text goes to standard error instead and a question is answered with Cancel.
class QtDialogs : public Dialogs {
public:
    void message(const std::string& text) override {
        show(Application::title(), text, QMessageBox::NoIcon, QMessageBox::Ok);
    }

    bool confirm(const std::string& text) override {
        return show(QString::fromUtf8("Confirmação"), text, QMessageBox::Question,
                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }

    void error(const std::string& text) override {
        show(Application::title(), text, QMessageBox::Critical, QMessageBox::Ok);
    }

    void applicationError(const std::string& text) override {
        show(QStringLiteral("Application Error"), text, QMessageBox::Critical, QMessageBox::Ok);
    }

    std::optional<std::string> saveFileName(const std::string& title,
                                            const std::string& proposedPath,
                                            const std::string& filter) override {
        if (headless()) return std::nullopt;
        const QString chosen = QFileDialog::getSaveFileName(
            QApplication::activeWindow(), QString::fromStdString(title),
            QString::fromStdString(proposedPath), QString::fromStdString(filter));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    }

    bool choosePrinter(QPrinter& printer) override {
        if (headless()) return false;
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }

    std::unique_ptr<ProgressBox> progressBox(const std::string& title) override {
        if (headless()) return std::make_unique<SilentProgressBox>();
        return std::make_unique<QtProgressBox>(QString::fromStdString(title));
    }

    bool review(const Review& review) override {
        if (headless()) {
            std::cerr << review.title << ": " << review.text << std::endl;
            return false;
        }
        ReviewDialog dialog(review, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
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

std::optional<std::string> Dialogs::saveFileName(const std::string&, const std::string&,
                                                 const std::string&) {
    return std::nullopt;
}

bool Dialogs::choosePrinter(QPrinter&) {
    return false;
}

std::unique_ptr<ProgressBox> Dialogs::progressBox(const std::string&) {
    return std::make_unique<SilentProgressBox>();
}

bool Dialogs::review(const Review&) {
    return false;
}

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
