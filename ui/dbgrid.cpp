#include "ui/dbgrid.h"

#include <QAbstractButton>
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "ui/dialogs.h"
#include "ui/dispatch.h"
#include "ui/navigator_glyphs.h"

namespace ui {

namespace {

// Width of the indicator column.
constexpr int kIndicatorWidth = 11;
// Number and money fields are shown ten characters wide.
constexpr int kNumberDisplayWidth = 10;
constexpr int kBorder = 2;

const QColor kGridLine(192, 192, 192);
const QColor kBevelLight(255, 255, 255);
const QColor kBevelShadow(128, 128, 128);
const QColor kHighlight(0, 0, 128);
const QColor kHighlightText(255, 255, 255);

// A place in the file as a scroll bar position, which cannot go beyond the largest int.
int asPosition(std::size_t place) {
    return static_cast<int>(
        std::min(place, static_cast<std::size_t>(std::numeric_limits<int>::max())));
}

bool alignsRight(const data::Field& field) {
    return field.kind() != data::FieldKind::String;
}

// A raised cell of the title row or the indicator column.
void paintFixedCell(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.fillRect(rect, color);
    const QRect edge = rect.adjusted(0, 0, -1, -1);
    painter.setPen(kBevelLight);
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(kBevelShadow);
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
}

// The title row or the indicator column: beyond its last cell it is the colour of the cells.
class GridHeader : public QHeaderView {
public:
    GridHeader(Qt::Orientation orientation, const QColor& background)
        : QHeaderView(orientation), background_(background) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), background_);
        painter.end();
        QHeaderView::paintEvent(event);
    }

private:
    const QColor& background_;
};

}  // namespace

// --- The rows shown ------------------------------------------------------------------------

// The view's rows as a table model: one row per row the view holds for the grid (one blank row
// when it holds none, where typing begins the first), one column per declared field.
class DBGrid::Rows : public QAbstractTableModel {
public:
    explicit Rows(DBGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : shownRows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : shownColumns_;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const data::Field* field = fieldAt(index.column());
        if (!field) return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(
                field->displayTextAt(static_cast<std::size_t>(index.row())));
        if (role == Qt::TextAlignmentRole)
            return static_cast<int>((alignsRight(*field) ? Qt::AlignRight : Qt::AlignLeft) |
                                    Qt::AlignVCenter);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        const data::Field* field = fieldAt(section);
        return field ? QString::fromStdString(field->fieldName()) : QVariant();
    }

    const data::Field* fieldAt(int column) const {
        const data::Table* view = grid_.view();
        if (!view || column < 0 || column >= static_cast<int>(view->fields().size()))
            return nullptr;
        return view->fields()[static_cast<std::size_t>(column)].get();
    }

    // Follows the view: rows added or removed at the end, every cell shown again. Columns are
    // set again only when the view itself changed, so that widths the user dragged stay.
    void refresh() {
        const data::Table* view = grid_.view();
        const int columns = view ? static_cast<int>(view->fields().size()) : 0;
        const int rows =
            view && view->active() ? std::max<int>(1, static_cast<int>(view->recordCount())) : 0;
        if (columns != shownColumns_) {
            beginResetModel();
            shownColumns_ = columns;
            shownRows_ = rows;
            endResetModel();
            grid_.updateColumnWidths();
            return;
        }
        if (rows > shownRows_) {
            beginInsertRows({}, shownRows_, rows - 1);
            shownRows_ = rows;
            endInsertRows();
        } else if (rows < shownRows_) {
            beginRemoveRows({}, rows, shownRows_ - 1);
            shownRows_ = rows;
            endRemoveRows();
        }
        if (shownRows_ > 0 && shownColumns_ > 0)
            emit dataChanged(index(0, 0), index(shownRows_ - 1, shownColumns_ - 1));
        if (shownRows_ > 0) emit headerDataChanged(Qt::Vertical, 0, shownRows_ - 1);
    }

    // One field of the current row was written.
    void refreshField(const data::Field& field) {
        const data::Table* view = grid_.view();
        if (!view || shownRows_ == 0) return;
        for (int column = 0; column < shownColumns_; ++column) {
            if (fieldAt(column) != &field) continue;
            const int row = static_cast<int>(view->activeRecord());
            if (row < shownRows_) emit dataChanged(index(row, column), index(row, column));
        }
    }

private:
    DBGrid& grid_;
    int shownRows_ = 0;
    int shownColumns_ = 0;
};

// --- Painting ------------------------------------------------------------------------------

// Cells in the grid's colour and font, lines between them, the current cell highlighted while
// the grid has the focus.
class DBGrid::CellPainter : public QStyledItemDelegate {
public:
    explicit CellPainter(DBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const data::Table* view = grid_.view();
        const bool current = view && index.row() == static_cast<int>(view->activeRecord()) &&
                             index.column() == grid_.selectedColumn_ && !grid_.editorOpen_ &&
                             grid_.cells()->hasFocus();
        const QRect cell = option.rect.adjusted(0, 0, -1, -1);
        painter->fillRect(option.rect, current ? kHighlight : grid_.cellColor_);
        painter->setPen(kGridLine);
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->setFont(grid_.cellFont_);
        painter->setPen(current ? kHighlightText : grid_.cellTextColor_);
        const auto alignment =
            static_cast<Qt::Alignment>(index.data(Qt::TextAlignmentRole).toInt());
        painter->save();
        painter->setClipRect(cell);
        painter->drawText(cell.adjusted(2, 0, -2, 0), alignment, index.data().toString());
        painter->restore();
    }

private:
    DBGrid& grid_;
};

// The title row: raised cells in the fixed colour with the field names; dragging a separator
// resizes a column.
class DBGrid::Titles : public GridHeader {
public:
    explicit Titles(DBGrid& grid) : GridHeader(Qt::Horizontal, grid.cellColor_), grid_(grid) {
        setSectionResizeMode(QHeaderView::Interactive);
        setSectionsClickable(false);
        setSectionsMovable(false);
        setHighlightSections(false);
        setStretchLastSection(false);
        setMinimumSectionSize(4);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override {
        return {QHeaderView::sizeHint().width(), grid_.titleHeight_};
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        paintFixedCell(*painter, rect, grid_.fixedColor_);
        painter->setFont(grid_.titleFont_);
        painter->setPen(grid_.titleTextColor_);
        painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          model()->headerData(logicalIndex, Qt::Horizontal).toString());
    }

private:
    DBGrid& grid_;
};

// The indicator column: the current row's mark; clicking a row's indicator moves there.
class DBGrid::Indicator : public GridHeader {
public:
    explicit Indicator(DBGrid& grid) : GridHeader(Qt::Vertical, grid.cellColor_), grid_(grid) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(1);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override { return {kIndicatorWidth, QHeaderView::sizeHint().height()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        paintFixedCell(*painter, rect, grid_.fixedColor_);
        const data::Table* view = grid_.view();
        if (!view || !view->active() || logicalIndex != static_cast<int>(view->activeRecord()))
            return;
        switch (view->state()) {
            case data::DataSetState::Browse:
                if (!view->isEmpty()) drawRowMark(*painter, rect, RowMark::Browse);
                break;
            case data::DataSetState::Edit:
                drawRowMark(*painter, rect, RowMark::Edit);
                break;
            case data::DataSetState::Insert:
                drawRowMark(*painter, rect, RowMark::Insert);
                break;
            case data::DataSetState::Inactive:
                break;
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // The grid takes the focus; a cell whose text its field refused keeps it.
        grid_.activateForClick();
        grid_.cells()->setFocus(Qt::OtherFocusReason);
        const int row = logicalIndexAt(event->position().toPoint());
        if (row >= 0 && grid_.cells()->hasFocus())
            grid_.clickRow(row, grid_.selectedColumn_, false);
    }
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    DBGrid& grid_;
};

// The rows and titles, taking the keys and clicks of the grid.
class DBGrid::Cells : public QTableView {
public:
    explicit Cells(DBGrid& grid) : QTableView(&grid), grid_(grid) {
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTabKeyNavigation(true);
        setShowGrid(false);
        setWordWrap(false);
        setCornerButtonEnabled(false);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setAutoScroll(false);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (grid_.handleKey(event, false))
            event->accept();
        else
            event->ignore();
    }

    bool focusNextPrevChild(bool next) override {
        // Tab moves between cells and never leaves the grid.
        grid_.tab(next);
        return true;
    }

    void focusInEvent(QFocusEvent* event) override {
        if (event->reason() == Qt::MouseFocusReason) focusTakenByClick_ = true;
        QTableView::focusInEvent(event);
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent* event) override {
        QTableView::focusOutEvent(event);
        viewport()->update();
        grid_.focusLost();
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A click that activates the window takes the focus as well.
        const bool activated = grid_.activateForClick();
        const bool wasFocused = !focusTakenByClick_ && !activated;
        focusTakenByClick_ = false;
        if (event->button() != Qt::LeftButton) return;
        // An open cell whose text its field refused kept the focus: the click goes no further.
        if (!hasFocus()) return;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) grid_.clickRow(index.row(), index.column(), wasFocused);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        focusTakenByClick_ = false;
        mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent*) override {}

    void wheelEvent(QWheelEvent* event) override {
        wheelTurn_ += event->angleDelta().y();
        while (wheelTurn_ >= 120 || wheelTurn_ <= -120) {
            const int step = wheelTurn_ > 0 ? -1 : 1;
            wheelTurn_ += step * 120;
            grid_.moveBy(step);
        }
        event->accept();
    }

    void resizeEvent(QResizeEvent* event) override {
        QTableView::resizeEvent(event);
        grid_.updateRowCount();
    }

    void updateGeometries() override {
        QTableView::updateGeometries();
        grid_.updateRowCount();
        grid_.placeEditor();
    }

private:
    DBGrid& grid_;
    bool focusTakenByClick_ = false;
    int wheelTurn_ = 0;
};

// The box over the open cell: a data-aware edit box on the current row's field whose moving
// keys go to the grid.
class DBGrid::CellEditor : public DBEdit {
public:
    CellEditor(DBGrid& grid, QWidget* parent, data::DataSource* source)
        : DBEdit(parent, source, std::string()), grid_(grid) {
        setFrame(false);
        hide();
    }

    // Passes a key on to the box itself.
    void typeKey(QKeyEvent* event) { DBEdit::keyPressEvent(event); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // A key the grid took goes no further, even when the box let it pass (Enter).
        if (grid_.handleKey(event, true))
            event->accept();
        else
            DBEdit::keyPressEvent(event);
    }

    bool focusNextPrevChild(bool next) override {
        grid_.tab(next);
        return true;
    }

    void focusOutEvent(QFocusEvent* event) override {
        // The box writes its text first; a refused text takes the focus back.
        DBEdit::focusOutEvent(event);
        grid_.focusLost();
    }

private:
    DBGrid& grid_;
};

// --- The grid ------------------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent, data::DataSource* source) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    cellColor_ = toQColor(colors::clWhite);
    fixedColor_ = toQColor(colors::clBtnFace);
    const FontSpec windowFont;
    cellFont_ = toQFont(windowFont);
    cellTextColor_ = toQColor(windowFont.color);
    titleFont_ = cellFont_;
    titleTextColor_ = cellTextColor_;

    rows_ = new Rows(*this);
    cells_ = new Cells(*this);
    cells_->setHorizontalHeader(new Titles(*this));
    cells_->setVerticalHeader(new Indicator(*this));
    cells_->setItemDelegate(new CellPainter(*this));
    cells_->setModel(rows_);
    setFocusProxy(cells_);
    // The corner above the indicator column belongs to the title row.
    if (QWidget* corner = cells_->findChild<QAbstractButton*>()) corner->installEventFilter(this);

    // The box registers with the data source before the grid, so that it has dropped its typed
    // text when the grid is told of a change.
    editor_ = new CellEditor(*this, cells_->viewport(), source);
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    scrollBar_->setTracking(false);
    connect(scrollBar_, &QScrollBar::actionTriggered, this,
            [this](int action) { scrollAction(action); });
    connect(scrollBar_, &QScrollBar::sliderReleased, this, [this] {
        const int place = scrollBar_->sliderPosition();
        run([place](data::Table& view) { view.moveToFilePlace(static_cast<std::size_t>(place)); });
        closeEditor();
        updateScrollBar();
    });
    connect(cells_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this] { placeEditor(); });
    connect(cells_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { placeEditor(); });

    setCellFont(windowFont);
    setDataSource(source);
    refresh();
}

DBGrid::~DBGrid() {
    // Qt takes the focus from the cells only after this destructor, and their focus-out would
    // then reach a grid already taken apart: it goes now, while the grid is whole.
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) focus->clearFocus();
    setDataSource(nullptr);
}

data::Table* DBGrid::view() const {
    return dataSource() ? dataSource()->dataSet() : nullptr;
}

DBEdit* DBGrid::editor() const {
    return editor_;
}

QTableView* DBGrid::cells() const {
    return cells_;
}

QRect DBGrid::cellRect(int row, int column) const {
    return cells_->visualRect(rows_->index(row, column));
}

int DBGrid::columnWidth(int column) const {
    return cells_->columnWidth(column);
}

void DBGrid::setColor(int color) {
    cellColor_ = toQColor(color);
    editor_->setColor(color);
    QPalette colors = cells_->palette();
    colors.setColor(QPalette::Base, cellColor_);
    cells_->setPalette(colors);
    update();
    cells_->viewport()->update();
}

void DBGrid::setFixedColor(int color) {
    fixedColor_ = toQColor(color);
    cells_->viewport()->update();
    cells_->horizontalHeader()->viewport()->update();
    cells_->verticalHeader()->viewport()->update();
}

void DBGrid::setCellFont(const FontSpec& look) {
    cellFont_ = toQFont(look);
    cellTextColor_ = toQColor(look.color);
    cells_->setFont(cellFont_);
    editor_->setFont(cellFont_);
    editor_->setTextColor(look.color);
    rowHeight_ = QFontMetrics(cellFont_).height() + 4;
    cells_->verticalHeader()->setDefaultSectionSize(rowHeight_);
    updateColumnWidths();
    updateRowCount();
}

void DBGrid::setTitleFont(const FontSpec& look) {
    titleFont_ = toQFont(look);
    titleTextColor_ = toQColor(look.color);
    titleHeight_ = QFontMetrics(titleFont_).height() + 5;
    cells_->horizontalHeader()->updateGeometry();
    updateColumnWidths();
    cells_->doItemsLayout();
}

void DBGrid::updateColumnWidths() {
    const QFontMetrics cellMetrics(cellFont_);
    const QFontMetrics titleMetrics(titleFont_);
    const int digit = cellMetrics.horizontalAdvance(QLatin1Char('0'));
    for (int column = 0; column < rows_->columnCount(); ++column) {
        const data::Field* field = rows_->fieldAt(column);
        const int characters =
            field->kind() == data::FieldKind::String ? field->size() : kNumberDisplayWidth;
        const int title =
            titleMetrics.horizontalAdvance(QString::fromStdString(field->fieldName())) + 4;
        cells_->setColumnWidth(column, std::max(characters * digit + 4, title));
    }
}

// --- Following the view --------------------------------------------------------------------

void DBGrid::dataChanged(const data::Field* field) {
    if (batching_) return;
    if (field) {
        rows_->refreshField(*field);
        return;
    }
    refresh();
}

void DBGrid::refresh() {
    rows_->refresh();
    const data::Table* shown = view();
    const std::size_t active = shown ? shown->activeRecord() : 0;
    const data::DataSetState state = shown ? shown->state() : data::DataSetState::Inactive;
    // The open cell closes when the view moves to another row or ends its edit.
    const bool moved =
        active != shownActive_ || (state == data::DataSetState::Browse && shownState_ != state);
    shownActive_ = active;
    shownState_ = state;
    if (editorOpen_ && moved) QTimer::singleShot(0, this, [this] { closeEditor(); });
    placeEditor();
    cells_->viewport()->update();
    cells_->verticalHeader()->viewport()->update();
    scheduleScrollBarUpdate();
}

void DBGrid::updateRowCount() {
    if (!cells_ || !scrollBar_) return;  // the parts are still being made
    const int height = cells_->viewport()->height();
    const int rows = std::max(1, height / std::max(1, rowHeight_));
    if (rows == visibleRows_ && view() && view()->bufferCount() == static_cast<std::size_t>(rows))
        return;
    visibleRows_ = rows;
    scrollBar_->setPageStep(rows);
    if (data::Table* shown = view()) {
        if (shown->bufferCount() != static_cast<std::size_t>(rows))
            shown->setBufferCount(static_cast<std::size_t>(rows));
    }
}

void DBGrid::scheduleScrollBarUpdate() {
    if (scrollBarPending_ || !isVisible()) return;
    scrollBarPending_ = true;
    QTimer::singleShot(0, this, [this] {
        scrollBarPending_ = false;
        updateScrollBar();
    });
}

std::optional<engine::RowPlace> DBGrid::filePlace() const {
    const data::Table* shown = view();
    if (!shown || !shown->active()) return std::nullopt;
    // A file that cannot count now leaves the scroll bar as it stands; the view's next operation
    // reports what is wrong with it.
    try {
        return shown->filePlace();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DBGrid::updateScrollBar() {
    if (scrollBar_->isSliderDown()) return;
    const std::optional<engine::RowPlace> place = filePlace();
    if (!place) return;
    const QSignalBlocker blocker(scrollBar_);
    scrollBar_->setRange(0, asPosition(place->rowCount > 0 ? place->rowCount - 1 : 0));
    scrollBar_->setValue(asPosition(place->rowsBefore));
}

// --- Layout and painting -------------------------------------------------------------------

void DBGrid::layoutChildren() {
    const QRect inner = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    const int barWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollBar_);
    scrollBar_->setGeometry(inner.right() + 1 - barWidth, inner.top(), barWidth, inner.height());
    cells_->setGeometry(inner.left(), inner.top(), std::max(0, inner.width() - barWidth),
                        inner.height());
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) return QFrame::eventFilter(watched, event);
    auto* corner = static_cast<QWidget*>(watched);
    QPainter painter(corner);
    paintFixedCell(painter, corner->rect(), fixedColor_);
    return true;
}

void DBGrid::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutChildren();
}

void DBGrid::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    updateRowCount();
    scheduleScrollBarUpdate();
}

void DBGrid::paintEvent(QPaintEvent*) {
    // A sunken edge two pixels wide.
    QPainter painter(this);
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    painter.setPen(kBevelShadow);
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(kBevelLight);
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());
    painter.setPen(QColor(64, 64, 64));
    painter.drawLine(inner.topLeft(), inner.topRight());
    painter.drawLine(inner.topLeft(), inner.bottomLeft());
    painter.setPen(QColor(212, 208, 200));
    painter.drawLine(inner.bottomLeft(), inner.bottomRight());
    painter.drawLine(inner.topRight(), inner.bottomRight());
}

// --- Keys, clicks and the scroll bar -------------------------------------------------------

bool DBGrid::run(const std::function<void(data::Table&)>& operation) {
    data::Table* shown = view();
    if (!shown || !shown->active()) return false;
    bool finished = false;
    dispatchEvent([&] {
        operation(*shown);
        finished = true;
    });
    return finished;
}

bool DBGrid::untouchedNewRow() const {
    const data::Table* shown = view();
    return shown && shown->state() == data::DataSetState::Insert && !shown->modified() &&
           !editor_->modifiedText();
}

bool DBGrid::nextRow() {
    const bool untouched = untouchedNewRow();
    const bool moved = run([untouched](data::Table& view) {
        // 1. An untouched new row is dropped, or stays where it is at the end.
        // 2. Otherwise one row down; past the last row a new row is begun after it.
        if (untouched) {
            if (view.insertingAtEnd()) return;
            view.Cancel();
        } else {
            view.Next();
        }
        if (view.Eof()) view.Append();
    });
    if (moved) closeEditor();
    return moved;
}

bool DBGrid::priorRow() {
    const bool untouched = untouchedNewRow();
    const bool moved = run([untouched](data::Table& view) {
        // An untouched new row at the end is dropped; otherwise one row up.
        if (untouched && view.insertingAtEnd())
            view.Cancel();
        else
            view.Prior();
    });
    if (moved) closeEditor();
    return moved;
}

bool DBGrid::moveBy(int rows) {
    // The moves are shown once, at the end.
    bool finished = false;
    {
        batching_ = true;
        const struct Restore {
            bool& flag;
            ~Restore() { flag = false; }
        } restore{batching_};
        finished = run([rows](data::Table& view) { view.MoveBy(rows); });
    }
    refresh();
    if (finished) closeEditor();
    return finished;
}

void DBGrid::tab(bool forward) {
    const int columns = rows_->columnCount();
    if (columns == 0) return;
    // 1. The open cell writes its text. 2. The next cell; past the last one, the first cell of
    // the next row (or the last cell of the row before).
    if (!writeEditor()) return;
    int column = selectedColumn_ + (forward ? 1 : -1);
    if (column >= columns) {
        if (!nextRow()) return;
        column = 0;
    } else if (column < 0) {
        if (!priorRow()) return;
        column = columns - 1;
    }
    selectColumn(column);
    closeEditor();
}

bool DBGrid::activateForClick() {
    if (cells_->isActiveWindow()) return false;
    // After a message box closes, the desktop gives the window back its activation some time
    // after the click that brings the user back has arrived; until then the focus cannot move
    // and the click would be lost. The click activates the window itself, so that the focus
    // moves as the click means.
    cells_->activateWindow();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window());
    QT_WARNING_POP
    return true;
}

void DBGrid::clickRow(int row, int column, bool wasFocused) {
    const data::Table* shown = view();
    if (!shown || !shown->active()) return;
    const int active = static_cast<int>(shown->activeRecord());
    if (row == active) {
        // Clicking the current cell of a focused grid opens it.
        if (column == selectedColumn_ && wasFocused && !editorOpen_) {
            openEditor();
            return;
        }
        if (!writeEditor()) return;
        selectColumn(column);
        closeEditor();
        return;
    }
    if (row >= static_cast<int>(shown->recordCount())) return;
    // Rows below an untouched new row move up when it is dropped on the way.
    int delta = row - active;
    if (delta > 0 && untouchedNewRow()) --delta;
    if (moveBy(delta)) selectColumn(column);
}

void DBGrid::scrollAction(int action) {
    data::Table* shown = view();
    if (!shown || !shown->active()) return;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            moveBy(1);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            moveBy(-1);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            moveBy(visibleRows_);
            break;
        case QAbstractSlider::SliderPageStepSub:
            moveBy(-visibleRows_);
            break;
        case QAbstractSlider::SliderToMinimum:
            run([](data::Table& view) { view.First(); });
            break;
        case QAbstractSlider::SliderToMaximum:
            run([](data::Table& view) { view.Last(); });
            break;
        default:
            return;  // dragging: the move comes when the slider is released
    }
    // The slider shows where the view now stands, not where the step would have put it.
    if (const std::optional<engine::RowPlace> place = filePlace())
        scrollBar_->setSliderPosition(asPosition(place->rowsBefore));
}

bool DBGrid::handleKey(QKeyEvent* event, bool fromEditor) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    data::Table* shown = view();
    if (!shown || !shown->active()) return false;

    switch (key) {
        case Qt::Key_Up:
            priorRow();
            return true;
        case Qt::Key_Down:
            nextRow();
            return true;
        case Qt::Key_PageUp:
            moveBy(-visibleRows_);
            return true;
        case Qt::Key_PageDown:
            moveBy(visibleRows_);
            return true;
        case Qt::Key_Tab:
            tab(!(modifiers & Qt::ShiftModifier));
            return true;
        case Qt::Key_Backtab:
            tab(false);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (control) {
                if (run([key](data::Table& view) {
                        if (key == Qt::Key_Home)
                            view.First();
                        else
                            view.Last();
                    }))
                    closeEditor();
                return true;
            }
            if (fromEditor) return false;
            selectColumn(key == Qt::Key_Home ? 0 : rows_->columnCount() - 1);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool right = key == Qt::Key_Right;
            if (fromEditor) {
                // The caret moves inside the text until it stands at its edge.
                const QString text = editor_->text();
                const int start = editor_->hasSelectedText() ? editor_->selectionStart()
                                                             : editor_->cursorPosition();
                const int end = editor_->hasSelectedText() ? editor_->selectionEnd() : start;
                const bool whole = start == 0 && end == text.size();
                const bool atEdge = right ? end == text.size() && (start == end || whole)
                                          : start == 0 && (start == end || whole);
                if (!atEdge || !plain) return false;
                if (!writeEditor()) return true;
            }
            const int column = selectedColumn_ + (right ? 1 : -1);
            if (column >= 0 && column < rows_->columnCount()) {
                selectColumn(column);
                closeEditor();
            }
            return true;
        }
        case Qt::Key_Insert:
            if (!plain) return false;
            if (run([](data::Table& view) { view.Insert(); })) closeEditor();
            return true;
        case Qt::Key_Delete:
            if (!control) return false;
            if (run([](data::Table& view) {
                    if (Dialogs::current().confirm("Delete record?")) view.Delete();
                }))
                closeEditor();
            return true;
        case Qt::Key_Escape:
            if (fromEditor && editor_->modifiedText()) {
                editor_->typeKey(event);
                return true;
            }
            if (run([](data::Table& view) { view.Cancel(); })) closeEditor();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!fromEditor) {
                openEditor();
                return true;
            }
            // Enter in an open cell writes it (an edit box's own Enter writes nothing).
            if (writeEditor()) closeEditor();
            return true;
        case Qt::Key_F2:
            if (!fromEditor) openEditor();
            return true;
        default:
            break;
    }
    if (fromEditor) return false;
    // A character typed into the grid opens the current cell with it.
    const QString typed = event->text();
    const bool character =
        !typed.isEmpty() && (typed.front().isPrint() || key == Qt::Key_Backspace);
    if (!character || !plain) return false;
    openEditor();
    if (editorOpen_) editor_->typeKey(event);
    return true;
}

// --- The open cell -------------------------------------------------------------------------

void DBGrid::openEditor() {
    const data::Field* field = rows_->fieldAt(selectedColumn_);
    if (!field || !view() || !view()->active()) return;
    editor_->setFieldName(field->fieldName());
    editor_->setAlignment(alignsRight(*field) ? Qt::AlignRight : Qt::AlignLeft);
    editorOpen_ = true;
    placeEditor();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
    cells_->viewport()->update();
}

bool DBGrid::writeEditor() {
    if (!editorOpen_ || !editor_->modifiedText()) return true;
    if (!run([this](data::Table&) { editor_->updateData(); })) {
        editor_->setFocus(Qt::OtherFocusReason);
        editor_->selectAll();
        return false;
    }
    return true;
}

void DBGrid::closeEditor() {
    if (!editorOpen_) return;
    // The focus goes back to the cells first: the box writes what it holds as it loses it, and a
    // refused text keeps the box open with the focus.
    if (editor_->hasFocus()) cells_->setFocus(Qt::OtherFocusReason);
    if (editor_->hasFocus()) return;
    editorOpen_ = false;
    editor_->hide();
    cells_->viewport()->update();
}

void DBGrid::placeEditor() {
    if (!editorOpen_ || !editor_ || !view()) return;
    const QRect cell = cellRect(static_cast<int>(view()->activeRecord()), selectedColumn_);
    editor_->setGeometry(cell.adjusted(1, 1, -1, -1));
}

void DBGrid::selectColumn(int column) {
    if (column < 0 || column >= rows_->columnCount()) return;
    selectedColumn_ = column;
    const int row = view() ? static_cast<int>(view()->activeRecord()) : 0;
    cells_->scrollTo(rows_->index(std::min(row, rows_->rowCount() - 1), column));
    cells_->viewport()->update();
}

void DBGrid::focusLost() {
    // Leaving is the focus going to another control of this window: not to another window, and
    // not away from a screen being hidden, since hiding a screen changes nothing in its views.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == this || isAncestorOf(focus)) return;
    if (focus->window() != window() || !isVisible()) return;
    // 1. The open cell has written its text. 2. An untouched new row is dropped.
    if (untouchedNewRow()) run([](data::Table& view) { view.Cancel(); });
    editorOpen_ = false;
    editor_->hide();
    cells_->viewport()->update();
}

}  // namespace ui
