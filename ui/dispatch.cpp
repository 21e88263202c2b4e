#include "ui/dispatch.h"

#include <QThread>
#include <exception>
#include <optional>
#include <string>

#include "data/table.h"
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

// A view reports errors of its filter handler while it goes on reading; they show in the error
// box like those of any handler. Hooked when the first handler runs, before any filter can.
void hookFilterErrors() {
    static const bool hooked = [] {
        data::Table::filterErrorHandler = [](const std::exception& error) {
            reportFailure(error.what());
        };
        return true;
    }();
    (void)hooked;
}

// Runs the handler as the outermost one at this loop level and reports its failure.
void runReporting(const std::function<void()>& handler) {
    hookFilterErrors();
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
