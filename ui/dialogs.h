#pragma once

#include <string>

namespace ui {

// Every box the program shows goes through this service; tests install a recording double.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Modal message box titled with the application title, one OK button.
    virtual void message(const std::string& text) = 0;
    // "Delete record?" style confirmation with OK and Cancel; true for OK.
    virtual bool confirm(const std::string& text) = 0;
    // The application's error box: application title, stop icon, OK; `text` already carries the
    // full stop rule (see errorBoxText).
    virtual void error(const std::string& text) = 0;
    // The box of a failure while the window is created, titled "Application Error".
    virtual void applicationError(const std::string& text) = 0;

    // The service in use: the Qt boxes unless a test installed another.
    static Dialogs& current();
    // Makes `dialogs` the service in use; nullptr puts the Qt boxes back.
    static void install(Dialogs* dialogs);
};

// The message with a full stop added unless it is empty or its last character is ".", " " or
// "!" or sorts before ".".
std::string errorBoxText(const std::string& message);

}  // namespace ui
