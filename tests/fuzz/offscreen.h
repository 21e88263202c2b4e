#pragma once

// The application object of a fuzz target that drives real controls, on the offscreen platform.

#include <QApplication>
#include <cstdlib>

namespace fuzz {

// Starts the application object and makes the target's `State` once. At exit both go, the state
// first, as a program ends, before the leak check looks at what is left.
template <typename State>
State& startOffscreen(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = new QApplication(*argc, *argv);
    static State* state = new State;
    std::atexit([] {
        delete state;
        delete application;
    });
    return *state;
}

}  // namespace fuzz
