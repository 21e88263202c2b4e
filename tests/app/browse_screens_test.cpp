// The stock screen and the report screens through the real window: their grids and navigators
// over the views, worked with real keys and clicks and checked against the stored table files.

#include <QTest>
#include <functional>

#include "engine/alias.h"
#include "gui_support/form_fixture.h"

namespace {

using Button = ui::DBNavigator::Button;
using data::DataSetState;

// Tests built on this fixture fill the table files first and open the form afterwards, because a
// view keeps the rows it read until it is refreshed. They then work the window with clicks and
// keys, and judge the outcome by reading the files again through stored(), so a row still pending
// in a view does not count as stored.
class BrowseScreensTest : public FormFixture {
protected:
    // Only the supplier and the product vary; the address and the value are fillers. Calling it
    // twice with one supplier gives two rows, since a supplier's name is held in each product row.
    void storeProduct(const char* supplier, const char* product) {
        storeRow("tabela.db", {{"Nome", text(supplier)},
                               {"Endereço", text("Rua A, 1")},
                               {"Produtos", text(product)},
                               {"Valor", number(2)}});
    }
    // The unit cost is fixed at 2 and the total follows from it: a quantity of 10 is stored with a
    // total of 20.
    void storeAcquisition(const char* product, double quantity) {
        storeRow("tabela4.db", {{"Data", text("01/06/2004")},
                                {"Produto", text(product)},
                                {"Quantidade", number(quantity)},
                                {"C.U.", number(2)},
                                {"Total", number(2 * quantity)}});
    }
    // With a quantity of 1 the unit price equals the revenue, so a revenue of 10 gives PV 10 and
    // Receita 10. The taxes and the profit are not given.
    void storeSale(const char* product, double revenue) {
        storeRow("tabela3.db", {{"Data", text("02/06/2004")},
                                {"Produto", text(product)},
                                {"Quantidade", number(1)},
                                {"PV", number(revenue)},
                                {"Receita", number(revenue)}});
    }
    // Same fields and same unit cost of 2 as an acquisition, but in the balance file, which the
    // third grid of the stock screen and the stock report both list.
    void storeBalance(const char* product, double quantity) {
        storeRow("tabela2.db", {{"Data", text("01/06/2004")},
                                {"Produto", text(product)},
                                {"Quantidade", number(quantity)},
                                {"C.U.", number(2)},
                                {"Total", number(2 * quantity)}});
    }

    // One field of every stored row of a file, in the file's order.
    std::vector<engine::Value> stored(const std::string& fileName, const std::string& field) {
        std::vector<engine::Value> values;
        for (const StoredRow& row : storedRows(fileName)) values.push_back(row.at(field));
        return values;
    }

    void clickCell(ui::DBGrid* grid, int row, int column) {
        // The click goes to the viewport because the cell's rectangle is measured in it. One click
        // makes a cell current; a second click on the same cell opens its editor.
        QTest::mouseClick(grid->cells()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->cellRect(row, column).center());
        QApplication::processEvents();
    }
    void key(Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to whatever holds the focus at that moment, not to a named grid, so a test
        // clicks into the grid it means before it calls this.
        QTest::keyClick(QApplication::focusWidget(), which, modifiers);
        QApplication::processEvents();
    }
    // Asks for a button that the navigator has: button() gives null for one left out, such as
    // First on the stock screen's small navigators.
    void press(ui::DBNavigator* navigator, Button which) { click(navigator->button(which)); }

    // The buttons of a navigator that are enabled now, in their order.
    static std::vector<Button> enabled(const ui::DBNavigator* navigator) {
        std::vector<Button> result;
        // The null test comes before isEnabled() because the small navigators lack some buttons. A
        // button left out is simply not listed, so an expected list without Cancel can mean either
        // a disabled button or none at all.
        for (Button which :
             {Button::First, Button::Prior, Button::Next, Button::Last, Button::Insert,
              Button::Delete, Button::Edit, Button::Post, Button::Cancel, Button::Refresh})
            if (navigator->button(which) && navigator->button(which)->isEnabled())
                result.push_back(which);
        return result;
    }

    static QString cell(const ui::DBGrid* grid, int row, int column) {
        // Reads the display text, so a number comes back as the grid formats it: a revenue of 30
        // reads "R$ 30,00".
        return grid->cells()->model()->index(row, column).data().toString();
    }

    void showStockScreen() { click(form->Label3); }
    void showReport(ui::BitBtn* button) {
        // The report buttons are reached through the screen that Label2 opens, so that click has
        // to come first.
        click(form->Label2);
        click(button);
    }

    bool hasFocusIn(const QWidget* widget) const {
        // While a cell is being edited the focus may sit on a child of the grid, so descendants
        // count as well. The equality test is needed because isAncestorOf() does not count the
        // widget itself.
        const QWidget* focused = QApplication::focusWidget();
        return focused && (focused == widget || widget->isAncestorOf(focused));
    }
};

// --- Layout ---------------------------------------------------------------------------------

TEST_F(BrowseScreensTest, EachGridListsItsViewsFieldsBesideItsNavigator) {
    openForm();
    struct Case {
        const char* name;
        ui::DBGrid* grid;
        QRect gridBounds;
        std::vector<const char*> titles;
        ui::DBNavigator* navigator;
        QRect navigatorBounds;
        QSize buttonSize;
        data::Table* navigated;
    };
    const std::vector<const char*> movement = {"Data", "Produto", "Quantidade", "C.U.", "Total"};
    // The grid and the view its navigator works are checked apart because they need not match: on
    // the stock report the navigator works Table8 while the grid lists Table15.
    const Case cases[] = {
        {"entries",
         form->DBGrid1,
         {8, 96, 545, 97},
         movement,
         form->DBNavigator5,
         {296, 8, 140, 18},
         {20, 18},
         &form->Table10},
        {"exits",
         form->DBGrid2,
         {8, 232, 545, 97},
         movement,
         form->DBNavigator6,
         {296, 8, 140, 18},
         {20, 18},
         &form->Table9},
        {"balance",
         form->DBGrid3,
         {8, 360, 545, 113},
         movement,
         form->DBNavigator7,
         {296, 8, 140, 18},
         {20, 18},
         &form->Table4},
        {"suppliers",
         form->DBGrid6,
         {8, 200, 545, 241},
         {"Nome", "Endereço", "CNPJ", "IE", "Produtos"},
         form->DBNavigator1,
         {152, 448, 240, 25},
         {24, 25},
         &form->Table5},
        {"products",
         form->DBGrid7,
         {32, 152, 257, 305},
         {"Produtos"},
         form->DBNavigator2,
         {312, 376, 240, 25},
         {24, 25},
         &form->Table6},
        {"stock",
         form->DBGrid5,
         {24, 200, 521, 241},
         {"Data", "C.U.", "Quantidade", "Total", "Produto"},
         form->DBNavigator4,
         {168, 444, 240, 25},
         {24, 25},
         &form->Table8},
        {"management result",
         form->DBGrid8,
         {8, 200, 545, 233},
         {"Produto", "PV", "Receita", "PIS", "COFINS", "ICMS", "Lucro"},
         form->DBNavigator3,
         {152, 448, 240, 25},
         {24, 25},
         &form->Table11},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        example.grid->parentWidget()->setVisible(true);  // laid out once its screen shows
        QApplication::processEvents();
        EXPECT_EQ(example.grid->geometry(), example.gridBounds);
        const QAbstractItemModel* model = example.grid->cells()->model();
        std::vector<std::string> titles;
        for (int column = 0; column < model->columnCount(); ++column)
            titles.push_back(model->headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_EQ(titles, std::vector<std::string>(example.titles.begin(), example.titles.end()));
        // Geometry is relative to the parent widget, which is how three navigators can all be
        // expected at 296, 8.
        EXPECT_EQ(example.navigator->geometry(), example.navigatorBounds);
        // Prior stands for all the buttons here because the small navigators have it too, whereas
        // First would be null on them.
        EXPECT_EQ(example.navigator->button(Button::Prior)->size(), example.buttonSize);
        EXPECT_EQ(example.navigator->dataSource()->dataSet(), example.navigated);
        // A button that took the focus would make the grid lose it before the press acted, and
        // losing the focus can itself store or drop the grid's pending row.
        EXPECT_EQ(example.navigator->button(Button::Prior)->focusPolicy(), Qt::NoFocus);
    }
    // The widths agree with the count: 140 pixels hold seven buttons of 20, while the large
    // navigators' 240 hold ten of 24.
    EXPECT_EQ(form->DBNavigator5->button(Button::First), nullptr) << "seven buttons here";
    EXPECT_EQ(form->DBGrid5->dataSource()->dataSet(), &form->Table15)
        << "the stock report lists the balance file";
}

TEST_F(BrowseScreensTest, NavigatorsEnableOnlyInsertAndRefreshOnAnEmptyViewAndPostWhileEditing) {
    openForm();
    showStockScreen();
    for (const ui::DBNavigator* navigator :
         {form->DBNavigator5, form->DBNavigator6, form->DBNavigator7, form->DBNavigator1,
          form->DBNavigator2, form->DBNavigator3, form->DBNavigator4}) {
        EXPECT_EQ(enabled(navigator), (std::vector<Button>{Button::Insert, Button::Refresh}))
            << navigator->dataSource()->dataSet()->name();
    }

    // Typing into a cell of an empty grid begins a new row: post and cancel now apply.
    clickCell(form->DBGrid1, 0, 1);
    typeText("Arroz");
    EXPECT_EQ(form->Table10.state(), DataSetState::Insert);
    // Cancel is absent from this list though a row is pending, because this small navigator has no
    // such button; the management report's navigator further down does list it.
    EXPECT_EQ(enabled(form->DBNavigator5),
              (std::vector<Button>{Button::Insert, Button::Delete, Button::Post, Button::Refresh}));
    press(form->DBNavigator5, Button::Post);
    // Nothing was pressed to close the cell before Post, so this also checks that the typed text
    // reaches the row as part of posting.
    EXPECT_EQ(stored("tabela4.db", "Produto"), std::vector<engine::Value>{text("Arroz")});

    showReport(form->BitBtn4);
    clickCell(form->DBGrid8, 0, 0);
    typeText("Feijão");
    EXPECT_EQ(enabled(form->DBNavigator3),
              (std::vector<Button>{Button::Insert, Button::Delete, Button::Post, Button::Cancel,
                                   Button::Refresh}));
    press(form->DBNavigator3, Button::Cancel);
    EXPECT_TRUE(storedRows("tabela3.db").empty());
}

// --- The stock screen -----------------------------------------------------------------------

TEST_F(BrowseScreensTest, TheBlankBalanceRowOfCadastroIsDroppedWhenTheGridIsLeftUntouched) {
    storeBalance("Arroz", 10);
    openForm();
    click(form->Label1);
    showStockScreen();
    EXPECT_EQ(form->Table4.state(), DataSetState::Insert);
    EXPECT_EQ(cell(form->DBGrid3, 0, 1), "") << "the blank new row at the front";
    EXPECT_EQ(cell(form->DBGrid3, 1, 1), "Arroz");
    // The blank row comes first and the stored one second, so Next has somewhere to go and Prior
    // has not.
    EXPECT_EQ(enabled(form->DBNavigator7),
              (std::vector<Button>{Button::Next, Button::Insert, Button::Delete, Button::Post,
                                   Button::Refresh}));

    clickCell(form->DBGrid3, 0, 1);
    EXPECT_TRUE(hasFocusIn(form->DBGrid3));
    EXPECT_EQ(form->Table4.state(), DataSetState::Insert) << "clicking the row keeps it";
    // The focus moves to another grid of the same screen. That is what drops the untouched row;
    // the earlier click inside its own grid did not.
    clickCell(form->DBGrid1, 0, 0);
    EXPECT_EQ(form->Table4.state(), DataSetState::Browse);
    EXPECT_EQ(stored("tabela2.db", "Produto"), std::vector<engine::Value>{text("Arroz")});
}

TEST_F(BrowseScreensTest, HidingTheStockScreenKeepsTheNewBalanceRow) {
    openForm();
    click(form->Label1);
    showStockScreen();
    clickCell(form->DBGrid3, 0, 1);
    click(form->Label2);  // the focus leaves with the hidden screen
    EXPECT_FALSE(hasFocusIn(form->DBGrid3));
    // The row is as untouched as in the test above, but there the focus went to another grid and
    // here the whole screen was hidden. A change to the grid's focus handling must keep the two
    // cases apart.
    EXPECT_EQ(form->Table4.state(), DataSetState::Insert)
        << "the acquisition still has its stock row to fill";
}

TEST_F(BrowseScreensTest, DownOnTheLastRowBeginsANewRowAndUpAtOnceDropsIt) {
    storeAcquisition("Arroz", 1);
    storeAcquisition("Feijão", 2);
    openForm();
    showStockScreen();
    clickCell(form->DBGrid1, 1, 0);
    key(Qt::Key_Down);
    EXPECT_EQ(form->Table10.state(), DataSetState::Insert);
    // The stored rows are records 0 and 1, so the new one is record 2. Down adds at the end,
    // unlike the blank balance row, which stands at the front.
    EXPECT_EQ(form->Table10.activeRecord(), 2u);
    EXPECT_EQ(cell(form->DBGrid1, 2, 1), "");
    key(Qt::Key_Up);
    EXPECT_EQ(form->Table10.state(), DataSetState::Browse);
    EXPECT_EQ(cell(form->DBGrid1, form->Table10.activeRecord(), 1), "Feijão");
    EXPECT_EQ(storedRows("tabela4.db").size(), 2u);
}

TEST_F(BrowseScreensTest, AnEditedCellIsStoredWhenTheGridMovesAway) {
    storeSale("Arroz", 10);
    storeSale("Café", 20);
    openForm();
    showStockScreen();
    clickCell(form->DBGrid2, 0, 1);
    clickCell(form->DBGrid2, 0, 1);  // the current cell again: it opens
    EXPECT_TRUE(form->DBGrid2->editorMode());
    typeText("Feijão");
    // Typing alone leaves the file as it was; the row is written when Down moves off it.
    EXPECT_EQ(stored("tabela3.db", "Produto"),
              (std::vector<engine::Value>{text("Arroz"), text("Café")}));
    key(Qt::Key_Down);
    EXPECT_EQ(stored("tabela3.db", "Produto"),
              (std::vector<engine::Value>{text("Feijão"), text("Café")}));
    EXPECT_EQ(stored("tabela3.db", "Receita"), (std::vector<engine::Value>{number(10), number(20)}))
        << "only the edited field changes";
}

TEST_F(BrowseScreensTest, ANonNumberInACellIsRefusedWithTheFocusBackInTheGrid) {
    storeAcquisition("Arroz", 1);
    openForm();
    showStockScreen();
    clickCell(form->DBGrid1, 0, 2);
    typeText("1-2");
    // The text is accepted while it is typed and converted only when the grid is left, so this
    // click into another grid is what brings out the error.
    clickCell(form->DBGrid2, 0, 0);
    EXPECT_EQ(errors(), std::vector<std::string>{
                            "'1-2' is not a valid floating point value for field 'Quantidade'"});
    EXPECT_TRUE(hasFocusIn(form->DBGrid1));
    // The refused text stays in the open editor and the row stays in edit state, so the clerk can
    // correct it in place; the file still holds the old quantity of 1.
    EXPECT_EQ(form->DBGrid1->editor()->text(), "1-2");
    EXPECT_EQ(form->Table10.state(), DataSetState::Edit);
    EXPECT_EQ(stored("tabela4.db", "Quantidade"), std::vector<engine::Value>{number(1)});
}

TEST_F(BrowseScreensTest, TextCellsTakeNoMoreCharactersThanTheirFieldHolds) {
    struct Case {
        const char* name;
        // A function rather than a pointer, because the table of cases is built before openForm()
        // and each round opens a form of its own.
        std::function<ui::DBGrid*()> grid;
        const char* fileName;
        int column;
        const char* field;
        const char* kept;
    };
    // Of the 26 letters typed, the product cell keeps 15 in the entries and the exits but 20 in
    // the balance, and the date keeps 10.
    const Case cases[] = {
        {"Produto of the entries", [&] { return form->DBGrid1; }, "tabela4.db", 1, "Produto",
         "ABCDEFGHIJKLMNO"},
        {"Produto of the exits", [&] { return form->DBGrid2; }, "tabela3.db", 1, "Produto",
         "ABCDEFGHIJKLMNO"},
        {"Produto of the balance", [&] { return form->DBGrid3; }, "tabela2.db", 1, "Produto",
         "ABCDEFGHIJKLMNOPQRST"},
        {"Data of the entries", [&] { return form->DBGrid1; }, "tabela4.db", 0, "Data",
         "ABCDEFGHIJ"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Each round needs empty files, because it expects exactly one stored row and two of the
        // cases write to the same file, tabela4.db.
        freshAlias();
        openForm();
        showStockScreen();
        ui::DBGrid* grid = example.grid();
        clickCell(grid, 0, example.column);
        typeText("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        EXPECT_EQ(grid->editor()->text(), QString::fromLatin1(example.kept));
        // These keys take the text into the row and move off it, so the cut is checked in the file
        // as well as in the editor.
        key(Qt::Key_Return);
        key(Qt::Key_Down);
        EXPECT_EQ(stored(example.fileName, example.field),
                  std::vector<engine::Value>{text(example.kept)});
    }
}

TEST_F(BrowseScreensTest, DeletingFromTheEntriesGridLeavesTheBalanceRowsAlone) {
    storeAcquisition("Arroz", 1);
    storeAcquisition("Feijão", 2);
    storeBalance("Arroz", 1);
    storeBalance("Feijão", 2);
    openForm();
    showStockScreen();
    clickCell(form->DBGrid1, 0, 0);
    dialogs().setConfirmAnswer(false);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(storedRows("tabela4.db").size(), 2u) << "Cancel deletes nothing";
    dialogs().setConfirmAnswer(true);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs().confirmations(),
              (std::vector<std::string>{"Delete record?", "Delete record?"}));
    EXPECT_EQ(stored("tabela4.db", "Produto"), std::vector<engine::Value>{text("Feijão")});
    // The balance of Arroz outlives its only acquisition: deleting an entry takes nothing back
    // from the stock.
    EXPECT_EQ(stored("tabela2.db", "Produto"),
              (std::vector<engine::Value>{text("Arroz"), text("Feijão")}));
}

TEST_F(BrowseScreensTest, TheBalanceNavigatorStoresTheRowTheAcquisitionFilled) {
    openForm();
    // This click puts Table4 into insert state, which is why the fields below can be set without a
    // call to Edit().
    click(form->Label1);
    // What the stock-entry searches leave in the new stock row.
    form->Table4Produto.setAsString("Arroz");
    form->Table4Quantidade.setAsFloat(13);
    form->Table4Total.setAsFloat(74.9);
    showStockScreen();
    EXPECT_EQ(cell(form->DBGrid3, 0, 2), "13");
    press(form->DBNavigator7, Button::Post);
    const auto rows = storedRows("tabela2.db");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("Produto"), text("Arroz"));
    EXPECT_EQ(rows[0].at("Total"), number(74.9));
    EXPECT_EQ(form->Table4.state(), DataSetState::Browse);
}

// --- The report screens ---------------------------------------------------------------------

TEST_F(BrowseScreensTest, TheStockReportsNavigatorWorksTheAcquisitionTabsProduct) {
    storeProduct("Casa Norte", "Arroz");
    storeProduct("Casa Norte", "Feijão");
    storeBalance("Arroz", 1);
    openForm();
    showReport(form->BitBtn3);
    EXPECT_EQ(cell(form->DBGrid5, 0, 4), "Arroz") << "the grid lists the balance file";

    press(form->DBNavigator4, Button::Next);
    EXPECT_EQ(form->Table8Produtos.AsString(), "Feijão");
    EXPECT_EQ(form->Table15.activeRecord(), 0u) << "the grid's view does not move";
    // The product deleted is Feijão, where Table8 stands after Next, even though the grid shows
    // Arroz. The balance file is untouched.
    press(form->DBNavigator4, Button::Delete);
    EXPECT_EQ(stored("tabela.db", "Produtos"), std::vector<engine::Value>{text("Arroz")});
    EXPECT_EQ(stored("tabela2.db", "Produto"), std::vector<engine::Value>{text("Arroz")});

    // A new product row that Table8 holds is dropped instead.
    form->Table8.Insert();
    // Edit is the one button of the ten that is missing, as in the other lists taken while a row
    // is pending.
    EXPECT_EQ(enabled(form->DBNavigator4),
              (std::vector<Button>{Button::First, Button::Prior, Button::Next, Button::Last,
                                   Button::Insert, Button::Delete, Button::Post, Button::Cancel,
                                   Button::Refresh}));
    press(form->DBNavigator4, Button::Delete);
    EXPECT_EQ(form->Table8.state(), DataSetState::Browse);
    EXPECT_EQ(stored("tabela.db", "Produtos"), std::vector<engine::Value>{text("Arroz")});
}

TEST_F(BrowseScreensTest, EditingASuppliersNameChangesThatOneRowOnly) {
    storeProduct("Casa Norte", "Arroz");
    storeProduct("Casa Norte", "Feijão");
    openForm();
    showReport(form->BitBtn1);
    EXPECT_EQ(cell(form->DBGrid6, 1, 0), "Casa Norte") << "one row per supplier and product";
    clickCell(form->DBGrid6, 0, 0);
    typeText("Casa Sul");
    key(Qt::Key_Down);
    // The second row keeps the old name, so one supplier can stand under two names until each of
    // its rows is edited.
    EXPECT_EQ(stored("tabela.db", "Nome"),
              (std::vector<engine::Value>{text("Casa Sul"), text("Casa Norte")}));
}

TEST_F(BrowseScreensTest, TheManagementReportsRefreshShowsASaleSavedSince) {
    storeSale("Arroz", 10);
    openForm();
    showReport(form->BitBtn4);
    EXPECT_EQ(form->Table11.recordCount(), 1u);
    // A sale stored through the sales view after the report was read.
    form->Table3.Insert();
    form->Table3Produto.setAsString("Café");
    form->Table3Receita.setAsFloat(30);
    form->Table3.Post();
    // Table3 and Table11 show the same file, yet each holds its own rows, so a post through one
    // does not reach the other until it is refreshed.
    EXPECT_EQ(form->Table11.recordCount(), 1u) << "the report shows the rows as it read them";
    press(form->DBNavigator3, Button::Refresh);
    ASSERT_EQ(form->Table11.recordCount(), 2u);
    // The sale was begun before the current one, so it comes first.
    EXPECT_EQ(cell(form->DBGrid8, 0, 0), "Café");
    EXPECT_EQ(cell(form->DBGrid8, 0, 2), "R$ 30,00");
    EXPECT_EQ(cell(form->DBGrid8, 1, 0), "Arroz");
}

TEST_F(BrowseScreensTest, ARowAnotherProgramChangedShowsAfterRefresh) {
    storeProduct("Casa Norte", "Arroz");
    openForm();
    showReport(form->BitBtn2);
    EXPECT_EQ(cell(form->DBGrid7, 0, 0), "Arroz");
    {
        // Another program renames the product.
        auto otherDriver = engine::openAlias({"contabil", "sqlite", aliasDirectory()});
        auto file = otherDriver->open("tabela.db");
        // update() takes a column by its position, so the position is looked up by name. The loop
        // has no other end than finding the name, so the file must have a Produtos column.
        std::size_t column = 0;
        while (file->columns()[column].name != "Produtos") ++column;
        const engine::Row row = file->readForward(std::nullopt, 1).at(0);
        // The change names the column, the value just read and the new value, so the row has to be
        // read before it can be updated.
        file->update(row.id, {{column, row.values[column], text("Arroz integral")}});
    }
    // The other driver has gone out of scope by now and its change is in the file, but the grid
    // goes on showing the name it read until Refresh.
    EXPECT_EQ(cell(form->DBGrid7, 0, 0), "Arroz");
    press(form->DBNavigator2, Button::Refresh);
    EXPECT_EQ(cell(form->DBGrid7, 0, 0), "Arroz integral");
}

}  // namespace
