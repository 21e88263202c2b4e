// The error box's text and the handler dispatcher: which failures show, how often, and where a
// handler stops.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/errors.h"
#include "data/table.h"
#include "data/unit_of_work.h"
#include "engine/errors.h"
#include "gui_support/recording_dialogs.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

namespace {

// The last character decides. One that sorts above '.' (0x2E) gets a full stop, so '/' (0x2F),
// digits, '?' and letters do. '-' (0x2D), ',', ')', '!', an apostrophe, a blank, a line break and
// the full stop itself leave the text as it is, and an empty message stays empty.
TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"Floating point division by zero", "Floating point division by zero."},
        {"Table1: Dataset not in edit or insert mode",
         "Table1: Dataset not in edit or insert mode."},
        {"Já terminou.", "Já terminou."},
        {"ends in a blank ", "ends in a blank "},
        {"Pronto!", "Pronto!"},
        {"'1-2' is not a valid floating point value for field 'CNPJ'",
         "'1-2' is not a valid floating point value for field 'CNPJ'"},
        {"(two lines)", "(two lines)"},
        {"a comma,", "a comma,"},
        {"a dash-", "a dash-"},
        {"a slash/", "a slash/."},
        {"a digit 9", "a digit 9."},
        {"a question?", "a question?."},
        {"Ação", "Ação."},
        {"first line\nsecond line", "first line\nsecond line."},
        {"ends in a line break\n", "ends in a line break\n"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.message);
        EXPECT_EQ(ui::errorBoxText(example.message), example.shown);
    }
}

// Each test runs handlers through the dispatcher and then reads two records: the boxes that
// reached the recording dialogs, and the steps the handlers noted. A step missing from the list
// shows where a handler was cut off.
class DispatchTest : public ::testing::Test {
protected:
    RecordingDialogs dialogs;
    std::vector<std::string> steps;
};

TEST_F(DispatchTest, EveryKindOfFailureEndsTheHandlerAndShowsTheErrorBox) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* shown;
    };
    // The failures differ in how their text arises: the view error joins its two arguments with a
    // colon, the floating-point error has only a fault kind to derive it from, and the other two
    // carry theirs whole. The expected texts include the full stop the box adds.
    const Case cases[] = {
        {"view error",
         [] { throw data::ViewError("Table1", "Dataset not in edit or insert mode"); },
         "Table1: Dataset not in edit or insert mode."},
        {"conversion error",
         [] { throw data::ConversionError("'x' is not a valid integer value"); },
         "'x' is not a valid integer value."},
        {"floating-point error", [] { throw data::FloatError(data::FloatFault::Invalid); },
         "Invalid floating point operation."},
        {"engine error",
         [] {
             throw engine::EngineError(engine::ErrorKind::Conflict,
                                       "Another user changed the record");
         },
         "Another user changed the record."},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // All rows share one fixture, so boxes and steps left from the row before would break the
        // exact comparisons below.
        dialogs.clear();
        steps.clear();
        ui::dispatch([&] {
            steps.push_back("before");
            example.fail();
            steps.push_back("after");
        });
        EXPECT_EQ(steps, std::vector<std::string>{"before"});
        // Comparing the whole list also catches a second box or one of another kind.
        EXPECT_EQ(
            dialogs.boxes(),
            (std::vector<RecordingDialogs::Box>{{RecordingDialogs::Kind::Error, example.shown}}));
    }
}

TEST_F(DispatchTest, AHandlerThatSucceedsShowsNothing) {
    ui::dispatch([&] { steps.push_back("done"); });
    // A null handler is accepted: it must neither throw nor open a box.
    ui::dispatch(nullptr);
    EXPECT_EQ(steps, std::vector<std::string>{"done"});
    EXPECT_TRUE(dialogs.boxes().empty());
}

// A nested dispatch passes the failure on, which unwinds the outer handler too; only the outermost
// call turns it into a box.
TEST_F(DispatchTest, AFailureOfAHandlerCalledByAHandlerStopsBothAndShowsOnce) {
    ui::dispatch([&] {
        steps.push_back("outer");
        ui::dispatch([&] {
            steps.push_back("inner");
            throw std::runtime_error("inner failed");
        });
        steps.push_back("outer after inner");
    });
    // The failure before must leave no trace in the dispatcher: the next handler runs as usual.
    ui::dispatch([&] { steps.push_back("next handler"); });
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner", "next handler"}));
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"inner failed."});
}

TEST_F(DispatchTest, AnEventHandlerInsideAHandlerReportsItsOwnFailure) {
    // Qt may deliver an event (a focus change) while a handler runs; nothing may escape into Qt.
    ui::dispatch([&] {
        // Unlike a nested dispatch, this call ends the failure itself, so the outer handler
        // carries on with its next line.
        ui::dispatchEvent([] { throw std::runtime_error("event failed"); });
        steps.push_back("outer goes on");
    });
    EXPECT_EQ(steps, std::vector<std::string>{"outer goes on"});
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"event failed."});
}

TEST_F(DispatchTest, AHandlerRunByANestedMessageLoopReportsItsOwnFailure) {
    // As a tick while a modal box is open: the box's loop runs inside the first handler.
    ui::dispatch([&] {
        QEventLoop modalLoop;
        // The zero timer only queues the lambda; it runs once exec() processes events, while the
        // first handler is still on the stack.
        QTimer::singleShot(0, [&] {
            ui::dispatch([] { throw std::runtime_error("tick failed"); });
            // Reached only because the dispatch above returns normally. If the failure were passed
            // on as in a plain nested call, it would leave through Qt and the loop would not be
            // told to quit.
            modalLoop.quit();
        });
        modalLoop.exec();
        steps.push_back("after the box");
    });
    EXPECT_EQ(steps, std::vector<std::string>{"after the box"});
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"tick failed."});
}

TEST_F(DispatchTest, FilterHandlerErrorsShowInTheErrorBox) {
    // An empty handler goes first, so the hook is examined only after the dispatcher has been
    // used.
    ui::dispatch([] {});
    ASSERT_TRUE(data::Table::filterErrorHandler);
    data::Table::filterErrorHandler(
        data::ConversionError("'abc' is not a valid floating point value"));
    EXPECT_EQ(dialogs.errors(),
              std::vector<std::string>{"'abc' is not a valid floating point value."});
}

TEST_F(DispatchTest, WhatASaveTellsTheClerkShowsOnceTheHandlerEnds) {
    // Hides the fixture's list of the same name; the handler and the check below both use this
    // one.
    std::vector<std::string> steps;
    ui::dispatch([&] {
        data::UnitOfWork::noticeHandler("Gravada agora.");
        steps.push_back("handler goes on");
        // Reads the count while the handler still runs: 0, because the notice is held back until
        // the end.
        steps.push_back(std::to_string(dialogs.messages().size()) + " boxes so far");
        // A failing handler must still deliver the notice it collected, in addition to its error
        // box.
        throw std::runtime_error("then failed");
    });
    EXPECT_EQ(steps, (std::vector<std::string>{"handler goes on", "0 boxes so far"}));
    EXPECT_EQ(dialogs.messages(), std::vector<std::string>{"Gravada agora."});
    EXPECT_EQ(dialogs.errors(), std::vector<std::string>{"then failed."});
    // A further dispatch would show the notice again if it had stayed in the queue.
    ui::dispatch([] {});
    EXPECT_EQ(dialogs.messages().size(), 1u) << "shown once";
}

TEST(QtDialogs, WithoutAScreenWriteToStandardErrorAndAnswerCancel) {
    // Nobody could answer a modal box on the offscreen platform; a test that forgot its double
    // must not hang.
    ui::Dialogs::install(nullptr);
    // Capturing starts before the first box, and fetching the text below ends it, so the
    // expectations report to the normal stream.
    testing::internal::CaptureStderr();
    ui::Dialogs::current().error("Falhou.");
    const bool answer = ui::Dialogs::current().confirm("Delete record?");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer);
    EXPECT_NE(written.find("Falhou."), std::string::npos);
    EXPECT_NE(written.find("Delete record?"), std::string::npos);
}

}  // namespace
