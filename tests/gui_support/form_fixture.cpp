/*
 * Runs a real window over a temporary alias and drives it with simulated input. SetUp prepares the
 * alias, the clock and the dialog double, and the test then calls openForm, since no window exists
 * before that. Rows are stored and read back through drivers opened for that one call, so what a
 * test sees has passed through the alias and not through the window's own driver. The window is
 * built on driver_, so wherever both go the window goes first.
 */
#include "gui_support/form_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "data/regional.h"
#include "data/schema.h"
#include "engine/alias.h"
#include "ui/application.h"
#include "ui/dialogs.h"

void FormFixture::SetUp() {
    // The skip returns from SetUp at once, with no alias made. TearDown still runs then, and its
    // resets do nothing on empty pointers.
    if (auto why = test_store::unavailable(driverKind())) GTEST_SKIP() << *why;
    alias_ = std::make_unique<test_store::TestAlias>(driverKind());
    data::setRegionalSettings(data::RegionalSettings{});
    ui::Application::setTitle(QString(2, QChar(127)) + QStringLiteral(" QUORVANE ||"));
    ui::Clock::install(&clock_);
    ui::Dialogs::install(&dialogs_);
    createTableFiles();
}

// The window goes before the driver it was built on, and the dialogs and the clock are taken away
// last, so that closing the window still finds them installed.
void FormFixture::TearDown() {
    form.reset();
    driver_.reset();
    ui::Dialogs::install(nullptr);
    ui::Clock::install(nullptr);
}

void FormFixture::createTableFiles() {
    auto driver = engine::openAlias(alias_->config());
    for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
}

void FormFixture::freshAlias() {
    form.reset();
    driver_.reset();
    // Cleared after the window is gone, so boxes shown while it closes are forgotten too.
    dialogs_.clear();
    alias_->empty();
    createTableFiles();
}

void FormFixture::storeRow(const std::string& fileName, const StoredRow& row) {
    auto driver = engine::openAlias(alias_->config());
    auto file = driver->open(fileName);
    std::vector<engine::Value> values;
    for (const engine::ColumnSpec& column : file->columns()) {
        // Values go to insert by column position, so each column looks up its own name. A column
        // the row does not name gets an empty value; a name that no column has is silently
        // ignored.
        auto found = row.find(column.name);
        values.push_back(found == row.end() ? engine::Value{} : found->second);
    }
    file->insert(std::nullopt, values);
}

// Expects no window to be open: assigning driver_ destroys the previous driver, which an open
// window would still be using.
void FormFixture::openForm(std::unique_ptr<engine::Driver> driver) {
    driver_ = driver ? std::move(driver) : engine::openAlias(alias_->config());
    form = std::make_unique<TForm1>(*driver_);
    form->show();
    QApplication::setActiveWindow(form.get());
    // Typing relies on a focused control, which needs an active window. A failure here leaves only
    // this method; the test body goes on unless it checks for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
}

std::vector<StoredRow> FormFixture::storedRows(const std::string& fileName) {
    auto driver = engine::openAlias(alias_->config());
    auto file = driver->open(fileName);
    std::vector<StoredRow> rows;
    // No key means reading from the start. Each batch then continues after the last key of the one
    // before, until a batch comes back empty: 300 rows come as 256, then 44, then none.
    std::optional<std::string> after;
    for (;;) {
        auto batch = file->readForward(after, 256);
        if (batch.empty()) break;
        for (const engine::Row& row : batch) {
            StoredRow stored;
            for (std::size_t column = 0; column < file->columns().size(); ++column)
                stored[file->columns()[column].name] = row.values[column];
            rows.push_back(std::move(stored));
        }
        after = batch.back().orderKey;
    }
    return rows;
}

void FormFixture::click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    // Handles what the click has queued, so the test sees its effects on return.
    QApplication::processEvents();
}

void FormFixture::moveMouse(QWidget* widget, QPoint position) {
    QTest::mouseMove(widget, position);
    QApplication::processEvents();
}

void FormFixture::typeText(const QString& text) {
    for (const char32_t character : text.toUcs4()) {
        // Each key goes to the control that has the focus when it is pressed: the first key
        // typed into a grid opens its cell, which takes the rest.
        QWidget* focused = QApplication::focusWidget();
        // Stops the typing here, as there is no control to send the remaining keys to.
        ASSERT_NE(focused, nullptr) << "no control has the focus";
        if (character < 128) {
            QTest::keyClick(focused, static_cast<char>(character));
            continue;
        }
        // Letters beyond ASCII arrive as text with no key code, as an input method sends them;
        // a character beyond the basic plane (an emoji) comes whole.
        const QString typed = QString::fromUcs4(&character, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(focused, &press);
        QApplication::sendEvent(focused, &release);
        QApplication::processEvents();
    }
    QApplication::processEvents();
}

void FormFixture::typeInto(QWidget* box, const QString& text) {
    click(box);
    // Without this check the keys would go to whichever control kept the focus, and the test would
    // fail far from the cause.
    ASSERT_TRUE(box->hasFocus()) << "the box did not take the focus";
    typeText(text);
}

void FormFixture::advance(int milliseconds) {
    clock_.advance(std::chrono::milliseconds(milliseconds));
    // Lets events queued by the timer ticks run before the test looks at the window.
    QApplication::processEvents();
}
