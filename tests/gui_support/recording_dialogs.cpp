/*
 * Stands in for the program's dialogs: each call is first recorded in boxes_ and then answered
 * from a value the test has set beforehand, without waiting for a user. Messages, questions and
 * errors can also open a real box, which is clicked shut by a timer. The object is the installed
 * service from its construction to its destruction, so it must outlive the code that shows dialogs
 * through it.
 */
#include "gui_support/recording_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class AnsweringProgressBox : public ui::ProgressBox {
public:
    // Holds its own copy of the answer, so a later setProgressAnswer affects only boxes made after
    // it.
    explicit AnsweringProgressBox(RecordingDialogs::ProgressAnswer answer)
        : answer_(std::move(answer)) {}
    bool update(std::size_t done, std::size_t total) override {
        // With no answer set the work goes on; otherwise false from the answer cancels it.
        return !answer_ || answer_(done, total);
    }

private:
    RecordingDialogs::ProgressAnswer answer_;
};

}  // namespace

RecordingDialogs::RecordingDialogs() {
    ui::Dialogs::install(this);
}

RecordingDialogs::~RecordingDialogs() {
    ui::Dialogs::install(nullptr);
}

void RecordingDialogs::showRealBox(const std::string& text, bool ok) {
    if (!showRealBoxes_) return;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("QUORVANE"), QString::fromStdString(text),
                    QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    // The answer is clicked once the box runs its own loop.
    QTimer::singleShot(0, &box, [&box, ok] {
        // The click only closes the box. The result of exec() is not read, and confirm() returns
        // the preset answer, which is also the button clicked here.
        QTest::mouseClick(box.button(ok ? QMessageBox::Ok : QMessageBox::Cancel), Qt::LeftButton);
    });
    // Blocks until the click, so the timer has to be set before this line; otherwise nothing would
    // close the box.
    box.exec();
}

void RecordingDialogs::message(const std::string& text) {
    // Recorded before the real box opens, so code that runs inside the box's loop already finds it
    // in the list.
    boxes_.push_back({Kind::Message, text});
    showRealBox(text, true);
}

bool RecordingDialogs::confirm(const std::string& text) {
    boxes_.push_back({Kind::Confirm, text});
    showRealBox(text, confirmAnswer_);
    return confirmAnswer_;
}

void RecordingDialogs::error(const std::string& text) {
    boxes_.push_back({Kind::Error, text});
    showRealBox(text, true);
}

void RecordingDialogs::applicationError(const std::string& text) {
    boxes_.push_back({Kind::ApplicationError, text});
}

std::optional<std::string> RecordingDialogs::saveFileName(const std::string&,
                                                          const std::string& proposedPath,
                                                          const std::string&) {
    boxes_.push_back({Kind::SaveFile, proposedPath});
    return saveFileAnswer_;
}

bool RecordingDialogs::choosePrinter(QPrinter& printer) {
    boxes_.push_back({Kind::Print, printer.docName().toStdString()});
    // With no path set the answer is Cancel and the printer is left as it was.
    if (!printToFile_) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(*printToFile_));
    return true;
}

std::unique_ptr<ui::ProgressBox> RecordingDialogs::progressBox(const std::string& title) {
    boxes_.push_back({Kind::Progress, title});
    return std::make_unique<AnsweringProgressBox>(progressAnswer_);
}

std::optional<ui::PeriodTexts> RecordingDialogs::choosePeriod(const std::string& title,
                                                              const ui::PeriodTexts& proposed) {
    boxes_.push_back({Kind::Period, title + ": " + proposed.from + " a " + proposed.to});
    // Three states: never set answers empty limits, a used-up list answers Cancel, and otherwise
    // the first answer is taken off the list. With one period set, the first call returns it and
    // every later call cancels.
    if (!periodAnswersSet_) return ui::PeriodTexts{};
    if (periodAnswers_.empty()) return std::nullopt;
    // Copied before the erase, which destroys the element.
    std::optional<ui::PeriodTexts> answer = periodAnswers_.front();
    periodAnswers_.erase(periodAnswers_.begin());
    return answer;
}

bool RecordingDialogs::review(const ui::Review& review) {
    boxes_.push_back({Kind::Review, review.title});
    // Kept whole, since boxes_ holds only the title.
    reviews_.push_back(review);
    return reviewAnswer_;
}

std::vector<std::string> RecordingDialogs::texts(Kind kind) const {
    std::vector<std::string> result;
    for (const Box& box : boxes_)
        if (box.kind == kind) result.push_back(box.text);
    return result;
}
