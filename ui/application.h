#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace ui {

// The application object: title, main window, message loop.
class Application {
public:
    // The title two DEL characters then " QUORVANE ||" is set by the program.
    static void setTitle(const QString& title);
    static QString title();
    // Reads the system locale's decimal separator and currency into data::RegionalSettings,
    // using Brazil's when the locale is C or POSIX, and follows later locale changes.
    static void applySystemRegionalSettings();
};

// Starts the first desktop calculator found on the system, detached; nothing when there is none.
void startCalculator();

}  // namespace ui
