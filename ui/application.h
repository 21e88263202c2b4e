#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace ui {

// The application object: title, main window, message loop.
class Application {
public:
    // Keeps the application title (the program sets two DEL characters then " QUORVANE ||");
    // boxes and the main window show it.
    static void setTitle(const QString& title);
    // The title last set; empty before.
    static QString title();
    // Reads the system locale's decimal separator and currency into data::RegionalSettings,
    // using Brazil's when the locale is C or POSIX, and follows later locale changes (once a
    // QApplication exists).
    static void applySystemRegionalSettings();
};

// Starts the first desktop calculator found on the system, detached; nothing when there is none.
void startCalculator();

}  // namespace ui
