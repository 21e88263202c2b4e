#include "data/table.h"

#include <algorithm>
#include <deque>
#include <iostream>

#include "data/numbers.h"
#include "data/regional.h"
#include "data/text.h"

namespace data {

namespace {

// Rows read in one go beyond what a move needs, so that stepping through a file does not ask the
// engine once per row.
constexpr std::size_t readAheadRows = 32;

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

const char* columnKindName(engine::ColumnKind kind) {
    switch (kind) {
        case engine::ColumnKind::Text:
            return "String";
        case engine::ColumnKind::Number:
            return "Float";
        case engine::ColumnKind::Money:
            return "Currency";
    }
    return "Unknown";
}

bool kindsMatch(FieldKind field, engine::ColumnKind column) {
    if (field == FieldKind::String) return column == engine::ColumnKind::Text;
    return column == engine::ColumnKind::Number || column == engine::ColumnKind::Money;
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
    std::unique_ptr<engine::TableFile> file;
    std::size_t columnCount = 0;

    // Accepted rows in file order, contiguous; `current` indexes the current row among them and
    // `windowTop` the first row a bound grid shows.
    std::deque<engine::Row> held;
    std::size_t current = 0;
    std::size_t windowTop = 0;
    std::size_t capacity = 1;

    // The pending row in edit or insert state, the values it was read with (edit) and which
    // columns were written.
    std::vector<engine::Value> pending;
    std::vector<engine::Value> original;
    std::vector<bool> written;
    std::optional<std::string> insertBeforeKey;
    bool appending = false;

    // The row offered to the filter handler while it runs; fields read it instead of the current.
    const std::vector<engine::Value>* candidate = nullptr;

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
        std::vector<DataSource*> sources = table.sources_;
        for (DataSource* source : sources) {
            std::vector<DataLink*> links = source->links_;
            for (DataLink* link : links) link->dataChanged(field);
        }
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
    void settle() {
        if (!editing()) return;
        askLinksToWrite();
        if (table.modified_) {
            table.Post();
        } else {
            table.Cancel();
        }
    }

    void beginNewRow(std::optional<std::string> beforeKey, bool atEnd) {
        pending.assign(columnCount, engine::Value{});
        original.clear();
        written.assign(columnCount, false);
        insertBeforeKey = std::move(beforeKey);
        appending = atEnd;
        table.state_ = DataSetState::Insert;
        table.modified_ = false;
        notify(nullptr);
    }

    void endPending() {
        pending.clear();
        original.clear();
        written.clear();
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

    // Accepted rows after `afterKey` in order: at least `wanted` of them unless the file ends, and
    // any further accepted rows of the last batch read.
    std::vector<engine::Row> readForward(const std::optional<std::string>& afterKey,
                                         std::size_t wanted) {
        return readAccepted(afterKey, wanted, &engine::TableFile::readForward);
    }

    // As readForward, towards the beginning; the nearest row comes first.
    std::vector<engine::Row> readBackward(const std::optional<std::string>& beforeKey,
                                          std::size_t wanted) {
        return readAccepted(beforeKey, wanted, &engine::TableFile::readBackward);
    }

    // Reads batches in one direction from `boundary` until `wanted` rows passed the filter or the
    // file ends.
    std::vector<engine::Row> readAccepted(const std::optional<std::string>& boundary,
                                          std::size_t wanted,
                                          std::vector<engine::Row> (engine::TableFile::*read)(
                                              const std::optional<std::string>&, std::size_t)) {
        std::vector<engine::Row> accepted;
        if (wanted == 0) return accepted;
        std::optional<std::string> key = boundary;
        for (;;) {
            std::size_t batch = std::max(wanted - accepted.size(), readAheadRows);
            std::vector<engine::Row> rows = (file.get()->*read)(key, batch);
            if (!rows.empty()) key = rows.back().orderKey;
            for (engine::Row& row : rows) {
                if (accepts(row)) accepted.push_back(std::move(row));
            }
            if (rows.size() < batch || accepted.size() >= wanted) break;
        }
        return accepted;
    }

    void keepCurrentInWindow() {
        if (current < windowTop) {
            windowTop = current;
        } else if (current >= windowTop + capacity) {
            windowTop = current + 1 - capacity;
        }
    }

    // Drops held rows far from the grid's window, so that memory does not grow with the file.
    void trim() {
        const std::size_t limit = capacity + 2 * readAheadRows;
        while (held.size() > limit && windowTop > readAheadRows) {
            held.pop_front();
            --windowTop;
            --current;
        }
        while (held.size() > limit && held.size() > windowTop + capacity + readAheadRows) {
            held.pop_back();
        }
    }

    // Reads the rows around `target` again: it stays current when it still exists and is
    // accepted, else the following accepted row, else the preceding one, else the view is empty.
    void resync(const std::optional<engine::Row>& target) {
        const std::size_t screenRow = held.empty() ? 0 : current - windowTop;
        held.clear();
        current = 0;
        windowTop = 0;
        std::optional<engine::Row> row;
        std::vector<engine::Row> after;
        if (target) {
            std::optional<engine::Row> fresh = file->readRow(target->id);
            if (fresh && accepts(*fresh)) {
                row = std::move(fresh);
            } else {
                after = readForward(target->orderKey, 1);
                if (after.empty()) {
                    std::vector<engine::Row> before = readBackward(target->orderKey, 1);
                    if (!before.empty()) row = std::move(before.front());
                }
            }
        } else {
            after = readForward(std::nullopt, 1);
        }
        if (!row && !after.empty()) {
            row = std::move(after.front());
            after.erase(after.begin());
        }
        if (!row) {
            table.bof_ = true;
            table.eof_ = true;
            return;
        }
        std::vector<engine::Row> before = readBackward(row->orderKey, capacity - 1);
        if (after.size() + 1 < capacity) {
            const std::string& key = after.empty() ? row->orderKey : after.back().orderKey;
            for (engine::Row& more : readForward(key, capacity - 1 - after.size())) {
                after.push_back(std::move(more));
            }
        }
        for (engine::Row& earlier : before) held.push_front(std::move(earlier));
        current = held.size();
        held.push_back(std::move(*row));
        for (engine::Row& later : after) held.push_back(std::move(later));
        windowTop = current - std::min(screenRow, current);
        if (windowTop + capacity > held.size()) {
            windowTop = held.size() > capacity ? held.size() - capacity : 0;
        }
        table.bof_ = false;
        table.eof_ = false;
        trim();
    }

    std::optional<engine::Row> currentRow() const {
        if (held.empty()) return std::nullopt;
        return held[current];
    }

    // The values of the rows a bound grid shows, top to bottom, and the current one's place.
    std::vector<const std::vector<engine::Value>*> shownRows(std::size_t& active) const {
        std::vector<const std::vector<engine::Value>*> rows;
        active = 0;
        if (table.state_ == DataSetState::Inactive) return rows;
        std::size_t end = std::min(held.size(), windowTop + capacity);
        for (std::size_t index = windowTop; index < end; ++index)
            rows.push_back(&held[index].values);
        if (!held.empty()) active = current - windowTop;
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
    impl_->columnCount = columns.size();
    impl_->file = std::move(file);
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
    impl_->file.reset();
    impl_->held.clear();
    impl_->current = 0;
    impl_->windowTop = 0;
    state_ = DataSetState::Inactive;
    bof_ = true;
    eof_ = true;
    impl_->notify(nullptr);
}

bool Table::active() const {
    return state_ != DataSetState::Inactive;
}

bool Table::isEmpty() const {
    return state_ != DataSetState::Insert && impl_->held.empty();
}

void Table::Insert() {
    impl_->requireActive();
    impl_->settle();
    std::optional<std::string> beforeKey;
    if (!impl_->held.empty()) beforeKey = impl_->held[impl_->current].orderKey;
    impl_->beginNewRow(std::move(beforeKey), false);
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
    impl_->windowTop = 0;
    impl_->keepCurrentInWindow();
    bof_ = false;
    eof_ = true;
    impl_->beginNewRow(std::nullopt, true);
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
    if (!fresh) {
        std::optional<engine::Row> gone = row;
        impl_->resync(gone);
        impl_->notify(nullptr);
        throw engine::EngineError(engine::ErrorKind::RowGone,
                                  "Registro removido por outro usuário em " + fileName_);
    }
    row = *fresh;
    impl_->pending = fresh->values;
    impl_->original = fresh->values;
    impl_->written.assign(impl_->columnCount, false);
    state_ = DataSetState::Edit;
    modified_ = false;
    impl_->notify(nullptr);
}

void Table::Post() {
    impl_->askLinksToWrite();
    if (!impl_->editing()) throw ViewError(name_, notEditing);
    engine::Row stored;
    if (state_ == DataSetState::Edit) {
        std::vector<engine::FieldChange> changes;
        for (std::size_t column = 0; column < impl_->columnCount; ++column) {
            if (impl_->written[column]) {
                changes.push_back({column, impl_->original[column], impl_->pending[column]});
            }
        }
        std::int64_t id = impl_->held[impl_->current].id;
        if (changes.empty()) {
            std::optional<engine::Row> row = impl_->file->readRow(id);
            if (!row) {
                throw engine::EngineError(engine::ErrorKind::RowGone,
                                          "Registro removido por outro usuário em " + fileName_);
            }
            stored = std::move(*row);
        } else {
            stored = impl_->file->update(id, changes);
        }
    } else {
        stored = impl_->file->insert(impl_->insertBeforeKey, impl_->pending);
    }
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
    impl_->settle();
    std::vector<engine::Row> rows = impl_->readForward(std::nullopt, impl_->capacity);
    impl_->held.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    impl_->current = 0;
    impl_->windowTop = 0;
    bof_ = true;
    eof_ = impl_->held.empty();
    impl_->trim();
    impl_->notify(nullptr);
}

void Table::Next() {
    impl_->requireActive();
    impl_->settle();
    if (eof_) return;
    bof_ = false;
    eof_ = false;
    if (impl_->current + 1 < impl_->held.size()) {
        ++impl_->current;
    } else if (impl_->held.empty()) {
        eof_ = true;
    } else {
        std::vector<engine::Row> more = impl_->readForward(impl_->held.back().orderKey, 1);
        if (more.empty()) {
            eof_ = true;
        } else {
            for (engine::Row& row : more) impl_->held.push_back(std::move(row));
            ++impl_->current;
        }
    }
    impl_->keepCurrentInWindow();
    impl_->trim();
    impl_->notify(nullptr);
}

void Table::Prior() {
    impl_->requireActive();
    impl_->settle();
    if (bof_) return;
    bof_ = false;
    eof_ = false;
    if (impl_->current > 0) {
        --impl_->current;
    } else if (impl_->held.empty()) {
        bof_ = true;
    } else {
        std::vector<engine::Row> more = impl_->readBackward(impl_->held.front().orderKey, 1);
        if (more.empty()) {
            bof_ = true;
        } else {
            for (engine::Row& row : more) impl_->held.push_front(std::move(row));
            impl_->current = more.size() - 1;
            impl_->windowTop += more.size();
        }
    }
    impl_->keepCurrentInWindow();
    impl_->trim();
    impl_->notify(nullptr);
}

void Table::Last() {
    impl_->requireActive();
    impl_->settle();
    std::vector<engine::Row> rows = impl_->readBackward(std::nullopt, impl_->capacity);
    impl_->held.clear();
    for (engine::Row& row : rows) impl_->held.push_front(std::move(row));
    std::size_t count = impl_->held.size();
    impl_->current = count == 0 ? 0 : count - 1;
    impl_->windowTop = count > impl_->capacity ? count - impl_->capacity : 0;
    bof_ = count == 0;
    eof_ = true;
    impl_->trim();
    impl_->notify(nullptr);
}

void Table::Refresh() {
    impl_->requireActive();
    impl_->settle();
    impl_->resync(impl_->currentRow());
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
        impl_->file->findForward(impl_->held[impl_->current].orderKey, field.column_, text);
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
    impl_->settle();
    filtered_ = value;
    First();
}

void Table::setBufferCount(std::size_t rows) {
    impl_->capacity = std::max<std::size_t>(rows, 1);
    if (!active() || impl_->held.empty()) return;
    std::size_t shownBelow = impl_->held.size() - impl_->windowTop;
    if (shownBelow < impl_->capacity) {
        for (engine::Row& row :
             impl_->readForward(impl_->held.back().orderKey, impl_->capacity - shownBelow)) {
            impl_->held.push_back(std::move(row));
        }
    }
    impl_->keepCurrentInWindow();
    if (impl_->windowTop + impl_->capacity > impl_->held.size()) {
        std::size_t count = impl_->held.size();
        impl_->windowTop = count > impl_->capacity ? count - impl_->capacity : 0;
    }
    impl_->trim();
    impl_->notify(nullptr);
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
    engine::RowPlace place = impl_->file->placeOf(impl_->held[impl_->current].orderKey);
    if (!inserting) return place;
    if (insertingAtEnd()) place.rowsBefore = place.rowCount;
    ++place.rowCount;
    return place;
}

void Table::moveToFilePlace(std::size_t rowsBefore) {
    impl_->requireActive();
    impl_->settle();
    impl_->resync(impl_->file->rowAtPlace(rowsBefore));
    impl_->notify(nullptr);
}

}  // namespace data
