/*
 * Implements the program's modal boxes with Qt widgets, and the texts those boxes show. Callers
 * reach the service through Dialogs::current(), which returns the installed object or else a
 * single QtDialogs built on first use. Before opening a box, QtDialogs checks headless(); without
 * a usable screen it answers at once with a refusal, or with a progress box that lets the work run
 * on. During long work the caller keeps calling update(), which redraws the bar and label, lets Qt
 * deliver events and reports whether to go on.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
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
        // With auto reset on, reaching the maximum would reset the dialog, and auto close would
        // then hide it. Both are off so that the box stays up until its owner destroys it.
        dialog_.setAutoReset(false);
        dialog_.setAutoClose(false);
        dialog_.setRange(0, 0);
        dialog_.setValue(0);
        started_.start();
    }

    bool update(std::size_t done, std::size_t total) override {
        if (total == 0) {
            dialog_.setRange(0, 0);
            dialog_.setValue(0);
        } else {
            // The bar counts in thousandths, which an int always holds.
            dialog_.setRange(0, 1000);
            // Clamping keeps the bar within its range when more steps are done than announced.
            // Multiplying before dividing keeps the fraction: 1 of 3 gives 333.
            dialog_.setValue(static_cast<int>(std::min(done, total) * 1000 / total));
        }
        const std::chrono::milliseconds elapsed(started_.elapsed());
        dialog_.setLabelText(QString::fromStdString(progressText(done, total, elapsed)));
        // The work holds the thread, so a click on the cancel button is delivered only when events
        // are processed. Timers and other handlers can therefore run inside update(), and the
        // caller's data must be in a consistent state at each call.
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

    // A null string makes Qt remove the button. A cancel made before this call still counts in
    // wasCanceled().
    void forbidCancel() override { dialog_.setCancelButtonText(QString()); }

private:
    QProgressDialog dialog_;
    QElapsedTimer started_;
};

// The period box: "De" and "Até" over OK and "Cancelar".
std::optional<PeriodTexts> askPeriod(const QString& title, const PeriodTexts& proposed) {
    // The dialog lives on the stack and owns its child widgets, so the typed texts are copied out
    // before it goes.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    auto* layout = new QFormLayout(&dialog);
    const auto dateBox = [&](const std::string& text) {
        auto* box = new QLineEdit(QString::fromStdString(text), &dialog);
        box->setPlaceholderText(QStringLiteral("DD/MM/AAAA"));
        box->setMaxLength(10);
        return box;
    };
    QLineEdit* from = dateBox(proposed.from);
    QLineEdit* to = dateBox(proposed.to);
    layout->addRow(QStringLiteral("De:"), from);
    layout->addRow(QStringLiteral("Até:"), to);
    layout->addRow(new QLabel(QStringLiteral("Em branco: sem limite desse lado."), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // Cancelling gives no value at all, which differs from accepting two blank boxes: that gives
    // two empty strings, a period open on both sides. The texts are trimmed but not parsed here.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return PeriodTexts{from->text().trimmed().toStdString(), to->text().trimmed().toStdString()};
}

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
        // The dialog writes the clerk's choices into the caller's printer, which must outlive this
        // call.
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }

    std::unique_ptr<ProgressBox> progressBox(const std::string& title) override {
        if (headless()) return std::make_unique<SilentProgressBox>();
        return std::make_unique<QtProgressBox>(QString::fromStdString(title));
    }

    std::optional<PeriodTexts> choosePeriod(const std::string& title,
                                            const PeriodTexts& proposed) override {
        if (headless()) return std::nullopt;
        return askPeriod(QString::fromStdString(title), proposed);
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
    // Widgets need a QApplication, so a missing application or one of a plainer class counts as
    // headless too, as do the two Qt platforms that show nothing on a screen.
    static bool headless() {
        const QString platform = QGuiApplication::platformName();
        return !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
               platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    }

    static int show(const QString& title, const std::string& text, QMessageBox::Icon icon,
                    QMessageBox::StandardButtons buttons) {
        if (headless()) {
            std::cerr << title.toStdString() << ": " << text << std::endl;
            // confirm() turns this into false; the other callers ignore the result.
            return QMessageBox::Cancel;
        }
        QMessageBox box(icon, title, QString::fromStdString(text), buttons,
                        QApplication::activeWindow());
        // Without this Qt guesses the format, and a message containing something like a tag could
        // be shown as rich text.
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec();
    }
};

QtDialogs& qtDialogs() {
    static QtDialogs dialogs;
    return dialogs;
}

// Not owned: whoever installs a service keeps it alive until another one, or nullptr, is
// installed.
Dialogs* installedDialogs = nullptr;

}  // namespace

// These defaults let a service implement just the pure virtual boxes; a question it does not
// override is answered as if cancelled.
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

std::optional<PeriodTexts> Dialogs::choosePeriod(const std::string&, const PeriodTexts&) {
    return std::nullopt;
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

namespace {

// "40 s", "1 min 20 s", "2 h 05 min": seconds to the second below a minute, to ten seconds
// below an hour, to the minute above.
std::string durationText(long long seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    if (seconds < 3600) {
        long long minutes = seconds / 60;
        // Rounds to the nearest ten: 77 s leaves 17, which becomes 20, giving "1 min 20 s".
        long long rest = (seconds % 60 + 5) / 10 * 10;
        // 115 s leaves 55, which rounds to 60 and carries over, giving "2 min".
        if (rest == 60) {
            ++minutes;
            rest = 0;
        }
        // From 3595 s the carry reaches a full hour, which would otherwise read "60 min".
        if (minutes == 60) return "1 h 00 min";
        return std::to_string(minutes) + " min" +
               (rest > 0 ? " " + std::to_string(rest) + " s" : "");
    }
    // Rounds to the nearest minute before splitting off the hours, so the minutes never show as
    // 60: 7475 s gives 125 minutes, "2 h 05 min".
    const long long minutes = (seconds + 30) / 60;
    const std::string rest = std::to_string(minutes % 60);
    return std::to_string(minutes / 60) + " h " + (rest.size() < 2 ? "0" : "") + rest + " min";
}

}  // namespace

std::string progressText(std::size_t done, std::size_t total, std::chrono::milliseconds elapsed) {
    if (total == 0) return "";
    // Also keeps the unsigned `total - done` below from wrapping around.
    done = std::min(done, total);
    // Rounds down, so 100% appears only when every step is done.
    const std::string share = std::to_string(done * 100 / total) + "% concluído";
    // With no step done there is no pace to reckon from, and the division below would be by zero.
    if (done == 0 || done == total || elapsed < std::chrono::seconds(1)) return share;
    // The rest at the pace so far, rounded up to the second.
    const long double left = static_cast<long double>(elapsed.count()) *
                             static_cast<long double>(total - done) /
                             static_cast<long double>(done);
    // 45 of 100 steps after 65 s leave 65000 * 55 / 45, about 79444 ms, which rounds up to 80 s
    // and reads "1 min 20 s". The minimum of 1 covers a remainder under a millisecond.
    const auto seconds = static_cast<long long>((left + 999) / 1000);
    return share + ", faltam cerca de " + durationText(std::max(seconds, 1LL));
}

// The test is on byte order, not on punctuation: a text ending in "," or ")" stays as it is, while
// one ending in "?" gets a full stop after it.
std::string errorBoxText(const std::string& message) {
    // Compared as unsigned bytes: the last byte of any non-ASCII character sorts after ".".
    if (message.empty() || static_cast<unsigned char>(message.back()) <= '.') return message;
    return message + ".";
}

}  // namespace ui
