#pragma once

// A dialog service for tests: remembers every box in the order shown and answers questions with
// a settable answer. Installs itself while it lives.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "ui/review_dialog.h"

class RecordingDialogs : public ui::Dialogs {
public:
    enum class Kind {
        Message,
        Confirm,
        Error,
        ApplicationError,
        SaveFile,
        Print,
        Progress,
        Period,
        Review
    };
    struct Box {
        Kind kind;
        std::string text;
        bool operator==(const Box&) const = default;
    };

    // Installs this double as the program's dialog service.
    RecordingDialogs();
    // Puts the Qt boxes back.
    ~RecordingDialogs() override;
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    void message(const std::string& text) override;
    bool confirm(const std::string& text) override;
    void error(const std::string& text) override;
    void applicationError(const std::string& text) override;
    // Recorded with the proposed path as text.
    std::optional<std::string> saveFileName(const std::string& title,
                                            const std::string& proposedPath,
                                            const std::string& filter) override;
    // Recorded with the printer's document name as text.
    bool choosePrinter(QPrinter& printer) override;
    // Recorded with the title as text.
    std::unique_ptr<ui::ProgressBox> progressBox(const std::string& title) override;
    // Recorded as the title, then the proposed limits: "Período de ESTOQUES: 01/06/2004 a ".
    std::optional<ui::PeriodTexts> choosePeriod(const std::string& title,
                                                const ui::PeriodTexts& proposed) override;
    // Recorded with the title as text; the whole list is kept in reviews().
    bool review(const ui::Review& review) override;

    // With `real` set, every message, question and error also shows as a real modal box over
    // the active window, answered by a real click on its button (OK, or Cancel where confirm()
    // answers Cancel), so that the window goes through what a box does to its activation and
    // focus.
    void setShowRealBoxes(bool real) { showRealBoxes_ = real; }
    // What confirm() answers from now on: true for OK (the default), false for Cancel.
    void setConfirmAnswer(bool ok) { confirmAnswer_ = ok; }
    // What the file dialog answers from now on: a path, or empty for Cancel (the default).
    void setSaveFileAnswer(std::optional<std::string> path) { saveFileAnswer_ = std::move(path); }
    // Makes the print dialog answer Print, with the printer writing PDF to `path`; empty makes
    // it answer Cancel (the default).
    void setPrintToFile(std::optional<std::string> path) { printToFile_ = std::move(path); }
    // What progress boxes answer when told rows done of rows in all (0 while not known): false
    // for Cancel. Unset (the default), the work runs to its end.
    using ProgressAnswer = std::function<bool(std::size_t done, std::size_t total)>;
    void setProgressAnswer(ProgressAnswer answer) { progressAnswer_ = std::move(answer); }

    // What the period boxes answer from now on, one answer each in order, then Cancel (an empty
    // answer). Unset (the default), every one answers the whole file.
    void setPeriodAnswers(std::vector<std::optional<ui::PeriodTexts>> answers) {
        periodAnswers_ = std::move(answers);
        periodAnswersSet_ = true;
    }

    // What review() answers from now on: true for the button that goes on, false for
    // "Cancelar" (the default).
    void setReviewAnswer(bool accept) { reviewAnswer_ = accept; }
    // Every review box shown so far, oldest first.
    const std::vector<ui::Review>& reviews() const { return reviews_; }

    // Every box shown so far, oldest first.
    const std::vector<Box>& boxes() const { return boxes_; }
    // The texts of the boxes of one kind, oldest first.
    std::vector<std::string> texts(Kind kind) const;
    std::vector<std::string> messages() const { return texts(Kind::Message); }
    std::vector<std::string> confirmations() const { return texts(Kind::Confirm); }
    std::vector<std::string> errors() const { return texts(Kind::Error); }
    std::vector<std::string> applicationErrors() const { return texts(Kind::ApplicationError); }
    // Forgets the boxes shown so far.
    void clear() {
        boxes_.clear();
        reviews_.clear();
    }

private:
    void showRealBox(const std::string& text, bool ok);
    std::vector<Box> boxes_;
    bool showRealBoxes_ = false;
    bool confirmAnswer_ = true;
    std::optional<std::string> saveFileAnswer_;
    std::optional<std::string> printToFile_;
    ProgressAnswer progressAnswer_;
    std::vector<std::optional<ui::PeriodTexts>> periodAnswers_;
    bool periodAnswersSet_ = false;
    bool reviewAnswer_ = false;
    std::vector<ui::Review> reviews_;
};
