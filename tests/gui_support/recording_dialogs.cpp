#include "gui_support/recording_dialogs.h"

RecordingDialogs::RecordingDialogs() {
    ui::Dialogs::install(this);
}

RecordingDialogs::~RecordingDialogs() {
    ui::Dialogs::install(nullptr);
}

void RecordingDialogs::message(const std::string& text) {
    boxes_.push_back({Kind::Message, text});
}

bool RecordingDialogs::confirm(const std::string& text) {
    boxes_.push_back({Kind::Confirm, text});
    return confirmAnswer_;
}

void RecordingDialogs::error(const std::string& text) {
    boxes_.push_back({Kind::Error, text});
}

void RecordingDialogs::applicationError(const std::string& text) {
    boxes_.push_back({Kind::ApplicationError, text});
}

std::vector<std::string> RecordingDialogs::texts(Kind kind) const {
    std::vector<std::string> result;
    for (const Box& box : boxes_)
        if (box.kind == kind) result.push_back(box.text);
    return result;
}
