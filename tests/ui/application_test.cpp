// Regional settings read from a locale, and followed when the system's locale changes; Qt's own
// texts in the user's language.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "data/regional.h"
#include "ui/application.h"

namespace {

// The last row of the cases gives the C locale, which names no country, and expects the same
// separators, symbol and layout as pt_BR. Amounts are expected with two decimals in the four
// cases.
TEST(RegionalSettings, FollowTheLocaleAndAreBrazilsWithoutOne) {
    struct Case {
        const char* locale;
        char32_t decimalSeparator;
        char32_t thousandSeparator;
        const char* currencySymbol;
        int currencyFormat;  // 0 "R$1", 1 "1R$", 2 "R$ 1", 3 "1 R$"
    };
    // de_DE shares Brazil's separators but puts the symbol after the amount, so reading the
    // separators alone would not tell the two apart.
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
    // Default-constructed settings are the Brazilian ones; the negative format is compared with
    // them instead of with a number, so the test follows a changed default.
    const data::RegionalSettings brazil;
    EXPECT_EQ(ui::regionalSettingsOf(QLocale::c()).negativeCurrencyFormat,
              brazil.negativeCurrencyFormat);
}

// The stale values stand in for settings read before the change: a handler that did nothing would
// leave '#' and "XX" in place and fail the comparison.
TEST(RegionalSettings, AreReadAgainWhenTheSystemLocaleChanges) {
    ui::Application::applySystemRegionalSettings();
    data::RegionalSettings stale;
    stale.decimalSeparator = U'#';
    stale.currencySymbol = "XX";
    data::setRegionalSettings(stale);

    // sendEvent delivers the event before it returns, so the settings can be compared at once
    // without running the event loop.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);

    const data::RegionalSettings expected = ui::regionalSettingsOf(QLocale::system());
    EXPECT_EQ(data::regionalSettings().decimalSeparator, expected.decimalSeparator);
    EXPECT_EQ(data::regionalSettings().currencySymbol, expected.currencySymbol);
    // The settings are shared by the whole process; the defaults are put back for the tests that
    // run after this one.
    data::setRegionalSettings(data::RegionalSettings{});
}

// The texts Qt itself puts before the clerk: the first entry of a text box's context menu, the
// save button of the file dialog, the question it asks before replacing a file, and the cancel
// button of a box.
struct QtTexts {
    QString firstMenuEntry;
    QString saveButton;
    QString replaceQuestion;
    QString cancelButton;
};

// Builds the widgets anew at each call, so that their texts come from the translation in force at
// that moment. Call it after translateQt.
QtTexts qtTexts() {
    QtTexts texts;
    QLineEdit box;
    // createStandardContextMenu hands the menu to the caller, who must delete it.
    const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    // An entry's text may carry its shortcut after a tab, as in "&Undo\tCtrl+Z"; the part before
    // the tab is kept.
    texts.firstMenuEntry = menu->actions().value(0)->text().section(QLatin1Char('\t'), 0, 0);
    QFileDialog dialog;
    // A native dialog has no Qt button box to search, so Qt's own dialog is forced.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        texts.saveButton = buttons->button(QDialogButtonBox::Save)
                               ? buttons->button(QDialogButtonBox::Save)->text()
                               : buttons->buttons().value(0)->text();
    // The lookup needs Qt's exact context and English source text; a text that is not found comes
    // back in English.
    texts.replaceQuestion = QCoreApplication::translate(
        "QFileDialog", "%1 already exists.\nDo you want to replace it?");
    QMessageBox question(QMessageBox::Question, QString(), QString(),
                         QMessageBox::Ok | QMessageBox::Cancel);
    texts.cancelButton = question.button(QMessageBox::Cancel)->text();
    return texts;
}

TEST(QtTranslations, QtsOwnTextsSpeakTheUsersLanguageAndPortugueseWithoutOne) {
    ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                              QStringLiteral("/qtbase_pt_BR.qm")))
        << "Qt's translations (Debian package qt6-translations-l10n) are not installed";
    struct Case {
        const char* locale;
        const char* firstMenuEntry;
        const char* saveButton;
        const char* replaceQuestion;
        const char* cancelButton;
    };
    // The cases run in this order on one application: English after German also shows that the
    // earlier translation is gone.
    const Case cases[] = {
        {"C", "&Desfazer", "&Salvar", "%1 já existe.\nDeseja substituí-la?", "Cancelar"},
        {"pt_BR", "&Desfazer", "&Salvar", "%1 já existe.\nDeseja substituí-la?", "Cancelar"},
        {"de_DE", "&Rückgängig", "S&peichern",
         "Die Datei %1 existiert bereits.\nSoll sie überschrieben werden?", "Abbrechen"},
        {"en_US", "&Undo", "&Save", "%1 already exists.\nDo you want to replace it?", "Cancel"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.locale);
        ui::Application::translateQt(QLocale(QString::fromLatin1(example.locale)));
        const QtTexts texts = qtTexts();
        EXPECT_EQ(texts.firstMenuEntry, QString::fromUtf8(example.firstMenuEntry));
        EXPECT_EQ(texts.saveButton, QString::fromUtf8(example.saveButton));
        EXPECT_EQ(texts.replaceQuestion, QString::fromUtf8(example.replaceQuestion));
        EXPECT_EQ(texts.cancelButton, QString::fromUtf8(example.cancelButton));
    }
    // The translation outlives the test, so English is left for later ones.
    ui::Application::translateQt(QLocale(QLocale::English, QLocale::UnitedStates));
}

}  // namespace
