#pragma once

// The whole-program fixture: a real TForm1 on a temporary alias (SQLite unless a test names another
// driver), real key and mouse events, the virtual clock, and rows read back through a separate
// engine.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/form.h"
#include "engine/driver.h"
#include "gui_support/recording_dialogs.h"
#include "support/test_store.h"
#include "ui/clock.h"

// One stored row: field name to value.
using StoredRow = std::map<std::string, engine::Value>;

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The driver of the alias; a test on another driver says so here.
    virtual test_store::DriverKind driverKind() const { return test_store::DriverKind::Sqlite; }

    // Creates the four empty table files in the alias directory (SetUp does it).
    void createTableFiles();
    // Adds a row to a table file directly, as another program would.
    void storeRow(const std::string& fileName, const StoredRow& row);
    // Closes the window and empties the alias, then creates the table files again: a case of a
    // table starts from nothing.
    void freshAlias();
    // Builds the window on `driver` (when null, one over the alias as the program opens it),
    // shows it and makes it active.
    void openForm(std::unique_ptr<engine::Driver> driver = nullptr);

    // Every row of a file in the table's order, read through an engine of its own.
    std::vector<StoredRow> storedRows(const std::string& fileName);

    // Real input: a left click in the middle of a widget; keys typed into the focused widget.
    void click(QWidget* widget);
    void moveMouse(QWidget* widget, QPoint position);
    void typeText(const QString& text);
    // Clicks a box to focus it, then types.
    void typeInto(QWidget* box, const QString& text);

    // Moves the virtual clock, firing due timer ticks.
    void advance(int milliseconds);

    // The last message boxes shown (text only).
    std::vector<std::string> messages() const { return dialogs_.messages(); }
    std::vector<std::string> errors() const { return dialogs_.errors(); }
    RecordingDialogs& dialogs() { return dialogs_; }

    // The alias directory (SQLite) or schema (PostgreSQL).
    std::string aliasDirectory() const { return alias_->place(); }
    // The alias, and what another program does to it.
    const test_store::TestAlias& alias() const { return *alias_; }

    std::unique_ptr<engine::Driver> driver_;
    std::unique_ptr<TForm1> form;

private:
    std::unique_ptr<test_store::TestAlias> alias_;
    ui::VirtualClock clock_;
    RecordingDialogs dialogs_;
};

// Short names for values in expected rows.
inline engine::Value text(const char* value) {
    return engine::Value{std::string(value)};
}
inline engine::Value number(double value) {
    return engine::Value{value};
}
inline const engine::Value kEmpty{};
