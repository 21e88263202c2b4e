/*
 * Derives the program's number and currency settings from a `QLocale`, and keeps the title, Qt's
 * translation and the calculator launch. `applySystemRegionalSettings` passes the system locale
 * through `regionalSettingsOf` into the data layer, and an event filter on the application object
 * repeats that after each locale change. Currency placement is found by formatting 1 and -1,
 * reducing the text to a pattern and looking it up in an ordered list. Both the event filter and
 * the translation need an application object to exist first.
 */
#include "ui/application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTranslator>

#include "data/regional.h"

namespace ui {

namespace {

QString& storedTitle() {
    static QString title;
    return title;
}

// Normalises a locale's currency text so it can be matched to a placement pattern: the symbol
// becomes "$", the amount "1", every kind of blank a space and every kind of minus "-".
QString currencyPattern(const QLocale& locale, double amount) {
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    // With no decimals, an amount of 1 gives a single digit and no separator. A Brazilian "R$ 1",
    // written with a no-break space, ends as "$ 1".
    QString text = locale.toCurrencyString(amount, symbol, 0);
    // An empty search text would match between all characters, so a locale without a symbol skips
    // this.
    if (!symbol.isEmpty()) text.replace(symbol, QStringLiteral("$"));
    QString pattern;
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == 0x200E || code == 0x200F || code == 0x061C) continue;  // direction marks
        if (character.isDigit())
            pattern += QLatin1Char('1');
        else if (character.isSpace() || code == 0x00A0 || code == 0x202F)
            pattern += QLatin1Char(' ');
        else if (code == 0x2212)
            pattern += QLatin1Char('-');
        else
            pattern += character;
    }
    return pattern;
}

// The position in `patterns` is itself the format code, so the lists passed in must keep their
// order.
int patternIndex(const QString& pattern, const QStringList& patterns, int fallback) {
    const int index = patterns.indexOf(pattern);
    return index < 0 ? fallback : index;
}

}  // namespace

data::RegionalSettings regionalSettingsOf(const QLocale& locale) {
    data::RegionalSettings settings;  // Brazil's
    if (locale.language() == QLocale::C) return settings;
    // Only the first code point is kept; the second argument serves when the locale gives an empty
    // text.
    settings.decimalSeparator = locale.decimalPoint().toUcs4().value(0, U',');
    settings.thousandSeparator = locale.groupSeparator().toUcs4().value(0, U'.');
    settings.currencySymbol = locale.currencySymbol(QLocale::CurrencySymbol).toStdString();
    settings.currencyFormat =
        patternIndex(currencyPattern(locale, 1), {"$1", "1$", "$ 1", "1 $"}, 2);
    // Even codes, "$1" and "$ 1", put the symbol first. An unlisted negative pattern then falls
    // back to 9, "-$ 1", otherwise to 8, "-1 $".
    const bool symbolFirst = settings.currencyFormat % 2 == 0;
    settings.negativeCurrencyFormat =
        patternIndex(currencyPattern(locale, -1),
                     {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-", "-1 $", "-$ 1",
                      "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"},
                     symbolFirst ? 9 : 8);
    settings.currencyDecimals = 2;
    return settings;
}

namespace {

// Reads the settings again when the user changes the system's regional settings.
class LocaleWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application-wide filter sees events of other objects too, hence the check on
        // `watched`. The base call returns false, so the event still reaches its target.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange)
            data::setRegionalSettings(regionalSettingsOf(QLocale::system()));
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void Application::setTitle(const QString& title) {
    storedTitle() = title;
}

QString Application::title() {
    return storedTitle();
}

void Application::applySystemRegionalSettings() {
    data::setRegionalSettings(regionalSettingsOf(QLocale::system()));
    static LocaleWatcher* watcher = nullptr;
    // A call made before the application exists only stores the settings; a later one adds the
    // watcher, once.
    if (!watcher && QCoreApplication::instance()) {
        watcher = new LocaleWatcher;
        watcher->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watcher);
    }
}

bool Application::translateQt(const QLocale& userLocale) {
    // The application owns the translator, and the `QPointer` turns null if it is destroyed there,
    // so the delete below never meets a stale pointer.
    static QPointer<QTranslator> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    delete installed;  // also takes it out of the application's translators
    const QLocale locale = userLocale.language() == QLocale::C
                               ? QLocale(QLocale::Portuguese, QLocale::Brazil)
                               : userLocale;
    auto* translator = new QTranslator(application);
    // The search goes from the specific name to the general one, such as qtbase_pt_BR before
    // qtbase_pt.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void startCalculator() {
    // Array order is the order of preference.
    static const char* const calculators[] = {
        "gnome-calculator", "kcalc",     "galculator", "qalculate-gtk",
        "qalculate",        "mate-calc", "xcalc"};
    for (const char* name : calculators) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (path.isEmpty()) continue;
        // No shell and no arguments: nothing from outside reaches the command.
        QProcess::startDetached(path, {});
        return;
    }
}

}  // namespace ui
