#include "ui/dispatch.h"

#include <QThread>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "data/table.h"
#include "data/unit_of_work.h"
#include "ui/dialogs.h"

namespace ui {

namespace {

// The event-loop level at which a handler is running, or -1. A handler reached at the same level
// was called by that handler; one reached at a deeper level came from a nested loop.
int runningLevel = -1;

int loopLevel() {
    return QThread::currentThread()->loopLevel();
}

void reportFailure(const std::string& message) {
    Dialogs::current().error(errorBoxText(message));
}

// What the data layer told the clerk while the running handler worked, for the message box once
// it ends.
std::vector<std::string> notices;

// A view reports errors of its filter handler while it goes on reading; they show in the error
// box like those of any handler. A save tells the clerk what became of a save in doubt; that
// shows in a message box once the handler ends. Hooked when the first handler runs, before any
// filter or save can.
void hookDataReports() {
    static const bool hooked = [] {
        data::Table::filterErrorHandler = [](const std::exception& error) {
            reportFailure(error.what());
        };
        data::UnitOfWork::noticeHandler = [](const std::string& notice) {
            notices.push_back(notice);
        };
        return true;
    }();
    (void)hooked;
}

void showNotices() {
    std::vector<std::string> shown;
    shown.swap(notices);
    for (const std::string& notice : shown) Dialogs::current().message(notice);
}

// Runs the handler as the outermost one at this loop level and reports its failure.
void runReporting(const std::function<void()>& handler) {
    hookDataReports();
    const int previousLevel = runningLevel;
    runningLevel = loopLevel();
    std::optional<std::string> failure;
    try {
        handler();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    runningLevel = previousLevel;
    // The box runs its own loop, so it opens only once the handler's frames are gone.
    showNotices();
    if (failure) reportFailure(*failure);
}

}  // namespace

void dispatch(const std::function<void()>& handler) {
    if (!handler) return;
    if (runningLevel == loopLevel()) {
        handler();
        return;
    }
    runReporting(handler);
}

void dispatchEvent(const std::function<void()>& handler) {
    if (!handler) return;
    runReporting(handler);
}

}  // namespace ui
