#include "data/table.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <map>
#include <set>

#include "data/numbers.h"
#include "data/regional.h"
#include "data/schema.h"
#include "data/text.h"

namespace data {

namespace {

// A filtered view looks for its next accepted row this many rows at a time; it keeps only the
// rows it shows.
constexpr std::size_t filterScanRows = 32;

// A String field declared without a size holds this many characters.
constexpr int defaultStringSize = 20;

const engine::Value emptyValue{};

const char* notEditing = "Dataset not in edit or insert mode";

std::string asciiAlphanumeric(const std::string& text) {
    std::string kept;
    for (char character : text) {
        bool letter =
            (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
        bool digit = character >= '0' && character <= '9';
        if (letter || digit) kept += character;
    }
    return kept;
}

std::string lowerAscii(std::string text) {
    for (char& character : text)
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character + 32);
    return text;
}

const char* columnKindName(engine::ColumnKind kind) {
    switch (kind) {
        case engine::ColumnKind::Text:
            return "String";
        case engine::ColumnKind::Number:
            return "Float";
        case engine::ColumnKind::Money:
            return "Currency";
        case engine::ColumnKind::Integer:
            return "Integer";
        case engine::ColumnKind::Date:
            return "Date";
        case engine::ColumnKind::Boolean:
            return "Boolean";
        case engine::ColumnKind::Blob:
            return "Blob";
        case engine::ColumnKind::Numeric:
            return "Numeric";
        case engine::ColumnKind::Untyped:
            return "Unknown";
    }
    return "Unknown";
}

bool kindsMatch(FieldKind field, engine::ColumnKind column) {
    if (field == FieldKind::String) return column == engine::ColumnKind::Text;
    return column == engine::ColumnKind::Number || column == engine::ColumnKind::Money;
}

// What the views of this program last stored into each row of one file, and which rows they
// removed: a refused post tells by it another screen of this program from another program.
struct RowLedger {
    std::map<std::int64_t, std::vector<engine::Value>> stored;
    std::set<std::int64_t> removed;
};

// The ledger shared by every view over one file of one driver.
std::shared_ptr<RowLedger> ledgerFor(const engine::Driver& driver, const std::string& fileName) {
    static std::map<std::pair<const engine::Driver*, std::string>, std::weak_ptr<RowLedger>>
        ledgers;
    std::erase_if(ledgers, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<RowLedger>& slot = ledgers[{&driver, lowerAscii(fileName)}];
    std::shared_ptr<RowLedger> ledger = slot.lock();
    if (!ledger) {
        ledger = std::make_shared<RowLedger>();
        slot = ledger;
    }
    return ledger;
}

std::string whoDid(bool thisProgram) {
    return thisProgram ? "outra tela deste programa" : "outro usuário";
}

}  // namespace

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::String:
            return "String";
        case FieldKind::Float:
            return "Float";
        case FieldKind::Currency:
            return "Currency";
    }
    return "Unknown";
}

std::vector<ViewError> checkDeclaredFields(const std::string& viewName,
                                           const std::vector<FieldDecl>& fields,
                                           const std::vector<engine::ColumnSpec>& columns) {
    std::vector<ViewError> problems;
    for (const FieldDecl& field : fields) {
        auto column = std::find_if(
            columns.begin(), columns.end(),
            [&](const engine::ColumnSpec& candidate) { return candidate.name == field.name; });
        if (column == columns.end()) {
            problems.emplace_back(viewName, "Field '" + field.name + "' not found");
        } else if (!kindsMatch(field.kind, column->kind)) {
            problems.emplace_back(viewName, "Type mismatch for field '" + field.name +
                                                "', expecting: " + fieldKindName(field.kind) +
                                                " actual: " + columnKindName(column->kind));
        }
    }
    return problems;
}

// ---------------------------------------------------------------------------------------------
// The view's cursor: the rows it holds, its pending row and its reads from the file.

struct Table::Impl {
    explicit Impl(Table& owner) : table(owner) {}

    Table& table;
    engine::Driver* driver = nullptr;
    std::unique_ptr<engine::TableFile> file;
    std::shared_ptr<RowLedger> ledger;
    std::size_t columnCount = 0;

    // The rows the view holds: the window its grid shows (one row without a grid), accepted rows
    // in file order, at most `capacity`; `current` indexes the current row among them.
    std::deque<engine::Row> held;
    std::size_t current = 0;
    std::size_t capacity = 1;

    // The pending row in edit or insert state, the values it was read with (edit), which columns
    // were written and which of them settling leaves out.
    std::vector<engine::Value> pending;
    std::vector<engine::Value> original;
    std::vector<bool> written;
    std::vector<bool> heldFromSettling;
    // The row a new row goes before: its id, and its key as read in case it is removed meanwhile.
    std::optional<std::int64_t> insertBeforeId;
    std::optional<std::string> insertBeforeKey;
    bool appending = false;

    // The row offered to the filter handler while it runs; fields read it instead of the current.
    const std::vector<engine::Value>* candidate = nullptr;

    // Counts the times the view changed row, state or rows, so that a unit of work rolled back
    // tells a view it changed from one whose pending fields alone changed.
    std::size_t rowChanges = 0;

    // What the view held when a unit of work began, and what happened to its row during the unit.
    struct UnitMark {
        DataSetState state;
        bool modified, bof, eof;
        std::deque<engine::Row> held;
        std::size_t current;
        std::vector<engine::Value> pending, original;
        std::vector<bool> written, heldFromSettling;
        std::optional<std::int64_t> insertBeforeId;
        std::optional<std::string> insertBeforeKey;
        bool appending;
        std::size_t rowChanges;
        bool rereadAfterConflict = false;  // the unit's post met another's change of the row
        bool rowRemoved = false;           // the unit's post or edit met the row removed
    };
    std::optional<UnitMark> unitMark;

    // A save whose commit a lost connection left in doubt, while the view holds the pending row
    // that the unit gave back: the save's identity and what the view held when it committed.
    struct SaveInDoubt {
        std::string identity;
        UnitMark committed;
    };
    std::optional<SaveInDoubt> saveInDoubt;

    // What the view holds now, as a unit's mark records it.
    UnitMark snapshot() const {
        return UnitMark{table.state_,   table.modified_, table.bof_, table.eof_, held,
                        current,        pending,         original,   written,    heldFromSettling,
                        insertBeforeId, insertBeforeKey, appending,  rowChanges};
    }

    // Makes the view hold what `mark` recorded.
    void apply(UnitMark&& mark) {
        table.state_ = mark.state;
        table.modified_ = mark.modified;
        table.bof_ = mark.bof;
        table.eof_ = mark.eof;
        held = std::move(mark.held);
        current = mark.current;
        pending = std::move(mark.pending);
        original = std::move(mark.original);
        written = std::move(mark.written);
        heldFromSettling = std::move(mark.heldFromSettling);
        insertBeforeId = mark.insertBeforeId;
        insertBeforeKey = std::move(mark.insertBeforeKey);
        appending = mark.appending;
    }

    bool editing() const {
        return table.state_ == DataSetState::Edit || table.state_ == DataSetState::Insert;
    }

    void requireActive() const {
        if (table.state_ == DataSetState::Inactive) {
            throw ViewError(table.name_, "Cannot perform this operation on a closed dataset");
        }
    }

    // Tells every bound control that a field (or, when null, the whole row) changed.
    void notify(const Field* field) {
        if (!field) ++rowChanges;
        std::vector<DataSource*> sources = table.sources_;
        for (DataSource* source : sources) {
            std::vector<DataLink*> links = source->links_;
            for (DataLink* link : links) link->dataChanged(field);
        }
    }

    const Field* fieldOfColumn(std::size_t column) const {
        for (const std::unique_ptr<Field>& field : table.fields_)
            if (field->column_ == column) return field.get();
        return nullptr;
    }

    // Asks every bound control to write the text typed into it and not yet written.
    void askLinksToWrite() {
        std::vector<DataSource*> sources = table.sources_;
        for (DataSource* source : sources) {
            std::vector<DataLink*> links = source->links_;
            for (DataLink* link : links) link->updateData();
        }
    }

    // Posts the pending row when a field was written, drops it otherwise; nothing in browse state.
    // Fields held for a save are forgotten first, so that settling never stores them.
    void settle() {
        if (!editing()) return;
        askLinksToWrite();
        forgetHeldFields();
        if (table.modified_) {
            table.Post();
        } else {
            table.Cancel();
        }
    }

    // Settles as settle() does for an operation that reads its rows afresh at once: the rows
    // around the settled row are not read first. Returns the row to stand on: the stored row
    // after a post, the row current before a new row was dropped, else the current row.
    std::optional<engine::Row> settleForRead() {
        if (!editing()) return currentRow();
        askLinksToWrite();
        forgetHeldFields();
        if (table.modified_) {
            engine::Row stored = storePending();
            endPending();
            return stored;
        }
        std::optional<engine::Row> target = currentRow();
        endPending();
        return target;
    }

    void forgetHeldFields() {
        bool anyWritten = false;
        for (std::size_t column = 0; column < columnCount; ++column) {
            if (heldFromSettling[column] && written[column]) {
                pending[column] =
                    table.state_ == DataSetState::Edit ? original[column] : engine::Value{};
                written[column] = false;
                if (const Field* field = fieldOfColumn(column)) notify(field);
            }
            anyWritten = anyWritten || written[column];
        }
        table.modified_ = anyWritten;
    }

    // Begins a new row before `before` (a held row), or at the end when absent.
    void beginNewRow(const engine::Row* before, bool atEnd) {
        saveInDoubt.reset();
        pending.assign(columnCount, engine::Value{});
        original.clear();
        written.assign(columnCount, false);
        heldFromSettling.assign(columnCount, false);
        insertBeforeId = before ? std::optional(before->id) : std::nullopt;
        insertBeforeKey = before ? std::optional(before->orderKey) : std::nullopt;
        appending = atEnd;
        table.state_ = DataSetState::Insert;
        table.modified_ = false;
        notify(nullptr);
    }

    void endPending() {
        saveInDoubt.reset();
        pending.clear();
        original.clear();
        written.clear();
        heldFromSettling.clear();
        insertBeforeId.reset();
        insertBeforeKey.reset();
        appending = false;
        table.state_ = DataSetState::Browse;
        table.modified_ = false;
    }

    // Offers a row read from the file to the filter handler; true when it is to be shown.
    bool accepts(const engine::Row& row) {
        if (!table.filtered_ || !table.OnFilterRecord) return true;
        bool accept = true;
        candidate = &row.values;
        struct Restore {
            const std::vector<engine::Value>*& slot;
            ~Restore() { slot = nullptr; }
        } restore{candidate};
        // A failing handler must not stop the view: the row goes as the flag stood.
        try {
            table.OnFilterRecord(table, accept);
        } catch (const std::exception& error) {
            reportFilterError(error);
        } catch (...) {
            reportFilterError(std::runtime_error("Unknown error in the filter of " + table.name_));
        }
        return accept;
    }

    static void reportFilterError(const std::exception& error) {
        if (Table::filterErrorHandler) {
            Table::filterErrorHandler(error);
        } else {
            std::cerr << error.what() << '\n';
        }
    }

    // Up to `wanted` accepted rows after `afterKey` in order.
    std::vector<engine::Row> readForward(const std::optional<std::string>& afterKey,
                                         std::size_t wanted) {
        return readAccepted(afterKey, wanted, true);
    }

    // As readForward, towards the beginning; the nearest row comes first.
    std::vector<engine::Row> readBackward(const std::optional<std::string>& beforeKey,
                                          std::size_t wanted) {
        return readAccepted(beforeKey, wanted, false);
    }

    // As readForward and readBackward from held row `row` as the file orders it now: another
    // view or program may have given it a new key since it was read, without moving it.
    std::vector<engine::Row> readAfter(engine::Row& row, std::size_t wanted) {
        return readAccepted(std::nullopt, wanted, true, &row);
    }
    std::vector<engine::Row> readBefore(engine::Row& row, std::size_t wanted) {
        return readAccepted(std::nullopt, wanted, false, &row);
    }

    // What the store is to let through for this read: the filter's declared predicate, asked
    // afresh, or every row when it declares none (or fails to say).
    std::optional<engine::RowFilter> storeFilter() {
        if (!table.filterPredicate) return std::nullopt;
        try {
            return table.filterPredicate();
        } catch (const std::exception& error) {
            reportFilterError(error);
            return std::nullopt;
        }
    }

    // Reads in one direction from `boundary` (or from `held`, a held row, where it stands now)
    // until `wanted` rows passed the filter or the file ends; rows past the last one wanted are
    // not offered to the filter and not kept. While filtered, the store lets through only the
    // rows the filter's predicate accepts, and those are offered to the filter handler, which
    // decides.
    std::vector<engine::Row> readAccepted(const std::optional<std::string>& boundary,
                                          std::size_t wanted, bool forward,
                                          engine::Row* held = nullptr) {
        std::vector<engine::Row> accepted;
        if (wanted == 0) return accepted;
        const bool filtering = table.filtered_ && table.OnFilterRecord;
        const std::optional<engine::RowFilter> predicate = filtering ? storeFilter() : std::nullopt;
        // A plain read finds the held row's key itself; a filtered one is given it.
        std::optional<std::string> key = held && predicate ? keyNow(*held) : boundary;
        bool fromHeld = held && !predicate;
        for (;;) {
            const std::size_t batch =
                filtering && !predicate ? std::max(wanted, filterScanRows) : wanted;
            std::vector<engine::Row> rows;
            if (predicate)
                rows = forward ? file->readForwardFiltered(key, batch, *predicate)
                               : file->readBackwardFiltered(key, batch, *predicate);
            else if (fromHeld)
                rows = forward ? file->readAfterRow(held->id, held->orderKey, batch)
                               : file->readBeforeRow(held->id, held->orderKey, batch);
            else
                rows = forward ? file->readForward(key, batch) : file->readBackward(key, batch);
            fromHeld = false;
            for (engine::Row& row : rows) {
                if (accepts(row)) accepted.push_back(std::move(row));
                if (accepted.size() == wanted) return accepted;
            }
            if (rows.size() < batch) return accepted;
            key = rows.back().orderKey;
        }
    }

    // Reads the rows around `target` again: it stays current when it still exists and is
    // accepted, else the following accepted row, else the preceding one, else the view is empty.
    // The current row keeps its place in the window where the rows allow.
    void resync(const std::optional<engine::Row>& target) {
        const std::size_t screenRow = held.empty() ? 0 : current;
        held.clear();
        current = 0;
        std::optional<engine::Row> row;
        std::vector<engine::Row> after;
        if (target) {
            std::optional<engine::Row> fresh = file->readRow(target->id);
            if (fresh && accepts(*fresh)) {
                row = std::move(fresh);
            } else {
                // Where the row stands now, or stood when it was removed.
                const std::string key = fresh ? fresh->orderKey : target->orderKey;
                after = readForward(key, 1);
                if (after.empty()) {
                    std::vector<engine::Row> before = readBackward(key, 1);
                    if (!before.empty()) row = std::move(before.front());
                }
            }
        } else {
            after = readForward(std::nullopt, 1);
        }
        if (!row && !after.empty()) {
            row = std::move(after.front());
            after.clear();
        }
        if (!row) {
            table.bof_ = true;
            table.eof_ = true;
            return;
        }
        std::vector<engine::Row> before =
            readBackward(row->orderKey, std::min(screenRow, capacity - 1));
        std::vector<engine::Row> later = readForward(row->orderKey, capacity - 1 - before.size());
        if (before.size() + 1 + later.size() < capacity) {
            const std::string& key = before.empty() ? row->orderKey : before.back().orderKey;
            for (engine::Row& earlier :
                 readBackward(key, capacity - 1 - before.size() - later.size()))
                before.push_back(std::move(earlier));
        }
        for (engine::Row& earlier : before) held.push_front(std::move(earlier));
        current = held.size();
        held.push_back(std::move(*row));
        for (engine::Row& next : later) held.push_back(std::move(next));
        table.bof_ = false;
        table.eof_ = false;
    }

    // Writes the pending row to the file: the changed fields of an edited row, or the new row.
    // Returns the row as stored; the view is still editing. A refusal throws as Post says.
    engine::Row storePending() {
        engine::Row stored;
        if (table.state_ == DataSetState::Edit) {
            std::vector<engine::FieldChange> changes;
            for (std::size_t column = 0; column < columnCount; ++column) {
                if (written[column]) changes.push_back({column, original[column], pending[column]});
            }
            const std::int64_t id = held[current].id;
            if (changes.empty()) {
                std::optional<engine::Row> row = file->readRow(id);
                if (!row) throw dropAfterRemoval(id);
                return std::move(*row);
            }
            try {
                stored = file->update(id, changes);
            } catch (const engine::EngineError& error) {
                if (error.kind() == engine::ErrorKind::Conflict) throw rereadAfterConflict(id);
                if (error.kind() == engine::ErrorKind::RowGone) throw dropAfterRemoval(id);
                throw;
            }
        } else {
            // The row it goes before is found by id: another insert may have given it a new key.
            stored = insertBeforeId ? file->insertBefore(*insertBeforeId, *insertBeforeKey, pending)
                                    : file->insert(insertBeforeKey, pending);
        }
        recordStored(stored);
        return stored;
    }

    std::optional<engine::Row> currentRow() const {
        if (held.empty()) return std::nullopt;
        return held[current];
    }

    // The order key that held row `row` has in the file now, kept in the row: another view or
    // program may have given it a new key since it was read, without moving it.
    const std::string& keyNow(engine::Row& row) {
        row.orderKey = file->currentKey(row.id, row.orderKey);
        return row.orderKey;
    }

    // The values of the rows a bound grid shows, top to bottom, and the current one's place.
    std::vector<const std::vector<engine::Value>*> shownRows(std::size_t& active) const {
        std::vector<const std::vector<engine::Value>*> rows;
        active = 0;
        if (table.state_ == DataSetState::Inactive) return rows;
        for (const engine::Row& row : held) rows.push_back(&row.values);
        if (!held.empty()) active = current;
        if (table.state_ == DataSetState::Edit && !rows.empty()) rows[active] = &pending;
        if (table.state_ == DataSetState::Insert) {
            if (appending) {
                rows.push_back(&pending);
                while (rows.size() > capacity) rows.erase(rows.begin());
                active = rows.size() - 1;
            } else {
                rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(active), &pending);
                if (rows.size() > capacity) rows.pop_back();
            }
        }
        return rows;
    }

    // The refusal of a post whose row another view or program changed: the row is read again,
    // the fields this view did not change take the stored values and its own changes stay, so
    // that posting again stores them.
    engine::EngineError rereadAfterConflict(std::int64_t id) {
        std::optional<engine::Row> fresh = file->readRow(id);
        if (!fresh) return dropAfterRemoval(id);
        std::string changed;
        std::size_t changedCount = 0;
        bool thisProgram = true;
        const auto ours = ledger->stored.find(id);
        for (std::size_t column = 0; column < columnCount; ++column) {
            if (!written[column]) {
                pending[column] = fresh->values[column];
            } else if (fresh->values[column] != original[column]) {
                changed += (changedCount++ ? ", \"" : "\"") + columnName(column) + "\"";
                thisProgram = thisProgram && ours != ledger->stored.end() &&
                              ours->second[column] == fresh->values[column];
            }
        }
        original = fresh->values;
        held[current] = std::move(*fresh);
        if (unitMark) unitMark->rereadAfterConflict = true;
        notify(nullptr);
        std::string message = "Registro alterado por " + whoDid(thisProgram && changedCount > 0) +
                              " em " + table.fileName_;
        if (changedCount > 0) message += (changedCount > 1 ? ": campos " : ": campo ") + changed;
        message += ". O registro foi lido de novo com as suas alterações; gravar outra vez grava ";
        message += changedCount > 1 ? "os seus valores" : "o seu valor";
        return engine::EngineError(engine::ErrorKind::Conflict, message);
    }

    // The refusal of a post or an edit whose row was removed meanwhile: the edit is dropped and
    // the view moves to the nearest row; nothing is stored again in the row's place.
    engine::EngineError dropAfterRemoval(std::int64_t id) {
        const bool editingRow = table.state_ == DataSetState::Edit;
        const bool thisProgram = ledger->removed.count(id) > 0;
        std::optional<engine::Row> gone = currentRow();
        endPending();
        if (unitMark) unitMark->rowRemoved = true;
        resync(gone);
        notify(nullptr);
        std::string message =
            "Registro removido por " + whoDid(thisProgram) + " em " + table.fileName_;
        if (editingRow) message += "; a alteração não foi gravada";
        return engine::EngineError(engine::ErrorKind::RowGone, message);
    }

    std::string columnName(std::size_t column) const {
        const std::vector<engine::ColumnSpec>& columns = file->columns();
        return column < columns.size() ? columns[column].name : std::string();
    }

    void recordStored(const engine::Row& row) { ledger->stored[row.id] = row.values; }
};

std::function<void(const std::exception&)> Table::filterErrorHandler;

// ---------------------------------------------------------------------------------------------
// Field

Field::Field(Table& table, FieldDecl decl) : table_(table), decl_(std::move(decl)) {
    if (decl_.kind == FieldKind::String && decl_.size <= 0) decl_.size = defaultStringSize;
    componentName_ = table.name() + asciiAlphanumeric(decl_.name);
}

const engine::Value& Field::value() const {
    const Table::Impl& impl = *table_.impl_;
    if (table_.state_ == DataSetState::Inactive) return emptyValue;
    if (impl.candidate) return (*impl.candidate)[column_];
    if (impl.editing()) return impl.pending[column_];
    if (!impl.held.empty()) return impl.held[impl.current].values[column_];
    return emptyValue;
}

void Field::store(engine::Value value) {
    Table::Impl& impl = *table_.impl_;
    if (!impl.editing()) throw ViewError(table_.name(), notEditing);
    impl.pending[column_] = std::move(value);
    impl.written[column_] = true;
    table_.modified_ = true;
    impl.notify(this);
}

engine::RowFilter acceptEverything() {
    return {engine::RowFilter::Kind::Everything, 0, {}};
}

engine::RowFilter acceptNothing() {
    return {engine::RowFilter::Kind::Nothing, 0, {}};
}

engine::RowFilter acceptContainingFolded(const Field& field, std::string text) {
    return {engine::RowFilter::Kind::ContainsFolded, field.column_, std::move(text)};
}

double numberOf(const engine::Value& value) {
    if (const double* number = std::get_if<double>(&value)) return *number;
    if (const std::string* text = std::get_if<std::string>(&value))
        return toDouble(textToFloat(*text));
    return 0;
}

std::string displayTextOf(const engine::Value& value, FieldKind kind) {
    if (engine::isEmpty(value)) return "";
    if (const std::string* text = std::get_if<std::string>(&value)) return *text;
    double number = std::get<double>(value);
    return kind == FieldKind::Currency ? formatCurrency(number) : formatGeneral(number);
}

namespace {

std::string editTextOf(const engine::Value& value, FieldKind kind) {
    if (kind == FieldKind::Currency) {
        if (const double* number = std::get_if<double>(&value)) return formatFixedCurrency(*number);
    }
    return displayTextOf(value, kind);
}

}  // namespace

bool Field::isNull() const {
    return engine::isEmpty(value());
}

double Field::AsFloat() const {
    return numberOf(value());
}

std::string Field::AsString() const {
    const engine::Value& stored = value();
    if (const std::string* text = std::get_if<std::string>(&stored)) return *text;
    if (const double* number = std::get_if<double>(&stored)) return formatGeneral(*number);
    return "";
}

std::string Field::Text() const {
    return editTextOf(value(), decl_.kind);
}

std::string Field::DisplayText() const {
    return displayTextOf(value(), decl_.kind);
}

std::string Field::displayTextAt(std::size_t record) const {
    std::size_t active = 0;
    std::vector<const std::vector<engine::Value>*> rows = table_.impl_->shownRows(active);
    if (record >= rows.size()) return "";
    return displayTextOf((*rows[record])[column_], decl_.kind);
}

void Field::setAsFloat(double value) {
    if (decl_.kind == FieldKind::String) {
        setAsString(formatGeneral(value));
        return;
    }
    store(value);
}

void Field::setAsString(const std::string& text) {
    if (decl_.kind != FieldKind::String) {
        setText(text);
        return;
    }
    // An empty text is an empty field, as a new row's fields are.
    if (text.empty()) {
        store(engine::Value{});
        return;
    }
    store(utf8Prefix(text, static_cast<std::size_t>(decl_.size)));
}

void Field::clear() {
    store(engine::Value{});
}

void Field::setText(const std::string& text) {
    if (decl_.kind == FieldKind::String) {
        setAsString(text);
        return;
    }
    if (text.empty()) {
        clear();
        return;
    }
    std::optional<Extended> number = parseDecimal(text, regionalSettings().decimalSeparator);
    if (!number) {
        throw ConversionError("'" + text + "' is not a valid floating point value for field '" +
                              decl_.name + "'");
    }
    store(toDouble(*number));
}

// ---------------------------------------------------------------------------------------------
// Data links and sources

DataLink::~DataLink() {
    setDataSource(nullptr);
}

void DataLink::setDataSource(DataSource* source) {
    if (source_ == source) return;
    if (source_) std::erase(source_->links_, this);
    source_ = source;
    if (source_) source_->links_.push_back(this);
}

DataSource::DataSource(Table* dataSet) {
    setDataSet(dataSet);
}

DataSource::~DataSource() {
    for (DataLink* link : std::vector<DataLink*>(links_)) link->setDataSource(nullptr);
    setDataSet(nullptr);
}

void DataSource::setDataSet(Table* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_) std::erase(dataSet_->sources_, this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->sources_.push_back(this);
    for (DataLink* link : std::vector<DataLink*>(links_)) link->dataChanged(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Table

Table::Table(std::string name, std::string fileName, std::vector<FieldDecl> fields)
    : impl_(std::make_unique<Impl>(*this)), name_(std::move(name)), fileName_(std::move(fileName)) {
    for (FieldDecl& decl : fields)
        fields_.push_back(std::make_unique<Field>(*this, std::move(decl)));
}

Table::~Table() {
    for (DataSource* source : sources_) source->dataSet_ = nullptr;
}

Field& Table::fieldByName(const std::string& fieldName) const {
    for (const std::unique_ptr<Field>& field : fields_) {
        if (field->fieldName() == fieldName) return *field;
    }
    throw ViewError(name_, "Field '" + fieldName + "' not found");
}

void Table::open(engine::Driver& driver) {
    if (active()) return;
    const engine::TableSchema* schema = nullptr;
    for (const engine::TableSchema& candidate : tableSchemas())
        if (sameFileName(candidate.fileName, fileName_)) schema = &candidate;
    // The file is judged against what the program keeps in it before anything reads it.
    if (schema) driver.declareSchema(*schema);
    std::unique_ptr<engine::TableFile> file = driver.open(fileName_);
    const std::vector<engine::ColumnSpec>& columns = file->columns();
    std::vector<FieldDecl> decls;
    for (const std::unique_ptr<Field>& field : fields_) decls.push_back(field->decl_);
    std::vector<ViewError> problems = checkDeclaredFields(name_, decls, columns);
    if (!problems.empty()) throw problems.front();
    for (const std::unique_ptr<Field>& field : fields_) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (columns[column].name == field->fieldName()) field->column_ = column;
        }
    }
    // The program's own files keep what answers their lookups (made once, when missing).
    if (schema) driver.keepLookups(fileName_, schema->lookups);
    impl_->columnCount = columns.size();
    impl_->file = std::move(file);
    impl_->driver = &driver;
    impl_->ledger = ledgerFor(driver, fileName_);
    state_ = DataSetState::Browse;
    modified_ = false;
    try {
        First();
    } catch (...) {
        close();
        throw;
    }
}

void Table::close() {
    impl_->endPending();
    impl_->unitMark.reset();
    impl_->file.reset();
    impl_->driver = nullptr;
    impl_->ledger.reset();
    impl_->held.clear();
    impl_->current = 0;
    state_ = DataSetState::Inactive;
    bof_ = true;
    eof_ = true;
    impl_->notify(nullptr);
}

bool Table::active() const {
    return state_ != DataSetState::Inactive;
}

engine::Driver* Table::driver() const {
    return impl_->driver;
}

bool Table::isEmpty() const {
    return state_ != DataSetState::Insert && impl_->held.empty();
}

std::optional<std::int64_t> Table::bookmark() const {
    if (state_ == DataSetState::Inactive || state_ == DataSetState::Insert || impl_->held.empty())
        return std::nullopt;
    return impl_->held[impl_->current].id;
}

void Table::Insert() {
    impl_->requireActive();
    impl_->settle();
    impl_->beginNewRow(impl_->held.empty() ? nullptr : &impl_->held[impl_->current], false);
}

void Table::Append() {
    impl_->requireActive();
    impl_->settle();
    // The grid shows the last rows with the new row below them.
    std::vector<engine::Row> last =
        impl_->readBackward(std::nullopt, std::max<std::size_t>(impl_->capacity - 1, 1));
    impl_->held.clear();
    for (engine::Row& row : last) impl_->held.push_front(std::move(row));
    impl_->current = impl_->held.empty() ? 0 : impl_->held.size() - 1;
    bof_ = false;
    eof_ = true;
    impl_->beginNewRow(nullptr, true);
}

void Table::Edit() {
    if (impl_->editing()) return;
    impl_->requireActive();
    if (impl_->held.empty()) {
        Insert();
        return;
    }
    engine::Row& row = impl_->held[impl_->current];
    std::optional<engine::Row> fresh = impl_->file->readRow(row.id);
    if (!fresh) throw impl_->dropAfterRemoval(row.id);
    row = *fresh;
    impl_->saveInDoubt.reset();
    impl_->pending = fresh->values;
    impl_->original = fresh->values;
    impl_->written.assign(impl_->columnCount, false);
    impl_->heldFromSettling.assign(impl_->columnCount, false);
    state_ = DataSetState::Edit;
    modified_ = false;
    impl_->notify(nullptr);
}

void Table::Post() {
    impl_->askLinksToWrite();
    if (!impl_->editing()) throw ViewError(name_, notEditing);
    engine::Row stored = impl_->storePending();
    impl_->endPending();
    impl_->resync(stored);
    impl_->notify(nullptr);
}

void Table::Cancel() {
    if (!impl_->editing()) return;
    std::optional<engine::Row> target = impl_->currentRow();
    impl_->endPending();
    impl_->resync(target);
    impl_->notify(nullptr);
}

void Table::First() {
    impl_->requireActive();
    impl_->settleForRead();
    std::vector<engine::Row> rows = impl_->readForward(std::nullopt, impl_->capacity);
    impl_->held.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    impl_->current = 0;
    bof_ = true;
    eof_ = impl_->held.empty();
    impl_->notify(nullptr);
}

void Table::Next() {
    impl_->requireActive();
    impl_->settle();
    if (eof_) return;
    bof_ = false;
    if (impl_->current + 1 < impl_->held.size()) {
        ++impl_->current;
    } else if (impl_->held.empty()) {
        eof_ = true;
    } else {
        std::vector<engine::Row> more = impl_->readAfter(impl_->held.back(), 1);
        if (more.empty()) {
            eof_ = true;
        } else {
            impl_->held.push_back(std::move(more.front()));
            ++impl_->current;
            if (impl_->held.size() > impl_->capacity) {
                impl_->held.pop_front();
                --impl_->current;
            }
        }
    }
    impl_->notify(nullptr);
}

void Table::Prior() {
    impl_->requireActive();
    impl_->settle();
    if (bof_) return;
    eof_ = false;
    if (impl_->current > 0) {
        --impl_->current;
    } else if (impl_->held.empty()) {
        bof_ = true;
    } else {
        std::vector<engine::Row> more = impl_->readBefore(impl_->held.front(), 1);
        if (more.empty()) {
            bof_ = true;
        } else {
            impl_->held.push_front(std::move(more.front()));
            if (impl_->held.size() > impl_->capacity) impl_->held.pop_back();
        }
    }
    impl_->notify(nullptr);
}

int Table::MoveBy(int distance) {
    impl_->requireActive();
    impl_->settle();
    Impl& impl = *impl_;
    const bool down = distance > 0;
    if (distance == 0 || (down ? eof_ : bof_)) return 0;
    (down ? bof_ : eof_) = false;
    if (impl.held.empty()) {
        (down ? eof_ : bof_) = true;
        impl.notify(nullptr);
        return 0;
    }
    // 1. Among the rows held; 2. the rest read at once past the last (first) of them, keeping
    // as many as the view holds.
    const auto steps = static_cast<std::size_t>(std::abs(distance));
    const std::size_t held = down ? impl.held.size() - 1 - impl.current : impl.current;
    const std::size_t within = std::min(steps, held);
    impl.current = down ? impl.current + within : impl.current - within;
    std::size_t moved = within;
    if (steps > within) {
        std::vector<engine::Row> more = down ? impl.readAfter(impl.held.back(), steps - within)
                                             : impl.readBefore(impl.held.front(), steps - within);
        for (engine::Row& row : more) {
            if (down) {
                impl.held.push_back(std::move(row));
                impl.current = impl.held.size() - 1;
                if (impl.held.size() > impl.capacity) {
                    impl.held.pop_front();
                    --impl.current;
                }
            } else {
                impl.held.push_front(std::move(row));
                if (impl.held.size() > impl.capacity) impl.held.pop_back();
            }
        }
        moved += more.size();
        if (more.size() < steps - within) (down ? eof_ : bof_) = true;
    }
    impl.notify(nullptr);
    return static_cast<int>(moved);
}

void Table::Last() {
    impl_->requireActive();
    impl_->settleForRead();
    std::vector<engine::Row> rows = impl_->readBackward(std::nullopt, impl_->capacity);
    impl_->held.clear();
    for (engine::Row& row : rows) impl_->held.push_front(std::move(row));
    std::size_t count = impl_->held.size();
    impl_->current = count == 0 ? 0 : count - 1;
    bof_ = count == 0;
    eof_ = true;
    impl_->notify(nullptr);
}

void Table::Refresh() {
    impl_->requireActive();
    // The settled row is read once, with its neighbours, by the refresh itself.
    impl_->resync(impl_->settleForRead());
    impl_->notify(nullptr);
}

void Table::Delete() {
    impl_->requireActive();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (impl_->held.empty()) {
        throw ViewError(name_, "Cannot perform this operation on an empty dataset");
    }
    std::optional<engine::Row> target = impl_->currentRow();
    impl_->file->remove(target->id);
    impl_->ledger->removed.insert(target->id);
    impl_->ledger->stored.erase(target->id);
    impl_->endPending();
    impl_->resync(target);
    impl_->notify(nullptr);
}

bool Table::locateForward(const Field& field, const std::string& text) {
    impl_->requireActive();
    impl_->settle();
    if (impl_->held.empty()) return false;
    if (field.Text() == text) return true;
    // A filtered view offers each row to its handler, so it steps; otherwise the file finds the
    // row without the view reading the rows in between.
    if (filtered_ && OnFilterRecord) {
        for (;;) {
            Next();
            if (eof_) {
                eof_ = false;
                return false;
            }
            if (field.Text() == text) return true;
        }
    }
    std::optional<engine::Row> found =
        impl_->file->findForward(impl_->keyNow(impl_->held[impl_->current]), field.column_, text);
    if (!found) {
        std::vector<engine::Row> last = impl_->file->readBackward(std::nullopt, 1);
        if (!last.empty()) found = std::move(last.front());
    }
    impl_->resync(found);
    bof_ = false;
    eof_ = false;
    impl_->notify(nullptr);
    return found && field.Text() == text;
}

void Table::setFiltered(bool value) {
    if (!active()) {
        filtered_ = value;
        return;
    }
    impl_->settleForRead();
    filtered_ = value;
    First();
}

engine::TableFile& Table::file() const {
    impl_->requireActive();
    return *impl_->file;
}

void Table::placePendingBefore(const std::optional<engine::Row>& before) {
    impl_->requireActive();
    if (state_ != DataSetState::Insert) throw ViewError(name_, "Dataset not in insert mode");
    // The row goes before this row now, no longer before the row the view began it at; by its id,
    // so that a key another program gave that row meanwhile still places it right.
    impl_->insertBeforeId = before ? std::optional(before->id) : std::nullopt;
    impl_->insertBeforeKey = before ? std::optional(before->orderKey) : std::nullopt;
    impl_->appending = false;
}

void Table::holdFromSettling(const std::vector<const Field*>& fields) {
    if (!impl_->editing()) return;
    impl_->heldFromSettling.assign(impl_->columnCount, false);
    for (const Field* field : fields)
        if (&field->table() == this) impl_->heldFromSettling[field->column_] = true;
}

void Table::setBufferCount(std::size_t rows) {
    Impl& impl = *impl_;
    impl.capacity = std::max<std::size_t>(rows, 1);
    if (!active() || impl.held.empty()) return;
    // A smaller window keeps the current row, dropping rows below it first.
    while (impl.held.size() > impl.capacity && impl.current + 1 < impl.held.size())
        impl.held.pop_back();
    while (impl.held.size() > impl.capacity) {
        impl.held.pop_front();
        --impl.current;
    }
    // A larger one reads the rows below, then above when the file ends first.
    if (impl.held.size() < impl.capacity) {
        for (engine::Row& row : impl.readAfter(impl.held.back(), impl.capacity - impl.held.size()))
            impl.held.push_back(std::move(row));
    }
    if (impl.held.size() < impl.capacity) {
        for (engine::Row& row :
             impl.readBefore(impl.held.front(), impl.capacity - impl.held.size())) {
            impl.held.push_front(std::move(row));
            ++impl.current;
        }
    }
    impl.notify(nullptr);
}

std::size_t Table::bufferCount() const {
    return impl_->capacity;
}

std::size_t Table::recordCount() const {
    std::size_t active = 0;
    return impl_->shownRows(active).size();
}

std::size_t Table::activeRecord() const {
    std::size_t active = 0;
    impl_->shownRows(active);
    return active;
}

// ---------------------------------------------------------------------------------------------
// What a grid asks beyond the moves: where a new row goes and where the current row lies.

bool Table::insertingAtEnd() const {
    return state_ == DataSetState::Insert && (impl_->appending || !impl_->insertBeforeKey);
}

engine::RowPlace Table::filePlace() const {
    if (!active()) return {};
    const bool inserting = state_ == DataSetState::Insert;
    if (impl_->held.empty()) return {0, inserting ? 1u : 0u};
    const engine::Row& row = impl_->held[impl_->current];
    engine::RowPlace place = impl_->file->estimatePlaceOf(row.id, row.orderKey);
    if (!inserting) return place;
    if (insertingAtEnd()) place.rowsBefore = place.rowCount;
    ++place.rowCount;
    return place;
}

void Table::moveToFilePlace(std::size_t rowsBefore) {
    impl_->requireActive();
    impl_->settle();
    impl_->resync(impl_->file->rowNearPlace(rowsBefore));
    impl_->notify(nullptr);
}

void Table::markForUnit() {
    impl_->unitMark = impl_->snapshot();
}

void Table::forgetUnitMark() noexcept {
    impl_->unitMark.reset();
}

void Table::restoreUnitMark() noexcept {
    Impl& impl = *impl_;
    if (!impl.unitMark) return;
    Impl::UnitMark mark = std::move(*impl.unitMark);
    impl.unitMark.reset();
    if (!active()) return;
    try {
        if (mark.rowRemoved) {
            // The row is gone for good: the view stays off it, on the nearest row as the file
            // now stands.
            std::optional<engine::Row> gone =
                mark.held.empty() ? std::nullopt : std::optional(mark.held[mark.current]);
            impl.endPending();
            impl.resync(gone);
            impl.notify(nullptr);
            return;
        }
        bool rowChanged = impl.rowChanges != mark.rowChanges;
        std::vector<std::size_t> changedColumns;
        if (!rowChanged && impl.pending.size() == mark.pending.size()) {
            for (std::size_t column = 0; column < mark.pending.size(); ++column)
                if (impl.pending[column] != mark.pending[column]) changedColumns.push_back(column);
        } else {
            rowChanged = true;
        }
        const bool rereadAfterConflict = mark.rereadAfterConflict;
        impl.apply(std::move(mark));
        if (rereadAfterConflict && state_ == DataSetState::Edit && !impl.held.empty()) {
            // Another's change met during the unit stays known, so that saving again works:
            // the row is read as the file now holds it, under this view's own changes.
            if (std::optional<engine::Row> fresh = impl.file->readRow(impl.held[impl.current].id)) {
                for (std::size_t column = 0; column < impl.columnCount; ++column)
                    if (!impl.written[column]) impl.pending[column] = fresh->values[column];
                impl.original = fresh->values;
                impl.held[impl.current] = std::move(*fresh);
            }
            rowChanged = true;
        }
        if (rowChanged) {
            impl.notify(nullptr);
        } else {
            for (std::size_t column : changedColumns)
                if (const Field* field = impl.fieldOfColumn(column)) impl.notify(field);
        }
    } catch (...) {
        // Giving back what the view held reads nothing that can fail but the row after a
        // conflict; without it the view keeps what it holds.
    }
}

void Table::restoreUnitMarkInDoubt(const std::string& identity) noexcept {
    Impl::UnitMark committed = impl_->snapshot();
    restoreUnitMark();
    impl_->saveInDoubt = Impl::SaveInDoubt{identity, std::move(committed)};
}

std::optional<std::string> Table::saveInDoubt() const {
    if (!impl_->saveInDoubt) return std::nullopt;
    return impl_->saveInDoubt->identity;
}

void Table::showSaveInDoubtStored() noexcept {
    Impl& impl = *impl_;
    if (!impl.saveInDoubt) return;
    Impl::UnitMark committed = std::move(impl.saveInDoubt->committed);
    impl.saveInDoubt.reset();
    if (!active()) return;
    impl.apply(std::move(committed));
    try {
        if (!impl.editing()) impl.resync(impl.currentRow());
    } catch (...) {
        // Unread, the rows stay as the view held them when the save committed.
    }
    impl.notify(nullptr);
}

void Table::forgetSaveInDoubt() noexcept {
    impl_->saveInDoubt.reset();
}

}  // namespace data
