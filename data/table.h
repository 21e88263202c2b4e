#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/errors.h"
#include "engine/driver.h"

namespace data {

class Table;
class DataSource;

enum class FieldKind { String, Float, Currency };

// The kind's name as messages give it: "String", "Float", "Currency".
const char* fieldKindName(FieldKind kind);

// A field as a view declares it. A String field declared without a size has size 20.
struct FieldDecl {
    std::string name;  // exact field name in the file: "C.U.", "Endereço"
    FieldKind kind;
    int size = 0;  // String only
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

// A persistent field object of a view ("Table1CU"). Reads the view's current row, or the
// candidate row while the view's filter handler runs.
class Field {
public:
    Field(Table& table, FieldDecl decl);

    const std::string& fieldName() const { return decl_.name; }
    // The view's name and the field name with every non-ASCII-alphanumeric character removed.
    const std::string& componentName() const { return componentName_; }
    FieldKind kind() const { return decl_.kind; }
    int size() const { return decl_.size; }
    Table& table() const { return table_; }

    bool isNull() const;
    double AsFloat() const;           // 0 when empty
    std::string AsString() const;     // text: the text; number, money: general format; empty: ""
    std::string Text() const;         // edit text
    std::string DisplayText() const;  // display text
    // Display text of the field in row `record` of those a bound grid shows (Table::recordCount).
    std::string displayTextAt(std::size_t record) const;

    // Writes into the pending row; throw ViewError "Dataset not in edit or insert mode" in
    // browse state. Set the modified flag, and every bound control shows the field again.
    void setAsFloat(double value);
    void setAsString(const std::string& text);  // text fields: cut to size characters
    void clear();                               // makes the field empty
    // Writes text typed into a control: empty makes the field empty; number and money fields
    // read it with the decimal separator or throw ConversionError
    // "'%s' is not a valid floating point value for field '%s'".
    void setText(const std::string& text);

private:
    friend class Table;
    friend engine::RowFilter acceptContainingFolded(const Field& field, std::string text);
    const engine::Value& value() const;
    void store(engine::Value value);
    Table& table_;
    FieldDecl decl_;
    std::string componentName_;
    std::size_t column_ = 0;  // index into the file's columns, set when the view opens
};

// Something bound to a view through a data source: an edit box, a grid, a navigator.
class DataLink {
public:
    virtual ~DataLink();
    // Write into the field the text typed and not yet written (the view posts or settles).
    virtual void updateData() {}
    // A field was written (field set) or the view changed row, state or rows (field null):
    // show the view again. Typed text not yet written is dropped.
    virtual void dataChanged(const Field* field) { (void)field; }

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }

private:
    DataSource* source_ = nullptr;
};

// The pair of a view and the controls bound to it.
class DataSource {
public:
    explicit DataSource(Table* dataSet = nullptr);
    ~DataSource();
    Table* dataSet() const { return dataSet_; }
    void setDataSet(Table* dataSet);
    const std::vector<DataLink*>& links() const { return links_; }

private:
    friend class DataLink;
    friend class Table;
    Table* dataSet_ = nullptr;
    std::vector<DataLink*> links_;
};

// A view ("Table1"): a cursor over one table file with its own current row, state, modified flag,
// BOF/EOF and the rows it has read. Never reads the whole file to open, move or refresh.
class Table {
public:
    using FilterHandler = std::function<void(Table& dataSet, bool& accept)>;

    Table(std::string name, std::string fileName, std::vector<FieldDecl> fields);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& name() const { return name_; }
    const std::string& fileName() const { return fileName_; }
    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }
    // The declared field of that name; throws ViewError "Field '%s' not found".
    Field& fieldByName(const std::string& fieldName) const;

    // Opens the file, checks every declared field ("Field '%s' not found", "Type mismatch for
    // field '%s', expecting: %s actual: %s") and stands on the first row in browse state.
    void open(engine::Driver& driver);
    // Drops any pending row without storing it and releases the file.
    void close();
    bool active() const;
    // The driver the view was opened on; nullptr while it is closed.
    engine::Driver* driver() const;

    DataSetState state() const { return state_; }
    bool modified() const { return modified_; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool isEmpty() const;  // no current row (and not inserting)
    // Names the stored row the view stands on; empty on a view with no row and while inserting.
    // Equal bookmarks name the same row.
    std::optional<std::int64_t> bookmark() const;

    void Insert();
    void Append();
    // Reads the row again and enters edit state. When another screen or program removed the
    // row meanwhile: moves to the nearest row and throws EngineError(RowGone) saying who did.
    void Edit();
    // Stores the pending row. When another screen or program changed one of the fields this view
    // changed: writes nothing, reads the row again keeping this view's own changes over the
    // stored values (so that posting again stores them), stays in edit state and throws
    // EngineError(Conflict) naming those fields and who changed them. When the row was removed
    // meanwhile: drops the edit, moves to the nearest row and throws EngineError(RowGone).
    void Post();
    void Cancel();
    void First();
    void Next();
    void Prior();
    void Last();
    // Moves `distance` rows down (up when negative) as that many Next (Prior) calls would,
    // stopping where EOF (BOF) turns true, and reads the rows it passes beyond those the view
    // holds at once. Returns the rows moved.
    int MoveBy(int distance);
    void Refresh();
    void Delete();

    // Moves forward from the current row, inclusive, to the first row whose text field `field`
    // holds exactly `text`, where repeated Next calls with that test would stop; without such a
    // row, to the last row. Settles first; EOF stays false. Returns true when a row matched.
    bool locateForward(const Field& field, const std::string& text);

    bool Filtered() const { return filtered_; }
    void setFiltered(bool value);
    FilterHandler OnFilterRecord;
    // What OnFilterRecord accepts, declared for the store (acceptContainingFolded, ...): asked
    // afresh at each read while Filtered is on, so that the store lets through only those rows;
    // each is still offered to OnFilterRecord, which decides. Unset, every row is offered.
    std::function<engine::RowFilter()> filterPredicate;

    // The file the view lies over, for reading it as it stands now whatever the view shows (a
    // save reading a product's latest balance inside its unit of work). Throws ViewError while
    // the view is closed.
    engine::TableFile& file() const;
    // Makes the pending new row go, once posted, just before row `before` (its id, and its order
    // key as read, for a row removed meanwhile; after the last row when absent) wherever the view
    // began it: a save places its row from the file's order as it stands now. Throws ViewError
    // unless the view is inserting.
    void placePendingBefore(const std::optional<engine::Row>& before);

    // Keeps what `fields` hold in the pending row out of settling, for the save that prepared
    // them: a settle forgets them (it stores the row's other written fields, or drops the row when
    // none is left), while Post stores them. Lasts until the view leaves edit or insert state; an
    // empty list keeps nothing out.
    void holdFromSettling(const std::vector<const Field*>& fields);

    // How many rows the bound grid shows (1 without a grid): the view holds that many rows
    // around the current one and reads again when a move goes beyond them.
    void setBufferCount(std::size_t rows);
    std::size_t bufferCount() const;
    // The rows a bound grid shows now, top to bottom: the held rows around the current one, with
    // the pending new row at its place while inserting. At most bufferCount().
    std::size_t recordCount() const;
    // The current row's place among those rows.
    std::size_t activeRecord() const;

    // --- What a grid asks beyond the moves -----------------------------------------------------

    // True while the pending new row is to be stored after the last row: begun by Append, or on
    // a view with no row.
    bool insertingAtEnd() const;
    // Where the current row lies in the file, in proportion, for a scroll bar: rows before it
    // and rows in all, the pending new row counted at its place. Found by the file without the
    // view reading the rows (engine::TableFile::estimatePlaceOf): exact in a small file and
    // near either end, estimated in between. Rows that the filter refuses count too.
    engine::RowPlace filePlace() const;
    // Settles, then makes current the row at about `rowsBefore` rows before it in the file, as
    // filePlace counts (engine::TableFile::rowNearPlace: exactly that row wherever filePlace is
    // exact; the last row when the file holds fewer; the next row the filter accepts, else the
    // preceding one), reading only the rows around it. BOF and EOF are then false unless the
    // view has no row.
    void moveToFilePlace(std::size_t rowsBefore);

    // Reports an error raised inside a filter handler; the view goes on reading. The window layer
    // sets it to show its error box; unset, the message goes to standard error.
    static std::function<void(const std::exception&)> filterErrorHandler;

private:
    // The cursor's rows, pending row and file live in Impl (table.cpp).
    friend class Field;
    friend class DataSource;
    friend class UnitOfWork;
    // Records what the view holds, for giving it back when a unit of work is rolled back.
    void markForUnit();
    // Gives the view back what it held at the mark (after a conflict, with the row read again).
    void restoreUnitMark() noexcept;
    void forgetUnitMark() noexcept;
    // As restoreUnitMark, after a commit that ended in doubt: what the view holds now, the save's
    // rows as the commit would have left them, is kept beside under the save's identity until
    // the view's pending row ends or another begins.
    void restoreUnitMarkInDoubt(const std::string& identity) noexcept;
    // The identity of the save in doubt whose pending row the view still holds; empty if none.
    std::optional<std::string> saveInDoubt() const;
    // Shows the rows of the save in doubt as stored, read afresh, as its commit would have left
    // the view, and forgets the doubt.
    void showSaveInDoubtStored() noexcept;
    void forgetSaveInDoubt() noexcept;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string name_;
    std::string fileName_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<DataSource*> sources_;
    DataSetState state_ = DataSetState::Inactive;
    bool modified_ = false;
    bool bof_ = true;
    bool eof_ = true;
    bool filtered_ = false;
};

// The predicates a filter declares for the store (Table::filterPredicate): every row, no row,
// or the rows whose text field `field` contains `text` with only the letters a to z of both made
// capitals, compared on the stored bytes (an empty text is contained nowhere).
engine::RowFilter acceptEverything();
engine::RowFilter acceptNothing();
engine::RowFilter acceptContainingFolded(const Field& field, std::string text);

// The number a stored value reads as, as AsFloat reads it: 0 when empty; a text is converted
// or throws ConversionError.
double numberOf(const engine::Value& value);

// The display text of a stored value of a field of that kind, as a control shows it.
std::string displayTextOf(const engine::Value& value, FieldKind kind);

// Checks a view's declared fields against a file's columns: one view error ("Field '%s' not
// found", "Type mismatch for field '%s', expecting: %s actual: %s") per faulty field, in order.
std::vector<ViewError> checkDeclaredFields(const std::string& viewName,
                                           const std::vector<FieldDecl>& fields,
                                           const std::vector<engine::ColumnSpec>& columns);

}  // namespace data
