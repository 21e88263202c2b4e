#pragma once

#include <QLocale>
#include <QString>
#include <functional>
#include <memory>

#include "data/regional.h"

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
    // Shows Qt's own texts (the file and print dialogs, the boxes' buttons, the text boxes'
    // menu) in the language of `userLocale`, Brazilian Portuguese for the C and POSIX locales,
    // in place of those shown before. False, leaving Qt's English, when no translation for it is
    // installed.
    static bool translateQt(const QLocale& userLocale);
};

// The regional settings a locale stands for: its decimal and group separators, its currency symbol
// and where it goes, with two currency decimals; Brazil's for the C and POSIX locales.
data::RegionalSettings regionalSettingsOf(const QLocale& locale);

// Starts the first desktop calculator found on the system, detached; nothing when there is none.
void startCalculator();

}  // namespace ui
