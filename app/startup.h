#pragma once

#include <memory>

#include <QString>

#include "engine/driver.h"

class TForm1;

namespace startup {

// The alias the program reads its table files from.
inline constexpr const char* kAlias = "contabil";

// The application title: two DEL characters, then " QUORVANE ||".
QString applicationTitle();

// The window and the engine it reads through.
struct Program {
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<TForm1> form;  // after the driver: destroyed before it
    Program();
    Program(Program&&) noexcept;
    Program& operator=(Program&&) noexcept;
    ~Program();
};

// Resolves the alias "contabil" and creates the window on it; throws what stopped it.
Program createProgram();

// The text of the box that reports a failure while the window is created: the error's class,
// the program and the message.
QString applicationErrorText(const std::exception& error);

// Initialises the application object, creates the window and runs the message loop. A failure
// while the window is created goes to standard error and the "Application Error" box, and ends
// the program with exit code 1 without showing the window.
int run(int argc, char** argv);

}  // namespace startup
