// A view standing on a row whose order key another view or program changed by placing a row next
// to it: the view finds its row again by id and goes on moving, editing, inserting before it and
// telling a grid where it stands.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/table.h"
#include "data_fixtures.h"

namespace {

using data::Table;
using Products = std::vector<std::string>;

struct HeldCase {
    const char* name;
    // What the view standing on C does, and what it then stands on.
    std::function<void(Table& view)> operation;
    const char* standsOn;
    Products stored;
};

const HeldCase kHeldCases[] = {
    {"Next", [](Table& view) { view.Next(); }, "D", {"A", "B", "new", "C", "D"}},
    {"Prior", [](Table& view) { view.Prior(); }, "new", {"A", "B", "new", "C", "D"}},
    {"a page down past the end",
     [](Table& view) { EXPECT_EQ(view.MoveBy(3), 1); },
     "D",
     {"A", "B", "new", "C", "D"}},
    {"a page up",
     [](Table& view) { EXPECT_EQ(view.MoveBy(-2), 2); },
     "B",
     {"A", "B", "new", "C", "D"}},
    {"a grid's place",
     [](Table& view) { EXPECT_EQ(view.filePlace().rowsBefore, 3u) << "A, B and new"; },
     "C",
     {"A", "B", "new", "C", "D"}},
    {"Edit and Post",
     [](Table& view) {
         view.Edit();
         view.fieldByName("Produto").setAsString("C2");
         view.Post();
     },
     "C2",
     {"A", "B", "new", "C2", "D"}},
    {"Insert and Post",
     [](Table& view) {
         view.Insert();
         view.fieldByName("Produto").setAsString("held");
         view.Post();
     },
     "held",
     {"A", "B", "new", "held", "C", "D"}},
};

class RelabelledRow : public data_test::AliasTest {
protected:
    // Stores A to D with no short key left between B and C, as an earlier version may have left
    // them; returns C's key.
    std::string crowdedFile() {
        alias->otherProgram("tabela2.db", "DELETE FROM tabela2");
        seed("tabela2.db", {"A", "B", "C", "D"});
        const std::vector<engine::Row> rows =
            driver->open("tabela2.db")->readForward(std::nullopt, 4);
        return alias->crowdAfter("tabela2.db", rows[1].orderKey, rows[2].id);
    }
    std::string keyOfC() {
        const Products products = stored("tabela2.db", "Produto");
        const auto at = std::find(products.begin(), products.end(), "C");
        const std::vector<engine::Row> rows =
            driver->open("tabela2.db")->readForward(std::nullopt, products.size());
        return rows.at(static_cast<std::size_t>(at - products.begin())).orderKey;
    }
    static void standOnThirdRow(Table& view) {
        view.First();
        view.Next();
        view.Next();
    }

    std::unique_ptr<Table> placing = data_test::declaredView("Table14");
};

TEST_P(RelabelledRow, AViewOnARelabelledRowFindsItById) {
    placing->open(*driver);
    for (const bool anotherProgram : {false, true}) {
        for (const HeldCase& heldCase : kHeldCases) {
            SCOPED_TRACE(std::string(anotherProgram ? "another program, " : "this program, ") +
                         heldCase.name);
            const std::string crowded = crowdedFile();
            std::unique_ptr<engine::Driver> otherDriver = anotherProgram ? alias->open() : nullptr;
            std::unique_ptr<Table> holder = data_test::declaredView("Table15");
            holder->open(otherDriver ? *otherDriver : *driver);
            standOnThirdRow(*holder);
            ASSERT_EQ(holder->fieldByName("Produto").AsString(), "C");
            // Another view places a row before C, which gives C a new key.
            standOnThirdRow(*placing);
            placing->Insert();
            placing->fieldByName("Produto").setAsString("new");
            placing->Post();
            ASSERT_NE(keyOfC(), crowded);

            heldCase.operation(*holder);
            EXPECT_EQ(holder->fieldByName("Produto").AsString(), heldCase.standsOn);
            EXPECT_EQ(stored("tabela2.db", "Produto"), heldCase.stored);
            holder->close();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RelabelledRow, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

}  // namespace
