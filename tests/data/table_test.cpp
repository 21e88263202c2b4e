// The record operations of a view over a real table file: moves with BOF/EOF, new rows and their
// place, settling, editing, posting, cancelling, deleting, refreshing, field writes and texts.

#include <gtest/gtest.h>

#include <functional>

#include "data/errors.h"
#include "data/table.h"
#include "data_fixtures.h"

namespace {

using data::DataSetState;
using data::Table;
using data_test::AliasTest;

// Two views over the stock file, as Table4 and Table15 lie over it.
class StockViews : public AliasTest {
protected:
    // Seeds the stock file with one row per product, in the order given, and opens both views on
    // it, so each stands on the first row. Without an argument both views open on a file with no
    // rows. Tests that need another driver call seed and open the view themselves.
    void open(const std::vector<std::string>& products = {}) {
        seed("tabela2.db", products);
        stock->open(*driver);
        search->open(*driver);
    }
    static std::string product(const Table& view) { return view.fieldByName("Produto").AsString(); }
    std::vector<std::string> storedProducts() { return stored("tabela2.db", "Produto"); }

    // The views must be declared before the field references below: members are initialised in
    // declaration order, and the references are bound through stock. They stay in use while tests
    // close and reopen the view, so they are looked up only once for each test.
    std::unique_ptr<Table> stock = data_test::declaredView("Table4");
    std::unique_ptr<Table> search = data_test::declaredView("Table15");
    data::Field& produto = stock->fieldByName("Produto");
    data::Field& quantidade = stock->fieldByName("Quantidade");
    data::Field& total = stock->fieldByName("Total");
};

using Operation = std::function<void(Table&)>;

// One line of a walk: the operation runs first, then the product, BOF and EOF are compared with
// the values given here.
struct MoveStep {
    const char* name;
    Operation operation;
    const char* product;  // current row after the step; "" for none
    bool bof;
    bool eof;
};

const Operation first = [](Table& view) { view.First(); };
const Operation next = [](Table& view) { view.Next(); };
const Operation prior = [](Table& view) { view.Prior(); };
const Operation last = [](Table& view) { view.Last(); };
// Does nothing, so that a walk can also check where a view stands right after it was opened.
const Operation none = [](Table&) {};

// Runs the steps in order on one view, so each step starts from where the one before it ended. The
// checks are EXPECTs: a failed step is reported with its number, counted from 1, and the walk goes
// on.
void walk(Table& view, const std::vector<MoveStep>& steps) {
    int number = 0;
    for (const MoveStep& step : steps) {
        ++number;
        step.operation(view);
        SCOPED_TRACE(testing::Message() << "step " << number << " " << step.name);
        EXPECT_EQ(view.fieldByName("Produto").AsString(), step.product);
        EXPECT_EQ(view.Bof(), step.bof);
        EXPECT_EQ(view.Eof(), step.eof);
    }
}

// Reaching the last row does not set EOF; only a Next that finds no further row does, and the row
// stays current. The second Next lands on C with EOF false, the third stays on C with EOF true.
// BOF mirrors this for Prior, while First and Last set their flag at once.
TEST_P(StockViews, MovesOverThreeRowsSetBofAndEof) {
    open({"A", "B", "C"});
    walk(*stock, {{"open", none, "A", true, false},
                  {"Next", next, "B", false, false},
                  {"Next", next, "C", false, false},
                  {"Next on the last row", next, "C", false, true},
                  {"Next at EOF", next, "C", false, true},
                  {"First", first, "A", true, false},
                  {"Last", last, "C", false, true},
                  {"Prior", prior, "B", false, false},
                  {"Prior", prior, "A", false, false},
                  {"Prior on the first row", prior, "A", true, false},
                  {"Prior at BOF", prior, "A", true, false},
                  {"Next", next, "B", false, false}});
}

// With a single row the current product stays A throughout and only the flags change: Next trades
// BOF for EOF, Prior trades it back. With no row both flags are true and no move changes them.
TEST_P(StockViews, MovesOverOneRowAndOverNone) {
    open({"A"});
    walk(*stock, {{"open", none, "A", true, false},
                  {"Next", next, "A", false, true},
                  {"Prior", prior, "A", true, false},
                  {"Last", last, "A", false, true},
                  {"First", first, "A", true, false}});
    stock->close();
    // Takes the only row out through the driver, not through the view, so that the view meets an
    // empty file when it is opened again.
    driver->open("tabela2.db")
        ->remove(driver->open("tabela2.db")->readForward(std::nullopt, 1)[0].id);
    stock->open(*driver);
    walk(*stock, {{"open", none, "", true, true},
                  {"Next", next, "", true, true},
                  {"Prior", prior, "", true, true},
                  {"Last", last, "", true, true},
                  {"First", first, "", true, true}});
    EXPECT_TRUE(stock->isEmpty());
}

// Uses enough rows that walking them goes well beyond the first ones read, in both directions. Row
// 0 is current after opening, so the forward loop starts at 1.
TEST_P(StockViews, MovesAcrossManyRowsInTheFilesOrder) {
    std::vector<std::string> products;
    for (int row = 0; row < 150; ++row) products.push_back("P" + std::to_string(row));
    open(products);
    for (int row = 1; row < 150; ++row) {
        stock->Next();
        ASSERT_EQ(product(*stock), products[row]);
    }
    // The extra Next sets EOF but stays on row 149, which is why the way back begins with row 148.
    stock->Next();
    EXPECT_TRUE(stock->Eof());
    for (int row = 148; row >= 0; --row) {
        stock->Prior();
        ASSERT_EQ(product(*stock), products[row]);
    }
    stock->Last();
    EXPECT_EQ(product(*stock), "P149");
    stock->Prior();
    EXPECT_EQ(product(*stock), "P148");
}

struct PlacementCase {
    const char* name;
    std::vector<std::string> rows;
    int nexts;  // moves before the new row is begun
    bool append;
    std::vector<std::string> expected;
};

// Insert puts the new row before the current one, Append after the last. At EOF the current row is
// still the last one, so Insert goes before it: over A, B, C, two Nexts reach C, the third sets
// EOF, and the result is A, B, N, C.
TEST_P(StockViews, NewRowTakesThePlaceWhereItWasBegun) {
    const PlacementCase cases[] = {
        {"Insert on the first row", {"A", "B", "C"}, 0, false, {"N", "A", "B", "C"}},
        {"Insert on the second row", {"A", "B", "C"}, 1, false, {"A", "N", "B", "C"}},
        {"Insert at EOF stays before the last row",
         {"A", "B", "C"},
         3,
         false,
         {"A", "B", "N", "C"}},
        {"Insert on an empty file", {}, 0, false, {"N"}},
        {"Append on the second row", {"A", "B", "C"}, 1, true, {"A", "B", "C", "N"}},
        {"Append on an empty file", {}, 0, true, {"N"}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own for every case, so the rows of one case cannot appear in the order
        // read by the next.
        test_store::TestAlias place(GetParam());
        auto placeDriver = place.open();
        std::ostringstream out;
        data::createTableFiles(*placeDriver, out);
        auto view = data_test::declaredView("Table4");
        auto file = placeDriver->open("tabela2.db");
        // The product is the second of the five values; the others are left empty. The rows end up
        // in the order of the inserts, which the expected lists rely on.
        for (const std::string& row : c.rows) file->insert(std::nullopt, {{}, row, {}, {}, {}});
        view->open(*placeDriver);
        for (int move = 0; move < c.nexts; ++move) view->Next();
        c.append ? view->Append() : view->Insert();
        EXPECT_EQ(view->state(), DataSetState::Insert);
        // Beginning a row does not count as a modification; only a field write does.
        EXPECT_FALSE(view->modified());
        view->fieldByName("Produto").setAsString("N");
        view->Post();
        EXPECT_EQ(view->state(), DataSetState::Browse);
        EXPECT_EQ(product(*view), "N");
        // Post leaves the new row current with both flags off, even where it is the only row of
        // the file.
        EXPECT_FALSE(view->Bof() || view->Eof());
        std::vector<std::string> order;
        view->First();
        for (; !view->Eof(); view->Next()) {
            order.push_back(product(*view));
            // Ends the loop one row past the expected count, so a view that failed to reach EOF
            // gives a failed comparison and not an endless test.
            if (order.size() > c.expected.size()) break;
        }
        EXPECT_EQ(order, c.expected);
    }
}

struct SettleCase {
    const char* name;
    Operation settle;
};

// Every operation that settles stores a pending row with a written field and drops one without.
TEST_P(StockViews, EveryMoveSettlesThePendingRow) {
    // setFiltered is listed with the value it already has as well: settling must not depend on the
    // filter really changing.
    const SettleCase operations[] = {
        {"Insert", [](Table& view) { view.Insert(); }},
        {"Append", [](Table& view) { view.Append(); }},
        {"First", first},
        {"Next", next},
        {"Prior", prior},
        {"Last", last},
        {"Refresh", [](Table& view) { view.Refresh(); }},
        {"setFiltered to the same value", [](Table& view) { view.setFiltered(false); }},
        {"setFiltered on", [](Table& view) { view.setFiltered(true); }},
    };
    open({"A", "B"});
    // Follows the number of rows the file should hold. It starts at the two seeded rows and grows
    // by one for each operation run after a write, since the untouched runs must store nothing.
    int storedRows = 2;
    for (const SettleCase& c : operations) {
        for (bool written : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (written ? " after a write" : " untouched"));
            // Brings the view back to a known state: the last operation leaves the filter on, and
            // Insert and Append leave a new blank row pending, which must not be stored.
            stock->setFiltered(false);
            stock->Cancel();
            // The new row is begun on the first row, so if it is stored it becomes the front row,
            // which the label check below reads.
            stock->First();
            stock->Insert();
            // The count makes the label differ for every stored row (the first one is \"new 2\"),
            // so an older row at the front cannot pass for the one just written.
            const std::string label = "new " + std::to_string(storedRows);
            if (written) produto.setAsString(label);
            c.settle(*stock);
            if (written) ++storedRows;
            std::vector<std::string> rows = storedProducts();
            EXPECT_EQ(static_cast<int>(rows.size()), storedRows);
            if (written) {
                EXPECT_EQ(rows.front(), label);
            }
            // Insert and Append begin the next new row; the others end in browse state.
            if (c.name != std::string("Insert") && c.name != std::string("Append")) {
                EXPECT_EQ(stock->state(), DataSetState::Browse);
            }
        }
    }
}

// Whether a settled edit is written depends on a field write, not on Edit itself. The second edit
// is made on B, so its quantity goes from 2 to 42 when First leaves the row, while A keeps 1.
TEST_P(StockViews, EditedRowIsSettledByTheNextMove) {
    open({"A", "B"});
    stock->Edit();
    stock->Next();  // unchanged: dropped without a write
    EXPECT_EQ(product(*stock), "B");
    stock->Edit();
    quantidade.setAsFloat(42);
    stock->First();
    EXPECT_EQ(stored("tabela2.db", "Quantidade"),
              (std::vector<std::string>{"1.000000", "42.000000"}));
    EXPECT_EQ(product(*stock), "A");
}

// holdFromSettling names fields whose pending values are dropped when a move settles the row,
// while an explicit Post still stores them. The hold belongs to one pending row and ends with it.
TEST_P(StockViews, SettlingForgetsHeldFieldsWhilePostStoresThem) {
    open({"A", "B"});
    // An edited row: the held field is forgotten, the other written field is stored.
    stock->Edit();
    quantidade.setAsFloat(42);
    total.setAsFloat(9);
    // The hold is set after the write here and before it further down; it applies in both orders.
    stock->holdFromSettling({&quantidade});
    stock->Next();
    EXPECT_EQ(stored("tabela2.db", "Quantidade"),
              (std::vector<std::string>{"1.000000", "2.000000"}));
    EXPECT_EQ(stored("tabela2.db", "Total").front(), "9.000000");
    // A new row whose every written field is held is dropped by settling...
    stock->Insert();
    quantidade.setAsFloat(7);
    // Holds all three fields although only the quantity was written. No written field is left to
    // store, so the row counts as untouched and is dropped.
    stock->holdFromSettling({&produto, &quantidade, &total});
    stock->First();
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"A", "B"}));
    // ...and stored whole by Post; the hold ends with the row.
    stock->Insert();
    stock->holdFromSettling({&quantidade});
    quantidade.setAsFloat(7);
    stock->Post();
    EXPECT_EQ(stored("tabela2.db", "Quantidade").front(), "7.000000");
    // The row just posted is still current. Editing it again without a new hold shows that the
    // earlier one is over: the quantity 8 is now stored by a plain move.
    stock->Edit();
    quantidade.setAsFloat(8);
    stock->Next();
    EXPECT_EQ(stored("tabela2.db", "Quantidade").front(), "8.000000");
}

// Edit on a row that is already pending does nothing: it neither stores the row nor reads it
// again, so values written so far survive and a new row stays in insert state.
TEST_P(StockViews, EditInEditOrInsertStateKeepsThePendingRow) {
    open({"A"});
    stock->Insert();
    produto.setAsString("pending");
    stock->Edit();
    EXPECT_EQ(stock->state(), DataSetState::Insert);
    EXPECT_TRUE(stock->modified());
    EXPECT_EQ(product(*stock), "pending");
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"A"}));
    stock->Cancel();
    stock->Edit();
    quantidade.setAsFloat(5);
    // From browse state Edit would read the row from the file and show its stored quantity of 1;
    // here the pending 5 must remain.
    stock->Edit();
    EXPECT_EQ(stock->state(), DataSetState::Edit);
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 5);
}

// With no row to edit, Edit acts as Insert. Post then stores the row although nothing was written,
// where a move would have dropped it.
TEST_P(StockViews, EditOnAViewWithNoRowBeginsANewRow) {
    open();
    stock->Edit();
    EXPECT_EQ(stock->state(), DataSetState::Insert);
    EXPECT_FALSE(stock->modified());
    stock->Post();  // stored although nobody wrote a field
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"<empty>"}));
    EXPECT_EQ(stored("tabela2.db", "Quantidade"), (std::vector<std::string>{"<empty>"}));
    EXPECT_EQ(stock->state(), DataSetState::Browse);
    EXPECT_FALSE(stock->isEmpty());
}

// A view shows what it last read until it reads again, and Edit from browse state is such a read.
// This way changes start from the row as the file holds it and not from an outdated copy; the
// fresh read does not set the modified flag.
TEST_P(StockViews, EditReadsTheRowAgain) {
    open({"A"});
    search->Edit();
    search->fieldByName("Quantidade").setAsFloat(9);
    search->Post();
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 1);  // shows the row as it last read it
    stock->Edit();
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 9);
    EXPECT_FALSE(stock->modified());
}

// The error text begins with the view's name, and the name can also be read from the error on its
// own.
TEST_P(StockViews, PostInBrowseStateIsAViewError) {
    open({"A"});
    try {
        stock->Post();
        FAIL() << "Post in browse state";
    } catch (const data::ViewError& error) {
        EXPECT_STREQ(error.what(), "Table4: Dataset not in edit or insert mode");
        EXPECT_EQ(error.viewName(), "Table4");
    }
}

// Every way of writing a field goes through the same state check, which throws before the value,
// the modified flag or the state is touched.
TEST_P(StockViews, FieldWriteInBrowseStateChangesNothing) {
    open({"A"});
    const std::pair<const char*, Operation> writes[] = {
        {"AsFloat", [this](Table&) { quantidade.setAsFloat(3); }},
        {"AsString", [this](Table&) { produto.setAsString("X"); }},
        {"Text", [this](Table&) { quantidade.setText("3"); }},
        {"clear", [this](Table&) { produto.clear(); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        try {
            write(*stock);
            // A non-fatal failure, so the remaining ways of writing are still tried.
            ADD_FAILURE() << "write in browse state";
        } catch (const data::ViewError& error) {
            EXPECT_STREQ(error.what(), "Table4: Dataset not in edit or insert mode");
        }
        EXPECT_EQ(product(*stock), "A");
        EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 1);
        EXPECT_FALSE(stock->modified());
        EXPECT_EQ(stock->state(), DataSetState::Browse);
    }
}

// The flag records that a write took place, not that the value differs. Post and Cancel clear it,
// and a newly begun row starts without it.
TEST_P(StockViews, ModifiedFlagFollowsWritesAndStates) {
    open({"A"});
    stock->Edit();
    EXPECT_FALSE(stock->modified());
    quantidade.setAsFloat(quantidade.AsFloat());  // the same value still counts
    EXPECT_TRUE(stock->modified());
    stock->Post();
    EXPECT_FALSE(stock->modified());
    stock->Insert();
    EXPECT_FALSE(stock->modified());
    produto.setAsString("N");
    stock->Cancel();
    EXPECT_FALSE(stock->modified());
}

// After cancelling a new row the view returns to the row on which it was begun, here B, and after
// cancelling an edit the row shows its former values again. Nothing reaches the file in either
// case.
TEST_P(StockViews, CancelRestoresTheRowThatWasCurrent) {
    open({"A", "B", "C"});
    stock->Next();
    stock->Insert();
    produto.setAsString("N");
    stock->Cancel();
    EXPECT_EQ(stock->state(), DataSetState::Browse);
    EXPECT_EQ(product(*stock), "B");
    stock->Edit();
    produto.setAsString("changed");
    stock->Cancel();
    EXPECT_EQ(product(*stock), "B");
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"A", "B", "C"}));
    stock->Cancel();  // browse: nothing
    EXPECT_EQ(product(*stock), "B");
}

struct DeleteCase {
    const char* name;
    std::vector<std::string> rows;
    int nexts;
    std::vector<std::string> remaining;
    // Product of the row the view stands on after Delete; \"\" when none is left.
    const char* current;
};

// Deleting B of A, B, C lands on C. Deleting C finds nothing after it and falls back to B.
// Deleting the only row leaves the view empty.
TEST_P(StockViews, DeleteLandsOnTheFollowingRowElseThePreceding) {
    const DeleteCase cases[] = {
        {"middle row", {"A", "B", "C"}, 1, {"A", "C"}, "C"},
        {"last row", {"A", "B", "C"}, 2, {"A", "B"}, "B"},
        {"only row", {"A"}, 0, {}, ""},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_store::TestAlias place(GetParam());
        auto placeDriver = place.open();
        std::ostringstream out;
        data::createTableFiles(*placeDriver, out);
        auto file = placeDriver->open("tabela2.db");
        for (const std::string& row : c.rows) file->insert(std::nullopt, {{}, row, {}, {}, {}});
        auto view = data_test::declaredView("Table4");
        view->open(*placeDriver);
        for (int move = 0; move < c.nexts; ++move) view->Next();
        view->Delete();
        EXPECT_EQ(product(*view), c.current);
        EXPECT_EQ(view->isEmpty(), c.remaining.empty());
        std::vector<std::string> left;
        // Reads the file directly, so the check does not depend on what the view shows. The limit
        // of 10 is above the three rows a case seeds at most.
        for (const engine::Row& row : file->readForward(std::nullopt, 10)) {
            left.push_back(std::get<std::string>(row.values[1]));
        }
        EXPECT_EQ(left, c.remaining);
    }
}

// In insert state Delete only drops the new row and leaves the file alone. In edit state it
// removes the stored row along with its pending changes. With no row at all it throws.
TEST_P(StockViews, DeleteInInsertStateCancelsAndOnNoRowIsAViewError) {
    open({"A"});
    stock->Insert();
    produto.setAsString("N");
    stock->Delete();
    EXPECT_EQ(stock->state(), DataSetState::Browse);
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"A"}));
    stock->Edit();
    produto.setAsString("changed");
    stock->Delete();  // the pending changes go with the row
    EXPECT_TRUE(storedProducts().empty());
    try {
        stock->Delete();
        FAIL() << "Delete on a view with no row";
    } catch (const data::ViewError& error) {
        EXPECT_STREQ(error.what(), "Table4: Cannot perform this operation on an empty dataset");
    }
}

// Both views are open on the same file, and N is stored before A. The other view learns of it only
// through First, which reads the file again and therefore lands on N.
TEST_P(StockViews, OtherViewsRowsShowOnlyWhenTheViewReadsAgain) {
    open({"A"});
    stock->Insert();
    produto.setAsString("N");
    stock->Post();
    EXPECT_EQ(product(*search), "A");
    search->Next();
    EXPECT_TRUE(search->Eof());  // holds the rows as it read them
    search->First();
    EXPECT_EQ(product(*search), "N");
}

// No buffer count is set on the second view, so every move reads the row it lands on: B shows the
// new quantity 50, and the removed C is passed over, which puts the view on D. Edit then finds a
// row that really exists.
TEST_P(StockViews, AViewWithoutAGridShowsEachRowAsTheFileHoldsItWhenItMovesThere) {
    open({"A", "B", "C", "D"});
    // After this view read A, another one changes B and removes C.
    stock->Next();
    stock->Edit();
    quantidade.setAsFloat(50);
    stock->Post();
    stock->Next();
    stock->Delete();
    search->Next();
    EXPECT_EQ(product(*search), "B");
    EXPECT_DOUBLE_EQ(search->fieldByName("Quantidade").AsFloat(), 50);
    search->Next();
    EXPECT_EQ(product(*search), "D");
    EXPECT_NO_THROW(search->Edit());
}

// With a window of rows, moves inside it use the rows already read, and only a move beyond it
// reads the file. B therefore still shows its seeded quantity 2 though 50 is stored, while D,
// reached outside the window, shows 60.
TEST_P(StockViews, AGridShowsItsRowsAsItReadThemUntilAMoveGoesBeyondThem) {
    open({"A", "B", "C", "D"});
    search->setBufferCount(2);  // A and B
    stock->Next();
    stock->Edit();
    quantidade.setAsFloat(50);
    stock->Post();  // B changed
    stock->Last();
    stock->Edit();
    quantidade.setAsFloat(60);
    stock->Post();  // D changed
    data::Field& shown = search->fieldByName("Quantidade");
    search->Next();
    EXPECT_DOUBLE_EQ(shown.AsFloat(), 2) << "B as the grid read it";
    search->Next();
    search->Next();
    EXPECT_EQ(product(*search), "D");
    EXPECT_DOUBLE_EQ(shown.AsFloat(), 60) << "read when the move went beyond the window";
    EXPECT_EQ(search->recordCount(), 2u);
}

// Refresh looks for the row that was current and takes a neighbour only if it is gone: with B
// removed it goes on to C, and with C, the last row, removed it goes back to A. A row added before
// A does not pull the view away from A.
TEST_P(StockViews, RefreshKeepsTheCurrentRowElseFollowingElsePreceding) {
    open({"A", "B", "C"});
    search->Next();  // B
    stock->Next();
    stock->Delete();  // B removed through the other view
    search->Refresh();
    EXPECT_EQ(product(*search), "C");
    stock->Delete();  // C, the last row
    search->Refresh();
    EXPECT_EQ(product(*search), "A");
    stock->Insert();
    produto.setAsString("N");
    stock->Post();  // N before A
    search->Refresh();
    EXPECT_EQ(product(*search), "A");
    search->Prior();
    EXPECT_EQ(product(*search), "N");
    stock->First();
    // First lands on N. Deleting it makes A current, so the second Delete empties the file.
    stock->Delete();
    stock->Delete();
    search->Refresh();
    EXPECT_TRUE(search->isEmpty());
    EXPECT_TRUE(search->Bof() && search->Eof());
}

// A new row serves as the source of empty fields. All of the view's fields are checked, whatever
// their kind; only string fields are not asked for a number.
TEST_P(StockViews, EmptyFieldsReadAsZeroAndEmptyText) {
    open();
    stock->Insert();
    for (const std::unique_ptr<data::Field>& field : stock->fields()) {
        SCOPED_TRACE(field->fieldName());
        EXPECT_TRUE(field->isNull());
        EXPECT_EQ(field->AsString(), "");
        EXPECT_EQ(field->Text(), "");
        EXPECT_EQ(field->DisplayText(), "");
        if (field->kind() != data::FieldKind::String) {
            EXPECT_EQ(field->AsFloat(), 0);
        }
    }
}

// A field has three texts: DisplayText for showing, Text for editing and AsString for the plain
// value. For 1234.5 the currency field Total gives \"R$ 1.234,50\", \"1234,50\" and \"1234,5\",
// while Quantidade, shown without currency, gives \"1234,5\" for all three. Spaces around a string
// are kept.
TEST_P(StockViews, DisplayAndEditTextsFollowTheKindAndTheSettings) {
    open();
    stock->Insert();
    data::Field& unitCost = stock->fieldByName("C.U.");
    quantidade.setAsFloat(1234.5);
    unitCost.setAsFloat(0);
    total.setAsFloat(1234.5);
    produto.setAsString(" Arroz ");
    EXPECT_EQ(quantidade.DisplayText(), "1234,5");
    EXPECT_EQ(quantidade.Text(), "1234,5");
    EXPECT_EQ(quantidade.AsString(), "1234,5");
    EXPECT_EQ(unitCost.DisplayText(), "R$ 0,00");
    EXPECT_EQ(unitCost.Text(), "0,00");
    EXPECT_EQ(total.DisplayText(), "R$ 1.234,50");
    EXPECT_EQ(total.Text(), "1234,50");
    EXPECT_EQ(total.AsString(), "1234,5");
    EXPECT_EQ(produto.Text(), " Arroz ");
    data::RegionalSettings settings;
    settings.decimalSeparator = U'.';
    settings.thousandSeparator = U',';
    settings.currencySymbol = "$";
    settings.currencyFormat = 0;
    // The settings are not handed to a view or a field, yet fields that already hold a value
    // follow them at once, because their texts are made from the number when asked for.
    data::setRegionalSettings(settings);
    EXPECT_EQ(total.DisplayText(), "$1,234.50");
    EXPECT_EQ(quantidade.Text(), "1234.5");
}

// Only the decimal separator in force is accepted, so with a comma set \"2.5\" is refused like any
// other bad text and not read as 25 or 2.5. A refused text leaves the earlier value in place.
TEST_P(StockViews, TypedTextIsReadWithTheDecimalSeparator) {
    open();
    stock->Insert();
    quantidade.setText("2,5");
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 2.5);
    const std::pair<const char*, const char*> refused[] = {
        {"1-2", "'1-2' is not a valid floating point value for field 'Quantidade'"},
        {"2.5", "'2.5' is not a valid floating point value for field 'Quantidade'"},
        {"abc", "'abc' is not a valid floating point value for field 'Quantidade'"},
    };
    for (const auto& [text, message] : refused) {
        try {
            quantidade.setText(text);
            ADD_FAILURE() << text << " was written";
        } catch (const data::ConversionError& error) {
            EXPECT_STREQ(error.what(), message);
        }
        EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 2.5);
    }
    // The text is a well-formed number but exceeds the range of a double (about 1.8E308), so it
    // raises a different error from unreadable text. The old value stays here too.
    EXPECT_THROW(quantidade.setText("1E400"), data::FloatError);
    EXPECT_DOUBLE_EQ(quantidade.AsFloat(), 2.5);
    // Emptying the text makes the field null, which is not the same as writing zero.
    quantidade.setText("");
    EXPECT_TRUE(quantidade.isNull());
}

struct TruncationCase {
    const char* view;
    const char* field;
    const char* file;
    const char* expected;
};

// The limit comes from the field as the view declares it, and it cuts already at the write, not
// first at Post. The same name is cut to 20 characters in Table4, to 15 in Table2 and Table3, and
// to 30 or 7 in Table1.
TEST_P(AliasTest, TextIsCutToTheSizeTheViewDeclares) {
    // 30 characters, three of them outside ASCII: widths count characters, not bytes.
    const std::string name = "Ração para cães adultos 15 kgs";
    // Makes sure the literal is held as UTF-8: 30 characters, three of them two bytes long, give
    // 33 bytes. Otherwise the cases below would not tell characters from bytes.
    ASSERT_EQ(name.size(), 33u);
    const TruncationCase cases[] = {
        {"Table4", "Produto", "tabela2.db", "Ração para cães adul"},
        {"Table2", "Produto", "tabela4.db", "Ração para cães"},
        {"Table3", "Produto", "tabela3.db", "Ração para cães"},
        {"Table1", "Produtos", "tabela.db", "Ração para cães adultos 15 kgs"},
        {"Table1", "Codigo", "tabela.db", "Ração p"},
    };
    for (const TruncationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view << " " << c.field);
        auto view = data_test::declaredView(c.view);
        view->open(*driver);
        view->Insert();
        // The added seven characters make 37, so the text is too long even for the field that
        // holds 30.
        view->fieldByName(c.field).setAsString(name + " e mais");
        EXPECT_EQ(view->fieldByName(c.field).AsString(), c.expected);
        view->Post();
        EXPECT_EQ(stored(c.file, c.field).front(), c.expected);  // begun on the first row
    }
    // A name longer than 20 characters no longer equals the product's name once in the stock file.
    auto products = data_test::declaredView("Table1");
    auto stockRows = data_test::declaredView("Table14");
    products->open(*driver);
    stockRows->open(*driver);
    // Both rows stay pending: the comparison is between the two fields' texts, one holding 30
    // characters and the other what is left after the cut.
    products->Edit();
    products->fieldByName("Produtos").setAsString(name);
    stockRows->Edit();
    stockRows->fieldByName("Produto").setAsString(products->fieldByName("Produtos").Text());
    EXPECT_NE(stockRows->fieldByName("Produto").Text(), products->fieldByName("Produtos").Text());
}

// ---------------------------------------------------------------------------------------------
// Bound controls

class BoundStockView : public StockViews {
protected:
    // Opens the views only after the source and the link are in place, since those are members and
    // exist before SetUp runs.
    void SetUp() override {
        StockViews::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it must
        // be checked here before the driver is used.
        if (IsSkipped() || HasFatalFailure()) return;
        open({"A"});
    }
    // The link is built from the source and the source from the view, so the order of declaration
    // matters. They are destroyed in reverse, the link before its source.
    data::DataSource source{stock.get()};
    data_test::RecordingLink quantityBox{source, quantidade};
};

// Typing alone does not touch the field or the modified flag. The text reaches the field when Post
// asks the bound controls to write, before it stores the row.
TEST_P(BoundStockView, PostWritesTheTextTypedIntoBoundControls) {
    stock->Insert();
    quantityBox.type("7");
    EXPECT_FALSE(stock->modified());
    stock->Post();
    EXPECT_EQ(stored("tabela2.db", "Quantidade").front(), "7.000000");
    EXPECT_GE(quantityBox.writeRequests, 1);
}

// Settling asks the controls to write first and looks at the modified flag afterwards. In the
// other order the typed 7 would be lost, because the row would still count as untouched.
TEST_P(BoundStockView, SettlingWritesTypedTextSoTheRowIsStored) {
    stock->Insert();
    quantityBox.type("7");
    stock->Next();  // the box writes, the row is modified, so it is posted
    EXPECT_EQ(stored("tabela2.db", "Quantidade").size(), 2u);
    stock->Insert();
    stock->Next();  // nothing typed, nothing written: dropped
    EXPECT_EQ(stored("tabela2.db", "Quantidade").size(), 2u);
}

// The control's write throws before anything is stored or moved, so the user can correct the text:
// the view is still in insert state and the product written earlier is still there.
TEST_P(BoundStockView, RefusedTypedTextStopsTheSettleAndKeepsThePendingRow) {
    stock->Insert();
    produto.setAsString("N");
    quantityBox.type("1-2");
    EXPECT_THROW(stock->Next(), data::ConversionError);
    EXPECT_EQ(stock->state(), DataSetState::Insert);
    EXPECT_EQ(product(*stock), "N");
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"A"}));
}

TEST_P(BoundStockView, ControlsAreToldOfWritesAndMoves) {
    stock->Edit();
    // Forgets what Edit may have announced, so that only the write below is counted.
    quantityBox.changes.clear();
    quantidade.setAsFloat(3);
    ASSERT_EQ(quantityBox.changes.size(), 1u);
    EXPECT_EQ(quantityBox.changes.front(), &quantidade);
    quantityBox.changes.clear();
    stock->Post();
    stock->First();
    ASSERT_FALSE(quantityBox.changes.empty());
    // A field write names its field, while a change that concerns the whole row, such as Post or a
    // move, is announced with a null field.
    for (const data::Field* field : quantityBox.changes) EXPECT_EQ(field, nullptr);
}

// A control without a data source is not asked to write when the row is settled. The typed 7 stays
// in the box, the row counts as untouched and is dropped.
TEST_P(BoundStockView, DetachedControlsAreNotAsked) {
    quantityBox.setDataSource(nullptr);
    stock->Insert();
    quantityBox.type("7");
    stock->Next();
    EXPECT_EQ(quantityBox.writeRequests, 0);
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"A"}));
}

// ---------------------------------------------------------------------------------------------
// A grid's window of rows

TEST_P(StockViews, GridShowsItsWindowWithTheNewRowInPlace) {
    // The window is sized before the view is opened here; other tests size it afterwards.
    stock->setBufferCount(3);
    open({"A", "B", "C", "D", "E"});
    // Writes the window as one line with the active record in brackets, so both the rows shown and
    // the position in them are compared at once.
    auto shown = [&] {
        std::string rows;
        for (std::size_t record = 0; record < stock->recordCount(); ++record) {
            std::string text = produto.displayTextAt(record);
            rows += (record == stock->activeRecord() ? "[" + text + "]" : text) + " ";
        }
        return rows;
    };
    EXPECT_EQ(shown(), "[A] B C ");
    stock->Next();
    stock->Next();
    stock->Next();
    // Two moves stay inside the window and only move the active record; the third goes beyond it
    // and scrolls by a single row.
    EXPECT_EQ(shown(), "B C [D] ");
    stock->Insert();
    // The new row takes the place of D, and D is pushed out below the window, which keeps its size
    // of three.
    EXPECT_EQ(shown(), "B C [] ");
    stock->Cancel();
    EXPECT_EQ(shown(), "B C [D] ");
    stock->Append();
    EXPECT_EQ(shown(), "D E [] ");
    stock->Cancel();
    // Cancelling an appended row lands on the last row of the file, E, and not on D, where Append
    // was called.
    EXPECT_EQ(shown(), "C D [E] ");
    stock->First();
    stock->Edit();
    produto.setAsString("a");
    // The active record shows the pending text although it is not stored yet.
    EXPECT_EQ(shown(), "[a] B C ");
}

// filePlace counts a pending new row as if it were already stored. Begun before the third of four
// rows it has 2 rows before it and makes 5 in all; appended it has 4 before it. insertingAtEnd is
// true only for a pending new row with nothing after it, so not for the last stored row.
TEST_P(StockViews, FilePlaceCountsTheCurrentRowAndThePendingNewRowAtTheirPlaces) {
    struct Case {
        const char* name;
        std::vector<std::string> products;
        Operation prepare;
        std::size_t rowsBefore, rowCount;
        bool atEnd;
    };
    const Operation third = [](Table& view) {
        view.First();
        view.Next();
        view.Next();
    };
    const Case cases[] = {
        {"first row", {"A", "B", "C", "D"}, first, 0, 4, false},
        {"third row", {"A", "B", "C", "D"}, third, 2, 4, false},
        {"last row", {"A", "B", "C", "D"}, last, 3, 4, false},
        {"new row before the third",
         {"A", "B", "C", "D"},
         [&](Table& view) {
             third(view);
             view.Insert();
         },
         2,
         5,
         false},
        {"new row after the last",
         {"A", "B", "C", "D"},
         [](Table& view) { view.Append(); },
         4,
         5,
         true},
        {"no row", {}, none, 0, 0, false},
        {"new row on a view with no row", {}, [](Table& view) { view.Insert(); }, 0, 1, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Both views are closed before the file is emptied, because open seeds and opens them anew
        // for every case.
        stock->close();
        search->close();
        auto file = driver->open("tabela2.db");
        for (const engine::Row& row : file->readForward(std::nullopt, 100)) file->remove(row.id);
        open(testCase.products);
        testCase.prepare(*stock);
        const engine::RowPlace place = stock->filePlace();
        EXPECT_EQ(place.rowsBefore, testCase.rowsBefore);
        EXPECT_EQ(place.rowCount, testCase.rowCount);
        EXPECT_EQ(stock->insertingAtEnd(), testCase.atEnd);
    }
}

// Places are counted from 0, so place 5 of A to J is F. The move settles the pending edit like any
// other, and sets neither flag although it did not get there by single steps.
TEST_P(StockViews, MoveToFilePlaceSettlesAndShowsTheRowsAroundThatPlace) {
    stock->setBufferCount(3);
    std::vector<std::string> products;
    for (char name = 'A'; name <= 'J'; ++name) products.emplace_back(1, name);
    open(products);
    stock->Edit();
    produto.setAsString("a");
    stock->moveToFilePlace(5);
    EXPECT_EQ(product(*stock), "F");
    EXPECT_EQ(stock->state(), DataSetState::Browse);
    EXPECT_FALSE(stock->Bof());
    EXPECT_FALSE(stock->Eof());
    EXPECT_EQ(storedProducts().front(), "a") << "the edited row was stored first";
    EXPECT_EQ(stock->filePlace().rowsBefore, 5u);
    stock->Next();
    EXPECT_EQ(product(*stock), "G");
    // A place beyond the end means the last row. The window is filled with the rows before it, so
    // J is its third record, with index 2.
    stock->moveToFilePlace(1000);
    EXPECT_EQ(product(*stock), "J");
    EXPECT_EQ(stock->recordCount(), 3u);
    EXPECT_EQ(stock->activeRecord(), 2u);
    stock->Next();
    EXPECT_TRUE(stock->Eof());
    stock->moveToFilePlace(0);
    EXPECT_EQ(product(*stock), "a");
    stock->Prior();
    EXPECT_TRUE(stock->Bof());
}

// Two views over the same file make the same journey, one by MoveBy and the other by single steps.
// The result, the rows in the window, the active record and both flags must agree after every
// distance.
TEST_P(StockViews, MoveByMovesAsThatManyNextOrPriorCallsWould) {
    // The rows a view shows, the current one in brackets, and its BOF and EOF.
    const auto standing = [](const Table& view) {
        std::string shown;
        const data::Field& field = view.fieldByName("Produto");
        for (std::size_t record = 0; record < view.recordCount(); ++record) {
            const std::string text = field.displayTextAt(record);
            shown += record == view.activeRecord() ? "[" + text + "] " : text + " ";
        }
        return shown + (view.Bof() ? "BOF " : "") + (view.Eof() ? "EOF" : "");
    };
    // What the grid's keys did before: one Next or Prior at a time, stopping at EOF or BOF.
    const auto stepBy = [](Table& view, int distance) {
        int moved = 0;
        for (int step = 0; step < std::abs(distance); ++step) {
            // The bookmark tells whether a step really changed the row: a Next that merely sets
            // EOF must not be counted.
            const std::optional<std::int64_t> before = view.bookmark();
            if (distance > 0) {
                view.Next();
            } else {
                view.Prior();
            }
            if (view.bookmark() != before) ++moved;
            // Stops once the flag is set. With ten rows and the distances 2, 3 and 4 the view
            // stands on J; the following 6 then takes one Next, which sets EOF, and returns 0.
            if (distance > 0 ? view.Eof() : view.Bof()) break;
        }
        return moved;
    };
    // The distances follow on from each other and are chosen to stay inside the window, leave it,
    // run into both ends, repeat a move at an end, and include 0, which must change nothing.
    const std::vector<int> distances{2, 3, 4, 6, 1, -2, -5, -9, -1, 7, 0, -3, 3};
    struct Case {
        const char* name;
        std::vector<std::string> products;
        bool filtered;
    };
    const Case cases[] = {
        {"ten rows", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, false},
        {"rows the filter refuses among them",
         {"A", "x", "x", "B", "C", "x", "D", "E", "x", "x", "x", "F", "G"},
         true},
        {"no row", {}, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        stock->close();
        search->close();
        alias->otherProgram("tabela2.db", "DELETE FROM tabela2");
        open(testCase.products);
        // Both views get the same window and filter, as any difference between them would show up
        // as a difference in the moves. The handler is set in every case, but setFiltered decides
        // whether it is used.
        for (Table* view : {stock.get(), search.get()}) {
            view->setBufferCount(3);
            view->OnFilterRecord = [](Table& shown, bool& accept) {
                accept = shown.fieldByName("Produto").AsString() != "x";
            };
            view->setFiltered(testCase.filtered);
        }
        for (const int distance : distances) {
            // The text is made before the moves, so a failure reports where the journey started
            // from.
            SCOPED_TRACE("by " + std::to_string(distance) + " from " + standing(*search));
            const int stepped = stepBy(*search, distance);
            EXPECT_EQ(stock->MoveBy(distance), stepped);
            EXPECT_EQ(standing(*stock), standing(*search));
        }
    }
}

// Place 1 holds a refused row, so the view goes forward to B at place 3. Place 4 is refused too
// and nothing follows it, so the view goes back to B.
TEST_P(StockViews, MoveToFilePlaceOnAFilteredViewLandsOnAnAcceptedRow) {
    open({"A", "x", "x", "B", "x"});
    stock->OnFilterRecord = [](Table& view, bool& accept) {
        accept = view.fieldByName("Produto").AsString() != "x";
    };
    stock->setFiltered(true);
    stock->moveToFilePlace(1);
    EXPECT_EQ(product(*stock), "B") << "the next accepted row";
    stock->moveToFilePlace(4);
    EXPECT_EQ(product(*stock), "B") << "no accepted row follows: the preceding one";
}

// The stored row must not be read once by the settling and again by the operation. With no window
// set, the read of the row landed on is the only one allowed.
TEST_P(StockViews, OperationsThatSettleAndReadReadTheSettledRowOnce) {
    // A pending row stored by settling is read back once, by the operation's own read.
    struct Case {
        const char* name;
        Operation operation;
        bool modified;
        std::size_t rowsRead;
    };
    const Case cases[] = {
        {"Refresh storing the row", [](Table& view) { view.Refresh(); }, true, 1},
        {"Refresh dropping the row", [](Table& view) { view.Refresh(); }, false, 1},
        {"First storing the row", first, true, 1},
        {"Last storing the row", last, true, 1},
    };
    seed("tabela2.db", {"A", "B", "C"});
    // Passes on to the real driver and counts the rows read. The view is opened on it directly,
    // since the fixture's open would use the plain driver.
    data_test::CountingDriver counting(*driver);
    stock->open(counting);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        stock->Next();
        stock->Insert();
        if (testCase.modified) produto.setAsString("novo");
        // Reset after Next and Insert, so only the reads of the operation under test are counted.
        counting.rowsRead = 0;
        testCase.operation(*stock);
        EXPECT_EQ(counting.rowsRead, testCase.rowsRead);
        EXPECT_EQ(stock->state(), data::DataSetState::Browse);
    }
    // Follows from the cases running on one after another: the first stores a row before B, the
    // second drops its row, the third stores one before C, and the fourth, coming from A, stores
    // one before the first \"novo\".
    EXPECT_EQ(storedProducts(), (std::vector<std::string>{"A", "novo", "novo", "B", "novo", "C"}));
}

// The limits are upper bounds far below the 600 rows and not exact counts, so the number of rows
// read at a time may change while a read of the whole file would still fail.
TEST_P(StockViews, OpeningAndMovingNeverReadTheWholeFile) {
    std::vector<std::string> products(600, "P");
    seed("tabela2.db", products);
    data_test::CountingDriver counting(*driver);
    stock->open(counting);
    EXPECT_LT(counting.rowsRead, 100u) << "open";
    counting.rowsRead = 0;
    for (int move = 0; move < 100; ++move) stock->Next();
    EXPECT_LT(counting.rowsRead, 200u) << "100 moves";
    counting.rowsRead = 0;
    stock->Refresh();
    stock->Last();
    stock->Prior();
    stock->Edit();
    quantidade.setAsFloat(1);
    stock->Post();
    EXPECT_LT(counting.rowsRead, 200u) << "Refresh, Last, Prior, Edit, Post";
    counting.rowsRead = 0;
    // Both the jump and the count of 300 rows before it must be found without reading those rows,
    // as the limit covers the two calls together.
    stock->moveToFilePlace(300);
    EXPECT_EQ(stock->filePlace().rowsBefore, 300u);
    EXPECT_LT(counting.rowsRead, 100u) << "a move to a place and its place";
}

// Runs each test of the suite once for every driver the store helpers list. Every suite needs a
// line of its own: BoundStockView derives from StockViews but does not inherit its instantiation.
INSTANTIATE_TEST_SUITE_P(Drivers, StockViews, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);
INSTANTIATE_TEST_SUITE_P(Drivers, AliasTest, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);
INSTANTIATE_TEST_SUITE_P(Drivers, BoundStockView, testing::ValuesIn(test_store::everyDriver()),
                         test_store::nameOfDriver);

}  // namespace
