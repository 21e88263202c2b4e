// Text typed into a data-aware edit box over a view of "tabela.db" on a temporary alias, then
// written by Enter, by leaving the box or by the view's post, offscreen. A write stores what the
// box showed or is refused with its message, the box keeping the text; a posted row reads back
// as the view holds it.

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/numbers.h"
#include "data/regional.h"
#include "data/schema.h"
#include "data/table.h"
#include "engine/sqlite/sqlite_driver.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/offscreen.h"
#include "gui_support/keys.h"
#include "gui_support/recording_dialogs.h"
#include "support/declared_view.h"
#include "ui/dbedit.h"

namespace {

// One box per field of Table1, in a shown and active window.
struct Screen {
    fuzz::AliasDirectory directory;
    std::unique_ptr<engine::Driver> driver = engine::sqlite::openDriver(directory.string());
    std::unique_ptr<data::Table> view = test_support::declaredView("Table1");
    data::DataSource source;
    RecordingDialogs dialogs;
    QWidget window;
    std::vector<ui::DBEdit*> boxes;
    ui::DBEdit* elsewhere = nullptr;  // a box to leave to

    Screen() {
        for (const engine::TableSchema& schema : data::tableSchemas())
            if (schema.fileName == "tabela.db") driver->create(schema);
        view->open(*driver);
        source.setDataSet(view.get());
        int top = 0;
        for (const auto& field : view->fields()) {
            auto* box = new ui::DBEdit(&window, &source, field->fieldName());
            box->setGeometry(10, top += 25, 200, 21);
            boxes.push_back(box);
        }
        elsewhere = boxes.front();
        window.resize(300, top + 40);
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window)) fuzz::fail("the window is not active");
    }
};

Screen* screen = nullptr;

enum class Ending { Enter, Leave, Post, Escape };

// More keys than any field holds; the rest would only slow the run.
constexpr qsizetype kMostKeys = 120;

// What a field holds as the view's own text, for comparing with the box and the stored row.
std::string held(const data::Field& field) {
    return field.isNull() ? "<empty>" : field.AsString();
}

// The value the field must hold after `typed` was written, or empty when the write is refused.
std::optional<std::string> expectedAfterWrite(const data::Field& field, const std::string& typed) {
    if (typed.empty()) return "<empty>";
    if (field.kind() == data::FieldKind::String) return typed;
    const auto value = data::parseDecimal(typed, data::regionalSettings().decimalSeparator);
    if (!value || !std::isfinite(static_cast<double>(*value))) return std::nullopt;
    return data::formatGeneral(static_cast<double>(*value));
}

// The stored row that the view stands on, read through the engine, field by field.
std::vector<std::string> storedRow(const data::Table& view) {
    auto file = screen->driver->open("tabela.db");
    const auto rows = file->readBackward(std::nullopt, 1);  // a posted appended row is the last
    if (rows.empty()) fuzz::fail("the posted row is not stored");
    std::vector<std::string> texts;
    for (const auto& field : view.fields()) {
        std::size_t column = 0;
        while (file->columns()[column].name != field->fieldName()) ++column;
        const engine::Value& value = rows.front().values[column];
        if (engine::isEmpty(value))
            texts.push_back("<empty>");
        else if (const auto* text = std::get_if<std::string>(&value))
            texts.push_back(*text);
        else
            texts.push_back(data::formatGeneral(std::get<double>(value)));
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    screen = &fuzz::startOffscreen<Screen>(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    data::RegionalSettings settings;
    settings.decimalSeparator = input.ConsumeBool() ? U',' : U'.';
    data::setRegionalSettings(settings);
    data::Table& view = *screen->view;
    ui::DBEdit* box =
        screen->boxes[input.ConsumeIntegralInRange<std::size_t>(1, screen->boxes.size() - 1)];
    const auto ending = static_cast<Ending>(input.ConsumeIntegralInRange(0, 3));
    // Text keys only: Enter, Tab and Esc inside the text would end the typing early.
    QString keys = QString::fromStdString(input.ConsumeRemainingBytesAsString()).left(kMostKeys);
    keys.removeIf([](QChar key) { return key.unicode() < 0x20 || key.unicode() == 0x7F; });
    data::Field& field = *box->field();

    // 1. A new row, then the keys typed over the box's text.
    view.Append();
    screen->dialogs.clear();
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    typeText(box, keys);
    const std::string typed = box->Text();
    if (field.kind() == data::FieldKind::String &&
        QString::fromStdString(typed).toUcs4().size() > static_cast<qsizetype>(field.size()))
        fuzz::fail("the box holds more characters than the field", typed);

    // 2. The write, as the clerk ends the typing.
    std::vector<std::string> refusals;
    switch (ending) {
        case Ending::Enter:
            // Enter writes nothing: the typed text waits in the box for the post.
            QTest::keyClick(box, Qt::Key_Return);
            if (!field.isNull()) fuzz::fail("Enter wrote the field", typed + " / " + held(field));
            if (box->Text() != typed) fuzz::fail("Enter changed the typed text", typed);
            try {
                view.Post();
            } catch (const std::exception& error) {
                refusals.push_back(error.what());
            }
            break;
        case Ending::Leave:
            screen->elsewhere->setFocus(Qt::TabFocusReason);
            break;
        case Ending::Post:
            try {
                view.Post();
            } catch (const std::exception& error) {
                refusals.push_back(error.what());
            }
            break;
        case Ending::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            if (box->Text() != field.Text()) fuzz::fail("Esc leaves the typed text", typed);
            view.Cancel();
            return 0;
    }
    for (const std::string& shown : screen->dialogs.errors()) refusals.push_back(shown);

    // 3. The field holds what the box showed, or the write was refused and the box keeps it.
    const auto expected = expectedAfterWrite(field, typed);
    if (refusals.empty()) {
        if (!expected) fuzz::fail("a text that does not read was written", typed);
        if (held(field) != *expected)
            fuzz::fail("the field holds another value than typed", typed + " / " + held(field));
    } else {
        if (expected) fuzz::fail("a write was refused", typed + " / " + refusals.front());
        if (box->Text() != typed) fuzz::fail("a refused write lost the typed text", typed);
        view.Cancel();
        return 0;
    }

    // 4. The posted row reads back as the view holds it; then it goes again.
    try {
        if (view.state() == data::DataSetState::Insert) view.Post();
    } catch (const std::exception& error) {
        fuzz::fail("a written row was refused", error.what());
    }
    std::vector<std::string> shown;
    for (const auto& each : view.fields()) shown.push_back(held(*each));
    if (storedRow(view) != shown) fuzz::fail("the stored row differs from the view", typed);
    view.Delete();
    return 0;
}
