// What a view asks of its store to move and to tell a scroll bar where it stands: one statement
// per move past the rows it holds, and no more work in a file five times as large.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/table.h"
#include "data_fixtures.h"
#include "support/store_work.h"

namespace {

using data::Table;
using store_work::Work;
using store_work::workOf;

std::vector<std::string> productNames(const std::string& prefix, std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

class ViewWork : public data_test::AliasTest {};

TEST_P(ViewWork, AViewMovingPastTheRowsItHoldsAsksOneStatementPerMove) {
    alias->appendRows("tabela2.db", "Produto", productNames("P", 200));
    std::unique_ptr<Table> view = data_test::declaredView("Table15");
    view->open(*driver);
    view->setBufferCount(4);
    struct Case {
        const char* name;
        std::function<void(Table&)> move;
        std::function<void(Table&)> toTheEnd;
        const char* standsOn;  // after the moves watched
    };
    const Case cases[] = {
        {"Next past the last row held", [](Table& moved) { moved.Next(); },
         [](Table& moved) { moved.First(); }, "P25"},
        {"Prior past the first row held", [](Table& moved) { moved.Prior(); },
         [](Table& moved) { moved.Last(); }, "P174"},
        {"a page down past the rows held", [](Table& moved) { moved.MoveBy(4); },
         [](Table& moved) { moved.First(); }, "P100"},
        {"a page up past the rows held", [](Table& moved) { moved.MoveBy(-4); },
         [](Table& moved) { moved.Last(); }, "P99"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.toTheEnd(*view);
        // The first moves reach the edge of the rows held and make the statements ready.
        for (int move = 0; move < 5; ++move) testCase.move(*view);
        const Work work = workOf([&] {
            for (int move = 0; move < 20; ++move) testCase.move(*view);
        });
        EXPECT_EQ(work.statements, 20);
        EXPECT_EQ(view->fieldByName("Produto").AsString(), testCase.standsOn);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ViewWork, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

// SQLite tells the steps and pages a statement takes: placing a scroll bar and dragging it must
// take no more of them when the file grows from 20,000 rows to 100,000.
class SqliteViewWork : public data_test::AliasTest {};

TEST_P(SqliteViewWork, PlacingAndDraggingAScrollBarTakeNoMoreWorkInALargerFile) {
    struct Sizes {
        Work shown, afterAnotherProgram, dragged;
    };
    const auto measure = [&] {
        Sizes work;
        std::unique_ptr<Table> view = data_test::declaredView("Table15");
        view->open(*driver);
        view->setBufferCount(12);
        work.shown = workOf([&] { view->filePlace(); });
        alias->appendRows("tabela2.db", "Produto", {"another program's row"});
        work.afterAnotherProgram = workOf([&] { view->filePlace(); });
        const std::size_t middle = view->filePlace().rowCount / 2;
        work.dragged = workOf([&] { view->moveToFilePlace(middle); });
        return work;
    };
    alias->appendRows("tabela2.db", "Produto", productNames("P", 20000), true);
    const Sizes small = measure();
    alias->appendRows("tabela2.db", "Produto", productNames("Q", 80000), true);
    const Sizes large = measure();
    struct Case {
        const char* name;
        Work Sizes::*work;
    };
    const Case cases[] = {
        {"the scroll bar placed when the grid is shown", &Sizes::shown},
        {"placed again after another program's change", &Sizes::afterAnotherProgram},
        {"dragged to the middle", &Sizes::dragged},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Work& before = small.*testCase.work;
        const Work& after = large.*testCase.work;
        EXPECT_LE(after.steps, 2 * before.steps + 100);
        EXPECT_LE(after.pages, 2 * before.pages + 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, SqliteViewWork, testing::Values(test_store::DriverKind::Sqlite),
                         test_store::nameOfDriver);

}  // namespace
