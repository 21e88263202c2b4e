// Regional settings read from a locale, and followed when the system's locale changes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

#include "data/regional.h"
#include "ui/application.h"

namespace {

TEST(RegionalSettings, FollowTheLocaleAndAreBrazilsWithoutOne) {
    struct Case {
        const char* locale;
        char32_t decimalSeparator;
        char32_t thousandSeparator;
        const char* currencySymbol;
        int currencyFormat;  // 0 "R$1", 1 "1R$", 2 "R$ 1", 3 "1 R$"
    };
    const Case cases[] = {
        {"pt_BR", U',', U'.', "R$", 2},
        {"en_US", U'.', U',', "$", 0},
        {"de_DE", U',', U'.', "€", 3},
        {"C", U',', U'.', "R$", 2},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.locale);
        const data::RegionalSettings settings =
            ui::regionalSettingsOf(QLocale(QString::fromLatin1(example.locale)));
        EXPECT_EQ(settings.decimalSeparator, example.decimalSeparator);
        EXPECT_EQ(settings.thousandSeparator, example.thousandSeparator);
        EXPECT_EQ(settings.currencySymbol, example.currencySymbol);
        EXPECT_EQ(settings.currencyFormat, example.currencyFormat);
        EXPECT_EQ(settings.currencyDecimals, 2);
    }
    const data::RegionalSettings brazil;
    EXPECT_EQ(ui::regionalSettingsOf(QLocale::c()).negativeCurrencyFormat,
              brazil.negativeCurrencyFormat);
}

TEST(RegionalSettings, AreReadAgainWhenTheSystemLocaleChanges) {
    ui::Application::applySystemRegionalSettings();
    data::RegionalSettings stale;
    stale.decimalSeparator = U'#';
    stale.currencySymbol = "XX";
    data::setRegionalSettings(stale);

    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);

    const data::RegionalSettings expected = ui::regionalSettingsOf(QLocale::system());
    EXPECT_EQ(data::regionalSettings().decimalSeparator, expected.decimalSeparator);
    EXPECT_EQ(data::regionalSettings().currencySymbol, expected.currencySymbol);
    data::setRegionalSettings(data::RegionalSettings{});
}

}  // namespace
