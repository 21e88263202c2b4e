#pragma once

// A dialog service for tests: remembers every box in the order shown and answers questions with
// a settable answer. Installs itself while it lives.

#include <string>
#include <vector>

#include "ui/dialogs.h"

class RecordingDialogs : public ui::Dialogs {
public:
    enum class Kind { Message, Confirm, Error, ApplicationError };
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

    // What confirm() answers from now on: true for OK (the default), false for Cancel.
    void setConfirmAnswer(bool ok) { confirmAnswer_ = ok; }

    // Every box shown so far, oldest first.
    const std::vector<Box>& boxes() const { return boxes_; }
    // The texts of the boxes of one kind, oldest first.
    std::vector<std::string> texts(Kind kind) const;
    std::vector<std::string> messages() const { return texts(Kind::Message); }
    std::vector<std::string> confirmations() const { return texts(Kind::Confirm); }
    std::vector<std::string> errors() const { return texts(Kind::Error); }
    std::vector<std::string> applicationErrors() const { return texts(Kind::ApplicationError); }
    // Forgets the boxes shown so far.
    void clear() { boxes_.clear(); }

private:
    std::vector<Box> boxes_;
    bool confirmAnswer_ = true;
};
