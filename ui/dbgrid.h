#pragma once

#include <QFrame>
#include <QScrollBar>
#include <QTableView>
#include <functional>
#include <optional>

#include "data/table.h"
#include "ui/controls.h"
#include "ui/dbedit.h"

namespace ui {

// A data grid over a view: one column per declared field in declared order, titled with the
// field's name, and one row per row that the view holds for the grid, so that only the rows
// shown are read. A title row and an indicator column in the fixed colour; the indicator marks
// the current row as browsed, edited or new. The vertical scroll bar stands for the whole file.
//
// Keys and clicks work the view as a data grid does: Up, Down, PgUp, PgDn move (Down past the
// last row begins a new row after it; Up and Down drop an untouched new row); Tab moves between
// cells and past the last one to the next row; Insert, Ctrl+Delete (after "Delete record?"),
// Esc (puts back a changed cell, else Cancel), Ctrl+Home, Ctrl+End; typing or F2 opens the
// current cell, which edits as a data-aware edit box does, and Enter writes it. Clicking a row
// moves there; clicking the current cell again opens it. Leaving the grid drops an untouched new
// row; a cell whose text its field refuses keeps the focus.
class DBGrid : public QFrame, public data::DataLink {
public:
    // A grid showing the view of `source`, in the window's colours and font.
    DBGrid(QWidget* parent, data::DataSource* source);
    ~DBGrid() override;

    // Paints the cells in this colour.
    void setColor(int color);
    // Paints the title row and the indicator column in this colour.
    void setFixedColor(int color);
    // Draws the cells in this font and sets every column to its width for it.
    void setCellFont(const FontSpec& look);
    // Draws the titles in this font and sets every column to its width for it.
    void setTitleFont(const FontSpec& look);

    // The column of the current cell.
    int selectedColumn() const { return selectedColumn_; }
    // True while the current cell is open for editing.
    bool editorMode() const { return editorOpen_; }
    // The box that edits the open cell.
    DBEdit* editor() const;
    // The rows and titles: their viewport receives the clicks on cells.
    QTableView* cells() const;
    // The vertical scroll bar: its range is the file's rows, its value the current row's place.
    QScrollBar* scrollBar() const { return scrollBar_; }
    // Where a cell lies in cells()->viewport().
    QRect cellRect(int row, int column) const;
    // A column's width in pixels, as set by the fonts or dragged by the user.
    int columnWidth(int column) const;
    // How many rows the grid shows at its size.
    int visibleRowCount() const { return visibleRows_; }

    // data::DataLink: shows the view's rows, state and place again.
    void dataChanged(const data::Field* field) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Rows;
    class Cells;
    class Titles;
    class Indicator;
    class CellEditor;
    class CellPainter;

    data::Table* view() const;
    // Runs a view operation as a handler of its own; true when it ended without failure.
    bool run(const std::function<void(data::Table&)>& operation);
    bool untouchedNewRow() const;

    // What the keys and clicks do.
    bool handleKey(QKeyEvent* event, bool fromEditor);
    bool nextRow();
    bool priorRow();
    bool moveBy(int rows);
    void tab(bool forward);
    void clickRow(int row, int column, bool wasFocused);
    // Activates the window for a click that reaches it while it is not active; true when it
    // was not.
    bool activateForClick();
    void scrollAction(int action);

    // The open cell.
    void openEditor();
    bool writeEditor();
    void closeEditor();
    void placeEditor();
    void selectColumn(int column);
    void focusLost();

    void layoutChildren();
    void updateRowCount();
    void updateColumnWidths();
    std::optional<engine::RowPlace> filePlace() const;
    void scheduleScrollBarUpdate();
    void updateScrollBar();
    void refresh();

    Rows* rows_ = nullptr;
    Cells* cells_ = nullptr;
    CellEditor* editor_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QColor cellColor_;
    QColor fixedColor_;
    QFont cellFont_;
    QColor cellTextColor_;
    QFont titleFont_;
    QColor titleTextColor_;
    int rowHeight_ = 17;
    int titleHeight_ = 18;
    int visibleRows_ = 1;
    int selectedColumn_ = 0;
    bool editorOpen_ = false;
    bool batching_ = false;
    bool scrollBarPending_ = false;
    // The current row's place among the rows shown and the view's state, as last shown.
    std::size_t shownActive_ = 0;
    data::DataSetState shownState_ = data::DataSetState::Inactive;
};

}  // namespace ui
