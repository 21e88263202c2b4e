// The data grid over a real view of "tabela2.db" on a temporary alias, worked with real key and
// mouse events: its columns and texts, every key and click of a data grid, editing in place,
// leaving it, and its scroll bar over the whole file.

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/data_fixtures.h"
#include "data/regional.h"
#include "data/schema.h"
#include "data/table.h"
#include "engine/alias.h"
#include "shown_window.h"
#include "ui/controls.h"
#include "ui/dbgrid.h"

namespace {

using data::DataSetState;

// open() gives this font to the grid, and the column width test measures digits in it, so both
// must use the same one.
const ui::FontSpec kCellFont{QStringLiteral("MS Sans Serif"), -11, ui::colors::clBlack, true};

// Rows go in through `driver`, the view reads them through `counting`, which wraps the same
// driver, and stored() goes back to `driver`. What the grid shows, what it reads and what the file
// holds can therefore be checked apart. A test calls open() first: the view, the grid and the edit
// box do not exist before it.
class GridTest : public ShownWindowTest {
protected:
    // The base goes first because it provides the window that is resized here. A failed ASSERT
    // leaves SetUp at once, so no alias is opened on a directory that could not be made.
    void SetUp() override {
        ShownWindowTest::SetUp();
        window.resize(600, 300);
        ASSERT_TRUE(directory.isValid());
        // Back to the defaults, so that texts such as "R$ 1,50" and the comma typed in "2,5" do
        // not depend on settings left by another test.
        data::setRegionalSettings(data::RegionalSettings{});
        driver = engine::openAlias({"contabil", "sqlite", directory.path().toStdString()});
        for (const engine::TableSchema& schema : data::tableSchemas())
            if (schema.fileName == "tabela2.db") driver->create(schema);
        // Holds a reference to the driver and does not own it, so `driver` must outlive it.
        counting = std::make_unique<data_test::CountingDriver>(*driver);
    }

    // The form goes before the members, because its grid points at `source`, and `source` at the
    // view. Deleting it also takes it out of its parent window, which then does not delete it a
    // second time. When a test never called open(), the pointer is null and the delete does
    // nothing.
    void TearDown() override {
        delete form;
        form = nullptr;
    }

    // Stores one stock row per product through `program` after the last row, Quantidade 1, 2,
    // ... and C.U. 1,5 each, in one unit of work, so that thousands of rows are stored at once.
    static void store(engine::Driver& program, const std::vector<std::string>& products) {
        std::unique_ptr<engine::TableFile> file = program.open("tabela2.db");
        program.beginWork();
        // Starts from 0 at each call, so a second store() numbers its rows from 1 again and does
        // not go on from the first.
        double place = 0;
        for (const std::string& product : products) {
            // Columns other than the three named below keep a default Value, which is why Data and
            // Total are stored empty.
            std::vector<engine::Value> values(file->columns().size());
            for (std::size_t column = 0; column < values.size(); ++column) {
                const std::string& name = file->columns()[column].name;
                if (name == "Produto") values[column] = product;
                if (name == "Quantidade") values[column] = ++place;
                if (name == "C.U.") values[column] = 1.5;
            }
            // With no row given the new one goes to the end, so the file keeps the order of
            // `products`, on which all the expected texts rest.
            file->insert(std::nullopt, values);
        }
        program.commitWork();
    }

    // Stores the products, then shows a grid of `rows` rows over Table4 and an edit box beside
    // it.
    void open(const std::vector<std::string>& products, int rows = 4) {
        // Stored before the view opens, so it finds the rows at once, and through `driver`, so the
        // inserts do not pass through the counting one.
        store(*driver, products);
        view = data_test::declaredView("Table4");
        view->open(*counting);
        source.setDataSet(view.get());
        form = new QWidget(&window);
        form->setGeometry(window.rect());
        grid = new ui::DBGrid(form, &source);
        grid->setCellFont(kCellFont);
        // The height is a placeholder: the right one depends on the title row, the row height and
        // the scroll bar, which are measured once the form is shown.
        grid->setGeometry(10, 10, 560, 0);
        outside = new ui::EditBox(form);
        outside->setGeometry(10, 250, 100, 21);
        form->show();
        // As tall as the title row, `rows` rows, the borders and the horizontal scroll bar.
        const int title = grid->cells()->horizontalHeader()->height();
        const int row = grid->cells()->verticalHeader()->defaultSectionSize();
        const int bar = grid->cells()->horizontalScrollBar()->isVisible()
                            ? grid->cells()->horizontalScrollBar()->height()
                            : 0;
        // The 4 is for the borders. The spare half row absorbs small differences without making
        // room for another row: with rows of 18 pixels, four need 72, and 72 + 9 still holds four
        // whole ones.
        grid->resize(560, 4 + title + bar + rows * row + row / 2);
        // Lets the new size reach the grid, so that the number of rows it shows is settled before
        // a test sends its first key.
        QApplication::processEvents();
        focus(grid->cells());
    }

    // The products the grid shows, the current one in brackets and marked by the state:
    // "[B] C D" in browse, "[B]e" while editing, "[]+" for a new row.
    std::string shown() const {
        // Walks the records the view has in its buffer, not the whole file: with six rows stored
        // and room for four, the text has four products. A new row has no product yet, hence
        // "[]+".
        std::string rows;
        const data::Field& produto = view->fieldByName("Produto");
        for (std::size_t record = 0; record < view->recordCount(); ++record) {
            std::string text = produto.displayTextAt(record);
            if (record == view->activeRecord()) {
                text = "[" + text + "]";
                if (view->state() == DataSetState::Edit) text += "e";
                if (view->state() == DataSetState::Insert) text += "+";
            }
            rows += (rows.empty() ? "" : " ") + text;
        }
        return rows;
    }

    // The products of the file as stored, read past the view.
    std::vector<std::string> stored() {
        // Opens the file afresh through `driver`, so an edit the view has not yet settled does not
        // appear, and the read leaves the count in `counting` alone.
        std::unique_ptr<engine::TableFile> file = driver->open("tabela2.db");
        // Has no end check, so the table must have a Produto column.
        std::size_t column = 0;
        while (file->columns()[column].name != "Produto") ++column;
        std::vector<std::string> products;
        // Reads from the first row and at most 1000 of them, plenty for the tests that call it,
        // which store a handful.
        for (const engine::Row& row : file->readForward(std::nullopt, 1000)) {
            // get_if gives null when the value is not a string, as in a row stored without a
            // product; such a row is listed as "<empty>" and not skipped.
            const auto* text = std::get_if<std::string>(&row.values[column]);
            products.push_back(text ? *text : "<empty>");
        }
        return products;
    }

    // Real keys into whatever has the focus.
    void key(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The target is looked up at each key because it changes on the way: once a cell opens,
        // the focus is in its editor and no longer in the cells. Some widget must have the focus
        // when this is called.
        QTest::keyClick(QApplication::focusWidget(), which, modifiers);
        QApplication::processEvents();
    }
    // Each character goes to whatever has the focus when it is typed.
    void type(const QString& text) {
        // Sent one by one because the first character may open the cell. In "Feijão" the F goes to
        // the cells, and the rest must go to the editor that it opened.
        for (const QChar character : text) {
            typeText(QApplication::focusWidget(), QString(character));
            QApplication::processEvents();
        }
    }
    // `row` counts from the top of the rows shown, not of the file: with "B C D E" on screen, row
    // 2 is D.
    void clickCell(int row, int column) {
        QTest::mouseClick(grid->cells()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->cellRect(row, column).center());
        QApplication::processEvents();
    }
    bool gridHasFocus() const {
        QWidget* focused = QApplication::focusWidget();
        // The focus may be in the cells or in an open editor, and both lie inside the grid.
        // isAncestorOf is false for the grid widget itself.
        return focused && grid->isAncestorOf(focused);
    }
    QString cellText(int row, int column) const {
        return grid->cells()->model()->index(row, column).data().toString();
    }

    // Positions in the order of the fields: Data 0, Produto 1, Quantidade 2, C.U. 3, Total 4.
    static constexpr int kProduto = 1;
    static constexpr int kQuantidade = 2;

    // The order of these members matters, since they are destroyed from the last to the first: the
    // source goes before the view, the view before the drivers it reads through, the counting
    // driver before the one it wraps, and the directory last, when nothing has its file open.
    QTemporaryDir directory;
    std::unique_ptr<engine::Driver> driver;
    std::unique_ptr<data_test::CountingDriver> counting;  // the rows the grid's view reads
    std::unique_ptr<data::Table> view;
    data::DataSource source;
    // A child of the window, as the grid and the edit box are children of the form, so deleting
    // the form deletes all three.
    QWidget* form = nullptr;
    ui::DBGrid* grid = nullptr;
    ui::EditBox* outside = nullptr;
};

// --- Columns and texts -----------------------------------------------------------------------

TEST_F(GridTest, ShowsOneColumnPerFieldTitledAndSizedByItsField) {
    open({"Arroz"});
    const QFontMetrics cells(ui::toQFont(kCellFont));
    const QFontMetrics titles(ui::toQFont(ui::FontSpec{}));
    // Widths are counted in digits of the cell font, so the expected pixels follow whatever font
    // the machine really supplies.
    const int digit = cells.horizontalAdvance(QLatin1Char('0'));
    struct Column {
        const char* title;
        int characters;
    };
    const Column columns[] = {
        {"Data", 10}, {"Produto", 20}, {"Quantidade", 10}, {"C.U.", 10}, {"Total", 10}};
    ASSERT_EQ(grid->cells()->model()->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        SCOPED_TRACE(columns[column].title);
        EXPECT_EQ(grid->cells()->model()->headerData(column, Qt::Horizontal).toString(),
                  QString::fromLatin1(columns[column].title));
        const int title = titles.horizontalAdvance(QString::fromLatin1(columns[column].title)) + 4;
        // The wider of the two wins. With a digit of 6 pixels, Produto needs 20 * 6 + 4 = 124, and
        // its title would have to be wider than that to count.
        EXPECT_EQ(grid->columnWidth(column),
                  std::max(columns[column].characters * digit + 4, title));
    }
    EXPECT_EQ(cellText(0, kProduto), "Arroz");
    EXPECT_EQ(cellText(0, kQuantidade), "1");
    EXPECT_EQ(cellText(0, 3), "R$ 1,50");
    EXPECT_EQ(cellText(0, 4), "") << "an empty field shows nothing";
}

TEST_F(GridTest, AColumnDraggedWiderKeepsItsWidthAsRowsComeAndGo) {
    open({"A"});
    QHeaderView* titles = grid->cells()->horizontalHeader();
    const int before = grid->columnWidth(kProduto);
    // The last pixel of the column, where the header takes a press as the start of a resize and
    // not as a click on the title.
    const int edge = titles->sectionViewportPosition(kProduto) + before - 1;
    const int middle = titles->height() / 2;
    // Builds the events by hand because a drag needs moves that carry the pressed button. The
    // button is in `buttons` for the press and the move, and no longer there at the release.
    const auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPoint at(x, middle);
        QMouseEvent event(type, at, titles->viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(titles->viewport(), &event);
    };
    mouse(QEvent::MouseMove, edge, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
    mouse(QEvent::MouseMove, edge + 30, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, edge + 30, Qt::NoButton);
    EXPECT_EQ(grid->columnWidth(kProduto), before + 30);
    key(Qt::Key_Down);  // a new row after the last
    key(Qt::Key_Up);    // and gone again
    EXPECT_EQ(grid->columnWidth(kProduto), before + 30);
}

TEST_F(GridTest, ShowsOnlyTheRowsItHasRoomForAndReadsNoMore) {
    std::vector<std::string> products;
    for (int i = 0; i < 1000; ++i) products.push_back("P" + std::to_string(i));
    open(products, 4);
    EXPECT_EQ(grid->visibleRowCount(), 4);
    // The view's buffer is as long as the grid is tall, so a file of 1000 rows still costs four
    // rows of memory.
    EXPECT_EQ(view->bufferCount(), 4u);
    EXPECT_EQ(grid->cells()->model()->rowCount(), 4);
    // Cleared after open(), so the limit below covers the moves alone and not the first fill of
    // the grid.
    counting->rowsRead = 0;
    key(Qt::Key_End, Qt::ControlModifier);
    for (int page = 0; page < 10; ++page) key(Qt::Key_PageUp);
    // Pressing, moving and letting go of the slider stands for a drag with the mouse.
    grid->scrollBar()->setSliderDown(true);
    grid->scrollBar()->setSliderPosition(500);
    grid->scrollBar()->setSliderDown(false);
    QApplication::processEvents();
    // Ctrl+End and ten pages of four rows leave the grid at P959, so the drag goes up, and a row
    // reached from below lands at the top.
    EXPECT_EQ(shown(), "[P500] P501 P502 P503");
    // Going row by row from P959 to P500 would read over 450 rows, and reading the whole file
    // 1000, so either would break this limit.
    EXPECT_LT(counting->rowsRead, 250u) << "Ctrl+End, ten pages up and a drag to the middle";
}

// --- Moving --------------------------------------------------------------------------------

TEST_F(GridTest, KeysMoveTheViewAsADataGridDoes) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> stored;  // the file afterwards
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // A page is the four rows shown: PgDn goes from A to E, then stops at F because the file ends
    // there, and PgUp goes from F back to B. In the Tab case four steps reach the fifth column and
    // the next one goes to row B. The stored rows are the same six in each case, since an
    // untouched new row must never reach the file.
    const Case cases[] = {
        {"Down and Up move by a row",
         {{Qt::Key_Down, none, "A [B] C D"}, {Qt::Key_Up, none, "[A] B C D"}},
         {"A", "B", "C", "D", "E", "F"}},
        {"PgDn and PgUp move by a page; Ctrl+End and Ctrl+Home to the ends",
         {{Qt::Key_PageDown, none, "B C D [E]"},
          {Qt::Key_PageDown, none, "C D E [F]"},
          {Qt::Key_PageUp, none, "[B] C D E"},
          {Qt::Key_End, Qt::ControlModifier, "C D E [F]"},
          {Qt::Key_Home, Qt::ControlModifier, "[A] B C D"}},
         {"A", "B", "C", "D", "E", "F"}},
        {"Down on the last row begins a new row after it; Up at once drops it",
         {{Qt::Key_End, Qt::ControlModifier, "C D E [F]"},
          {Qt::Key_Down, none, "D E F []+"},
          {Qt::Key_Down, none, "D E F []+"},
          {Qt::Key_Up, none, "C D E [F]"}},
         {"A", "B", "C", "D", "E", "F"}},
        {"Insert begins a new row before the current one; Down drops it untouched",
         {{Qt::Key_Down, none, "A [B] C D"},
          {Qt::Key_Insert, none, "A []+ B C"},
          {Qt::Key_Down, none, "A [B] C D"}},
         {"A", "B", "C", "D", "E", "F"}},
        {"Up from a new row begun before a row drops it on the way up",
         {{Qt::Key_Down, none, "A [B] C D"},
          {Qt::Key_Insert, none, "A []+ B C"},
          {Qt::Key_Up, none, "[A] B C D"}},
         {"A", "B", "C", "D", "E", "F"}},
        {"Esc cancels a new row",
         {{Qt::Key_Insert, none, "[]+ A B C"}, {Qt::Key_Escape, none, "[A] B C D"}},
         {"A", "B", "C", "D", "E", "F"}},
        {"Tab goes along the row and past the last cell to the next row",
         {{Qt::Key_Tab, none, "[A] B C D"},
          {Qt::Key_Tab, none, "[A] B C D"},
          {Qt::Key_Tab, none, "[A] B C D"},
          {Qt::Key_Tab, none, "[A] B C D"},
          {Qt::Key_Tab, none, "A [B] C D"},
          {Qt::Key_Backtab, Qt::ShiftModifier, "[A] B C D"}},
         {"A", "B", "C", "D", "E", "F"}},
    };
    open({"A", "B", "C", "D", "E", "F"});
    // The cases share one grid, so each begins by cancelling whatever is open and going back to
    // the first row and the first column.
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        focus(grid->cells());
        key(Qt::Key_Escape);
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Home);
        int number = 0;
        for (const Step& step : example.steps) {
            SCOPED_TRACE("step " + std::to_string(++number));
            key(step.key, step.modifiers);
            EXPECT_EQ(shown(), step.shown);
            EXPECT_TRUE(grid->cells()->hasFocus()) << "the keys never leave the grid";
        }
        // Checked against the file as well, because a new row stored by mistake could lie outside
        // the four rows shown.
        EXPECT_EQ(stored(), example.stored);
    }
}

TEST_F(GridTest, TabPastTheLastCellOfTheLastRowBeginsANewRowInTheFirstColumn) {
    open({"A", "B"});
    key(Qt::Key_Down);
    // End without Ctrl goes to the last column of the same row, not to the last row.
    key(Qt::Key_End);
    EXPECT_EQ(grid->selectedColumn(), 4);
    key(Qt::Key_Tab);
    EXPECT_EQ(shown(), "A B []+");
    EXPECT_EQ(grid->selectedColumn(), 0);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(shown(), "A [B]") << "back before the first cell drops the untouched row";
    // Backwards from the first cell leads to the last cell of the row above, the mirror of what
    // Tab does.
    EXPECT_EQ(grid->selectedColumn(), 4);
}

TEST_F(GridTest, ClickingARowMovesThereAndClickingTheCurrentCellOpensIt) {
    open({"A", "B", "C", "D"});
    // The first click changes the row, so it only moves; the second one finds its cell already
    // current and opens it.
    clickCell(2, kProduto);
    EXPECT_EQ(shown(), "A B [C] D");
    EXPECT_FALSE(grid->editorMode());
    clickCell(2, kProduto);
    EXPECT_TRUE(grid->editorMode());
    EXPECT_EQ(view->state(), DataSetState::Browse) << "opening a cell changes nothing yet";
    EXPECT_TRUE(grid->editor()->hasFocus());
    type("x");
    // Leaving the row by a click does two things: the open cell is written to its field, then the
    // row is stored. The x replaced the whole "C".
    clickCell(0, kProduto);
    EXPECT_EQ(shown(), "[A] B x D");
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B", "x", "D"})) << "settled on the way";
    EXPECT_FALSE(grid->editorMode());

    // Rows below an untouched new row are reached as shown.
    key(Qt::Key_Insert);
    EXPECT_EQ(shown(), "[]+ A B x");
    clickCell(2, kProduto);
    // Row 2 was B while the new row stood on top. Dropping that row moves B up to row 1, so the
    // click must be tied to the record it hit and not to the row number.
    EXPECT_EQ(shown(), "A [B] x D");
}

TEST_F(GridTest, TheScrollBarStandsForTheWholeFile) {
    std::vector<std::string> products;
    for (int i = 0; i < 100; ++i) products.push_back("P" + std::to_string(i));
    open(products);
    QScrollBar* bar = grid->scrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    // Places count from 0, so 100 rows end at 99.
    EXPECT_EQ(bar->maximum(), 99);
    EXPECT_EQ(bar->value(), 0);
    key(Qt::Key_PageDown);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 4);

    struct Case {
        const char* name;
        std::function<void()> act;
        const char* shown;
        int value;
    };
    // Each case starts where the one before it ended: 4, 50, 54, 53, 99. The drag from 4 to 50
    // goes down, so its row lands at the bottom of the grid; a row up then moves within the rows
    // shown, and they do not scroll.
    const Case cases[] = {
        {"dragged to the middle",
         [&] {
             bar->setSliderDown(true);
             bar->setSliderPosition(50);
             bar->setSliderDown(false);
         },
         "P47 P48 P49 [P50]", 50},
        {"a page down", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); },
         "P51 P52 P53 [P54]", 54},
        {"a row up", [&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); },
         "P51 P52 [P53] P54", 53},
        {"to the end", [&] { bar->triggerAction(QAbstractSlider::SliderToMaximum); },
         "P96 P97 P98 [P99]", 99},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        example.act();
        QApplication::processEvents();
        EXPECT_EQ(shown(), example.shown);
        EXPECT_EQ(bar->value(), example.value);
    }
    // A new row counts at its place.
    key(Qt::Key_Down);
    QApplication::processEvents();
    // With the new row there are 101 places, 0 to 100, and it holds the last of them.
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);
}

TEST_F(GridTest, TheScrollBarOfAnEmptyFileOrOfOneRowStaysAtItsStart) {
    open({});
    QScrollBar* bar = grid->scrollBar();
    // Joins both ends and the value into one text, so a single comparison checks all three.
    const auto range = [bar] {
        return std::to_string(bar->minimum()) + ".." + std::to_string(bar->maximum()) + " at " +
               std::to_string(bar->value());
    };
    EXPECT_EQ(range(), "0..0 at 0");
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(range(), "0..0 at 0");
    // Goes into the file past the view, which shows the row only after Refresh().
    store(*driver, {"only"});
    view->Refresh();
    QApplication::processEvents();
    EXPECT_EQ(shown(), "[only]");
    EXPECT_EQ(range(), "0..0 at 0");
    // 50 lies beyond the maximum of 0, and the slider keeps its position within its range, so both
    // drags must come out at 0.
    for (const int place : {0, 50}) {
        SCOPED_TRACE("dragged to " + std::to_string(place));
        bar->setSliderDown(true);
        bar->setSliderPosition(place);
        bar->setSliderDown(false);
        QApplication::processEvents();
        EXPECT_EQ(shown(), "[only]");
        EXPECT_EQ(range(), "0..0 at 0");
    }
}

TEST_F(GridTest, OverThousandsOfRowsTheScrollBarIsExactAtTheEndsAndInProportionBetween) {
    constexpr int kRows = 6000;
    std::vector<std::string> products;
    for (int i = 0; i < kRows; ++i) products.push_back("P" + std::to_string(i));
    open(products);
    QScrollBar* bar = grid->scrollBar();
    EXPECT_EQ(bar->maximum(), kRows - 1);
    EXPECT_EQ(bar->value(), 0);
    // The rows the grid shows, which must be rows of the file in order, and the current one's
    // number.
    const auto currentNumber = [&] {
        const std::string rows = shown();
        const std::size_t open = rows.find('[');
        EXPECT_NE(open, std::string::npos) << rows;
        // Skips "[P" and reads the digits; stoi stops at the bracket, so "[P1500]" gives 1500. It
        // works only while the current product begins with P, so it is not used once the Q rows
        // are on show.
        const int number = std::stoi(rows.substr(open + 2));
        std::string expected;
        for (int row = 0; row < static_cast<int>(view->recordCount()); ++row) {
            // Counts back from the current row: with P1500 at index 3, row 0 must be P1497. A gap,
            // a repeat or a wrong order then shows up as a different text.
            const int at = number - static_cast<int>(view->activeRecord()) + row;
            const std::string product = "P" + std::to_string(at);
            expected += (row ? " " : "") + (at == number ? "[" + product + "]" : product);
        }
        EXPECT_EQ(rows, expected);
        return number;
    };

    // 1. At the ends the keys land where they always did, and the scroll bar says so exactly.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(shown(), "P5996 P5997 P5998 [P5999]");
    EXPECT_EQ(bar->value(), kRows - 1);
    key(Qt::Key_PageUp);
    EXPECT_EQ(shown(), "[P5995] P5996 P5997 P5998");
    // One page up from 5999 is 5995, which is kRows - 5.
    EXPECT_EQ(bar->value(), kRows - 5);
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_PageDown);
    EXPECT_EQ(shown(), "P1 P2 P3 [P4]");
    EXPECT_EQ(bar->value(), 4);

    // 2. Dragged between the ends, the grid lands on a row near that place, and the slider
    // stays about where it was let go; PgDn then goes on to the next rows in order.
    for (const int place : {kRows / 4, kRows / 2, 3 * kRows / 4}) {
        SCOPED_TRACE("dragged to " + std::to_string(place));
        bar->setSliderDown(true);
        bar->setSliderPosition(place);
        bar->setSliderDown(false);
        QApplication::processEvents();
        const int landed = currentNumber();
        // Only near: within 300 rows for the place reached and within 120 for the slider, as
        // between the ends the bar goes by proportion and not by exact count.
        EXPECT_NEAR(landed, place, kRows / 20);
        EXPECT_NEAR(bar->value(), place, kRows / 50);
        const int value = bar->value();
        key(Qt::Key_PageDown);
        // The paging itself is exact even where the bar is not: four rows on from wherever the
        // drag landed.
        EXPECT_EQ(currentNumber(), landed + 4);
        // Not a fixed step, since the place is in proportion; but the slider must not jump back
        // when the view moves forward.
        EXPECT_GE(bar->value(), value);
    }
    bar->setSliderDown(true);
    bar->setSliderPosition(0);
    bar->setSliderDown(false);
    QApplication::processEvents();
    EXPECT_EQ(shown(), "[P0] P1 P2 P3");

    // 3. Another program adds rows at the end and removes some between: the range follows once
    // the view reads again, and the last row is still the end of the bar.
    auto anotherProgram = engine::openAlias({"contabil", "sqlite", directory.path().toStdString()});
    std::vector<std::string> more;
    for (int i = 0; i < 1000; ++i) more.push_back("Q" + std::to_string(i));
    store(*anotherProgram, more);
    {
        std::unique_ptr<engine::TableFile> file = anotherProgram->open("tabela2.db");
        const std::vector<engine::Row> rows = file->readForward(std::nullopt, 3000);
        anotherProgram->beginWork();
        // Rows are removed by their id, taken from the read above, so removing one does not shift
        // which row the next step removes. These are the 500 at places 2000 to 2499.
        for (std::size_t row = 2000; row < 2500; ++row) file->remove(rows[row].id);
        anotherProgram->commitWork();
    }
    view->Refresh();
    QApplication::processEvents();
    // 6000 + 1000 - 500 rows make 6499 the exact maximum; 600 either way is accepted.
    EXPECT_NEAR(bar->maximum(), kRows + 500 - 1, kRows / 10);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(shown(), "Q996 Q997 Q998 [Q999]");
    // Compared with the bar's own maximum, because that may be approximate while the last row must
    // still sit exactly at the end.
    EXPECT_EQ(bar->value(), bar->maximum());
}

// --- Editing -------------------------------------------------------------------------------

TEST_F(GridTest, TypingOpensTheCellPutsTheViewIntoEditAndEnterWritesIt) {
    open({"A", "B"});
    // From Data, the first column, to Produto.
    key(Qt::Key_Right);
    type("Feijão");
    EXPECT_TRUE(grid->editorMode());
    EXPECT_EQ(grid->editor()->text(), "Feijão") << "the first character replaces the text";
    EXPECT_EQ(view->state(), DataSetState::Edit);
    EXPECT_EQ(view->fieldByName("Produto").AsString(), "A") << "not written before Enter";
    // Enter takes the text into the field and closes the cell, but the row stays in edit, hence
    // the "e". The file changes when Down leaves the row.
    key(Qt::Key_Return);
    EXPECT_EQ(view->fieldByName("Produto").AsString(), "Feijão");
    EXPECT_FALSE(grid->editorMode());
    EXPECT_EQ(shown(), "[Feijão]e B");
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B"})) << "stored only when settled";
    key(Qt::Key_Down);
    EXPECT_EQ(stored(), (std::vector<std::string>{"Feijão", "B"}));
}

TEST_F(GridTest, EscPutsBackAChangedCellThenCancelsTheEdit) {
    open({"A", "B"});
    key(Qt::Key_Right);
    // F2 opens the cell with its text kept, whereas typing would replace it.
    key(Qt::Key_F2);
    EXPECT_TRUE(grid->editorMode());
    EXPECT_EQ(grid->editor()->text(), "A");
    // Goes to the editor now, and puts the caret after the A, so that z is added and does not
    // replace a selected text.
    key(Qt::Key_End);
    type("z");
    EXPECT_EQ(grid->editor()->text(), "Az");
    // The first Esc undoes the text alone, leaving the cell open and the view in edit; the second
    // one finds nothing to undo and cancels the edit of the row.
    key(Qt::Key_Escape);
    EXPECT_EQ(grid->editor()->text(), "A");
    EXPECT_TRUE(grid->editorMode());
    EXPECT_EQ(view->state(), DataSetState::Edit);
    key(Qt::Key_Escape);
    EXPECT_EQ(view->state(), DataSetState::Browse);
    EXPECT_FALSE(grid->editorMode());
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(GridTest, CellsTakeOnlyWhatTheirFieldHolds) {
    struct Case {
        const char* name;
        int column;
        QString typed;
        const char* text;  // in the open cell afterwards
    };
    // Characters that do not fit are dropped one at a time and the rest go on: "1a2E3x" loses a
    // and x, the date loses its eleventh character, and the 22 letters lose U and V.
    const Case cases[] = {
        {"a number cell refuses letters but E", kQuantidade, "1a2E3x", "12E3"},
        {"a money cell takes the decimal separator", 3, "2,5", "2,5"},
        {"a Data cell holds 10 characters", 0, "01/02/20034", "01/02/2003"},
        {"a Produto cell of tabela2.db holds 20", kProduto, "ABCDEFGHIJKLMNOPQRSTUV",
         "ABCDEFGHIJKLMNOPQRST"},
    };
    open({"A"});
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Twice, since the first Esc may only restore the text of the cell left open by the case
        // before. In the first case nothing is open.
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        key(Qt::Key_Home);
        for (int column = 0; column < example.column; ++column) key(Qt::Key_Right);
        type(example.typed);
        EXPECT_EQ(grid->editor()->text(), QString::fromUtf8(example.text));
    }
}

TEST_F(GridTest, ANonNumberIsRefusedAndTheFocusStaysInTheCell) {
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"leaving for another box", [&] { QTest::mouseClick(outside, Qt::LeftButton); }},
        {"moving down", [&] { key(Qt::Key_Down); }},
        {"going to the next cell", [&] { key(Qt::Key_Tab); }},
    };
    open({"A", "B"});
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Esc puts the cell's text back, then cancels the edit.
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        dialogs.clear();
        focus(grid->cells());
        key(Qt::Key_Home);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        // Each character is allowed in a number cell, but together they make no number, so the
        // refusal comes when the cell is left and not while typing.
        type("1-2");
        example.leave();
        QApplication::processEvents();
        // The whole list is compared, so a second box for the same refusal, for example one more
        // when the focus moves, would fail here.
        EXPECT_EQ(dialogs.errors(),
                  std::vector<std::string>{"'1-2' is not a valid floating point value for field "
                                           "'Quantidade'"});
        EXPECT_TRUE(grid->editor()->hasFocus());
        EXPECT_TRUE(grid->editorMode());
        EXPECT_EQ(grid->editor()->text(), "1-2");
        EXPECT_EQ(shown(), "[A]e B") << "the view stays on its row, editing";
        EXPECT_EQ(grid->selectedColumn(), kQuantidade);
    }
}

TEST_F(GridTest, CtrlDeleteAsksAndDeletesOnlyOnOk) {
    open({"A", "B"});
    dialogs.setConfirmAnswer(false);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.confirmations(), std::vector<std::string>{"Delete record?"});
    EXPECT_EQ(stored(), (std::vector<std::string>{"A", "B"}));
    dialogs.setConfirmAnswer(true);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(stored(), std::vector<std::string>{"B"});
    // The row after the deleted one becomes the current one.
    EXPECT_EQ(shown(), "[B]");
}

TEST_F(GridTest, TheFirstClickAfterAMessageBoxMovesToTheClickedCell) {
    // A box leaves the window without its activation until the desktop gives it back, which
    // may come after the click that brings the clerk back to the grid.
    struct Case {
        const char* name;
        std::function<void()> showBox;
        const char* shownAfterBox;
        const char* shownAfterClick;
    };
    // Declared before the cases because their functions capture it by reference, and set after
    // open() has made the form; they run later, when it points at the button.
    ui::DBNavigator* navigator = nullptr;
    // The cases run on one file and build on each other: the second one deletes A, so the later
    // ones begin at B. The fourth sends Esc straight to the editor, since key() relies on a focus
    // that the box may have taken.
    const Case cases[] = {
        {"Cancel in the grid's Delete record?",
         [&] {
             dialogs.setConfirmAnswer(false);
             key(Qt::Key_Delete, Qt::ControlModifier);
         },
         "[A] B C D", "A B [C] D"},
        {"OK in the grid's Delete record?",
         [&] {
             dialogs.setConfirmAnswer(true);
             key(Qt::Key_Delete, Qt::ControlModifier);
         },
         "[B] C D E", "B C [D] E"},
        {"Cancel in the navigator's Delete record?",
         [&] {
             dialogs.setConfirmAnswer(false);
             QTest::mouseClick(navigator->button(ui::DBNavigator::Delete), Qt::LeftButton);
         },
         "[B] C D E", "B C [D] E"},
        {"the error box of a refused number, its text put back",
         [&] {
             key(Qt::Key_Right);
             key(Qt::Key_Right);
             type("1-2");
             key(Qt::Key_Return);
             QTest::keyClick(grid->editor(), Qt::Key_Escape);
         },
         "[B]e C D E", "B C [D] E"},
        {"a message while a cell holds typed text, which the click writes",
         [&] {
             key(Qt::Key_Right);
             type("x");
             ui::Dialogs::current().message("Por Favor, Preencha todos os campos solicitados");
         },
         "[B]e C D E", "x C [D] E"},
    };
    open({"A", "B", "C", "D", "E", "F"});
    navigator = new ui::DBNavigator(form, &source, {ui::DBNavigator::Delete});
    navigator->setGeometry(120, 250, 40, 18);
    navigator->show();
    // Real boxes are needed here, as answers given without a box would not take the activation
    // from the window.
    dialogs.setShowRealBoxes(true);
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Gives the activation back before each case, so that every one starts from an active
        // window and loses it through its own box.
        QApplication::setActiveWindow(&window);
        focus(grid->cells());
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Home);
        dialogs.clear();
        example.showBox();
        ASSERT_EQ(dialogs.boxes().size(), 1u);
        EXPECT_EQ(shown(), example.shownAfterBox);
        // Row 2 of what is shown after the box: C in the first case, D in the later ones. In the
        // last case the same click also writes the typed x and stores its row.
        clickCell(2, kProduto);
        EXPECT_EQ(shown(), example.shownAfterClick);
        EXPECT_EQ(grid->selectedColumn(), kProduto);
        EXPECT_FALSE(grid->editorMode()) << "the first click moves; only a second one opens";
        EXPECT_TRUE(gridHasFocus());
    }
}

// --- Leaving -------------------------------------------------------------------------------

TEST_F(GridTest, LeavingDropsAnUntouchedNewRowAndKeepsOneTypedInto) {
    struct Case {
        const char* name;
        QString typed;
        DataSetState after;
        std::vector<std::string> stored;  // once the view is settled
    };
    // The untouched case comes first, as the other one adds a row for good. Leaving the grid
    // writes the typed N into its field but does not store the row, so the view is still in
    // Insert.
    const Case cases[] = {
        {"untouched", "", DataSetState::Browse, {"A"}},
        {"typed into", "N", DataSetState::Insert, {"N", "A"}},
    };
    open({"A"});
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        focus(grid->cells());
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Home);
        // Into Produto, so that the N typed into the new row becomes its product.
        key(Qt::Key_Right);
        key(Qt::Key_Insert);
        if (!example.typed.isEmpty()) type(example.typed);
        QTest::mouseClick(outside, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(outside->hasFocus());
        EXPECT_EQ(view->state(), example.after);
        EXPECT_FALSE(grid->editorMode());
        // Moving settles the view: the row typed into is stored here, before A, where Insert began
        // it. After the untouched case there is nothing left to store.
        view->First();
        EXPECT_EQ(stored(), example.stored);
    }
}

TEST_F(GridTest, HidingTheGridIsNotLeavingIt) {
    open({"A"});
    key(Qt::Key_Insert);
    grid->hide();
    QApplication::processEvents();
    // The same untouched row would be dropped if the focus went to another box, so the grid must
    // tell losing the focus by being hidden from being left.
    EXPECT_EQ(view->state(), DataSetState::Insert) << "a hidden screen changes nothing";
}

}  // namespace
