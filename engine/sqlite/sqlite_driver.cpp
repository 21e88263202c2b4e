#include "engine/sqlite/sqlite_driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "engine/order_key.h"
#include "engine/place_estimates.h"
#include "engine/regular_file.h"
#include "engine/sqlite/connection.h"
#include "engine/sqlite/file_copies.h"
#include "engine/sqlite/file_state.h"
#include "engine/sqlite/lookups.h"
#include "engine/sqlite/page_check.h"
#include "engine/sqlite/row_places.h"
#include "engine/sqlite/table_check.h"
#include "engine/sqlite/table_format.h"
#include "engine/sqlite/table_objects.h"
#include "engine/table_statements.h"

namespace engine::sqlite {
namespace {

namespace fs = std::filesystem;

const SqlDialect kDialect{'?', kOrderColumn, " IS "};
// A filter text with fewer matches than this in the trigram index is looked for among them; with
// more, the rows are scanned in order, where matches come soon.
constexpr int kCandidateLimit = 1024;
// The same for the blocks of rows whose short grams hold a text's grams, when they are also at most
// half the file's blocks: a text in more is found sooner by the scan. Testing the names of this
// many blocks takes a few milliseconds, whatever the read's place and size; a scan in order for a
// text that few names hold takes as long as the names it passes before finding them.
constexpr int kBlockLimit = 256;
// The trigram index holds runs of three characters; shorter texts are left to the short grams.
constexpr std::size_t kTrigramLength = 3;

// Reads a declared type back the way SQLite gives columns their affinity, strictly: text
// affinity is Text, REAL affinity is Money when the type names money and Number otherwise; an
// integer, a date, a boolean, a blob, any other numeric type and no type at all are kinds of
// their own, which no field takes.
ColumnSpec columnFromDeclaration(const std::string& name, const std::string& declared) {
    const std::string type = upperAscii(declared);
    const auto has = [&type](const char* word) { return type.find(word) != std::string::npos; };
    ColumnSpec column{name, ColumnKind::Numeric, 0};
    if (has("INT")) {
        column.kind = ColumnKind::Integer;
    } else if (has("CHAR") || has("CLOB") || has("TEXT")) {
        column.kind = ColumnKind::Text;
        const auto open = type.find('(');
        if (open != std::string::npos) {
            int width = 0;
            for (auto at = open + 1; at < type.size() && type[at] >= '0' && type[at] <= '9'; ++at)
                width = std::min(width * 10 + (type[at] - '0'), 1 << 20);
            column.width = width;
        }
    } else if (has("BLOB")) {
        column.kind = ColumnKind::Blob;
    } else if (type.find_first_not_of(' ') == std::string::npos) {
        column.kind = ColumnKind::Untyped;
    } else if (has("REAL") || has("FLOA") || has("DOUB")) {
        column.kind = has("CURRENCY") || has("MONEY") ? ColumnKind::Money : ColumnKind::Number;
    } else if (has("DATE") || has("TIME")) {
        column.kind = ColumnKind::Date;
    } else if (has("BOOL")) {
        column.kind = ColumnKind::Boolean;
    }
    return column;
}

// One open file, shared by every TableFile of one driver that lies over it. It keeps the
// driver's connection, so a table file still works once its driver is gone.
struct OpenFile {
    std::shared_ptr<Connection> connection;
    AttachedFile file;
    std::string tableName;            // the file's own table, named as the file names it
    std::vector<ColumnSpec> columns;  // visible columns, file order
    // The statements of every move, written once the columns are known.
    std::optional<TableStatements> statements;
    // What each visible column keeps for the lookups, and whether the trigram index and the short
    // grams agree with this connection's folding.
    std::vector<ColumnIndexes> indexes;
    bool foldedIndexesUsable = false;
    // The lookups already made or tried for this file: one that could not be made now (the file
    // held by another program) is not waited for again by every view that opens the file.
    std::set<std::pair<std::size_t, TextLookup>> lookupsTried;
};

// The refusal of a database that another program made, where a table file should be.
std::string otherProgramsFile(const std::string& path) {
    return "Arquivo de outro programa, não é um arquivo de tabela: " + path +
           "; restaure no lugar dele uma cópia de segurança do arquivo de tabela";
}

// The columns of table `table` of the open file as it declares them, and whether it holds the
// table and the two invisible columns.
struct TableColumns {
    bool found = false;
    bool keyed = false;  // the id and the order key
    std::vector<DeclaredColumn> columns;
};

TableColumns tableColumns(Connection& connection, const AttachedFile& file,
                          const std::string& table) {
    TableColumns read;
    bool hasId = false;
    bool hasOrder = false;
    StatementUse query(connection, "SELECT name, type FROM pragma_table_info(?1, ?2)", file);
    bindText(connection, file, query.get(), 1, table);
    bindText(connection, file, query.get(), 2, file.schema);
    while (connection.step(query.get(), file)) {
        read.found = true;
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 1));
        const std::string columnName = name ? name : "";
        const std::string declared = type ? type : "";
        if (lowerAscii(columnName) == kIdColumn) {
            hasId = true;
        } else if (lowerAscii(columnName) == kOrderColumn) {
            hasOrder = true;
        } else {
            read.columns.push_back(
                {columnName, declared, columnFromDeclaration(columnName, declared).kind});
        }
    }
    read.keyed = hasId && hasOrder;
    return read;
}

// Reads the table `table` of the open file and its columns; throws Schema when the file lacks the
// table or its two invisible columns. Returns the columns as the file declares them.
std::vector<DeclaredColumn> loadSchema(OpenFile& open, const std::string& table) {
    Connection& connection = *open.connection;
    const AttachedFile& file = open.file;
    {
        StatementUse query(connection, "PRAGMA " + quoteIdentifier(file.schema) + ".application_id",
                           file);
        const std::int64_t applicationId =
            connection.step(query.get(), file) ? sqlite3_column_int64(query.get(), 0) : 0;
        if (applicationId != 0 && applicationId != kApplicationId)
            throw EngineError(ErrorKind::Corrupt, otherProgramsFile(file.path));
    }
    const TableColumns read = tableColumns(connection, file, table);
    if (!read.found)
        throw EngineError(ErrorKind::Schema,
                          "Arquivo sem a tabela \"" + table + "\": " + file.path);
    if (!read.keyed)
        throw EngineError(ErrorKind::Schema, "Arquivo sem as colunas " + kIdColumn + " e " +
                                                 kOrderColumn + " da tabela \"" + table +
                                                 "\": " + file.path);
    std::vector<std::string> selected;
    for (const DeclaredColumn& column : read.columns) {
        open.columns.push_back(columnFromDeclaration(column.name, column.type));
        selected.push_back(quoteIdentifier(column.name));
    }
    open.statements.emplace(kDialect, file.table, open.columns, selected);
    open.indexes = keptIndexes(connection, file, open.columns);
    open.foldedIndexesUsable = upperFoldsAsciiOnly(connection.handle());
    return read.columns;
}

// Reads the table file's own table, named after its stem `stem`, and judges what else its schema
// holds before anything of it runs; `declared` is the schema the program keeps in the file, when
// it said so. Throws Schema as loadSchema does, and Corrupt naming what the program did not make.
void loadTableFile(OpenFile& open, const std::string& stem, const TableSchema* declared) {
    Connection& connection = *open.connection;
    const UntrustedSchema untrusted(connection.handle());
    const std::vector<SchemaObject> objects = schemaObjects(connection, open.file);
    // The table is named after the file's stem, in any case; a view of that name is no table.
    std::string table = stem;
    for (const SchemaObject& object : objects)
        if (lowerAscii(object.name) == lowerAscii(stem)) {
            if (object.type != "table")
                requireOwnObjects(objects, {stem, {}}, {}, declared, open.file.path);
            table = object.name;
        }
    const FileTable own{table, loadSchema(open, table)};
    open.tableName = table;
    // The other plain tables that hold the two invisible columns may be side tables the program
    // keeps; a virtual table is never asked for its columns, which would run its module.
    std::vector<FileTable> others;
    for (const SchemaObject& object : objects) {
        if (object.type != "table" || object.name == table ||
            object.sql.rfind("CREATE TABLE", 0) != 0)
            continue;
        const TableColumns read = tableColumns(connection, open.file, object.name);
        if (read.keyed) others.push_back({object.name, read.columns});
    }
    requireOwnObjects(objects, own, others, declared, open.file.path);
}

// Refuses, from its first bytes alone, a file that no SQLite connection may touch: one that is
// not there or cannot be read, an empty one, one that is no database, another program's.
void requireDatabaseHeader(const FileHeader& header, const std::string& path) {
    switch (header.kind) {
        case FileHeader::Kind::Missing:
            throw EngineError(ErrorKind::Missing, "Arquivo de tabela não encontrado: " + path);
        case FileHeader::Kind::Unreadable:
            throw EngineError(
                ErrorKind::Other,
                header.readError == EACCES || header.readError == EPERM
                    ? "Sem permissão de leitura do arquivo " + path +
                          ": peça ao administrador essa permissão"
                    : "Não foi possível ler " + path + ": " + std::strerror(header.readError));
        case FileHeader::Kind::NotRegular:
            if (header.irregularPath != path)
                throw EngineError(ErrorKind::Other,
                                  "O diário de " + path + " não serve: " +
                                      notRegularFile(header.irregularPath, header.irregularKind) +
                                      "; retire-o do diretório");
            throw EngineError(
                ErrorKind::Corrupt,
                "Não é um arquivo de tabela: " + notRegularFile(path, header.irregularKind) +
                    "; restaure no lugar dele uma cópia de segurança do arquivo de "
                    "tabela");
        case FileHeader::Kind::Empty:
            throw EngineError(ErrorKind::HalfMade,
                              "Arquivo de tabela vazio: " + path +
                                  "; se a criação dele foi interrompida, \"quorvane-db create\" "
                                  "o faz de novo; se ele tinha registros, restaure uma cópia de "
                                  "segurança dele");
        case FileHeader::Kind::NotADatabase:
            throw damagedFile(path);
        case FileHeader::Kind::Database:
            if (header.applicationId != 0 && header.applicationId != kApplicationId)
                throw EngineError(ErrorKind::Corrupt, otherProgramsFile(path));
    }
}

// A table file read on a connection of its own without writing to it or beside it, as SQLite
// will read it once a write that a crash interrupted is put back: a file needing that, or one
// in WAL mode (whose readers make files beside it), is read from a recovered copy.
struct Inspection {
    std::optional<RecoveredCopy> copy;
    OpenFile opened;
};

std::unique_ptr<Inspection> inspect(const std::string& path, const std::string& fileName,
                                    std::chrono::milliseconds busyTimeout) {
    const FileHeader header = readHeader(path);
    auto inspection = std::make_unique<Inspection>();
    // What cannot be read as a file is refused before SQLite is given it.
    if (header.kind == FileHeader::Kind::Missing || header.kind == FileHeader::Kind::Unreadable ||
        header.kind == FileHeader::Kind::NotRegular)
        requireDatabaseHeader(header, path);
    // A crash may have left even the first page half written: the file is judged as it stands
    // once its write is put back.
    if (header.walMode || needsPuttingBack(path))
        inspection->copy.emplace(path);
    else
        requireDatabaseHeader(header, path);
    ConnectionSettings settings;
    settings.busyTimeout = busyTimeout;
    settings.readOnly = !inspection->copy;  // a copy is put back by writing to it
    settings.holdsAliasLock = false;
    OpenFile& opened = inspection->opened;
    opened.connection = std::make_shared<Connection>(path, settings);
    opened.file = opened.connection->attach(path, fileName, stemOf(fileName),
                                            inspection->copy ? inspection->copy->path() : "");
    if (inspection->copy) requireDatabaseHeader(readHeader(inspection->copy->path()), path);
    return inspection;
}

// Refuses a file that an interrupted create left without any table: it holds nothing, and
// create makes it again.
void requireMadeWhole(OpenFile& open) {
    StatementUse query(
        *open.connection,
        "SELECT count(*) FROM " + quoteIdentifier(open.file.schema) + ".sqlite_schema", open.file);
    if (open.connection->step(query.get(), open.file) && sqlite3_column_int64(query.get(), 0) == 0)
        throw EngineError(ErrorKind::HalfMade,
                          "Arquivo de tabela sem a tabela, deixado assim por uma criação "
                          "interrompida: " +
                              open.file.path + "; \"quorvane-db create\" o faz de novo");
}

// Reads every page of the file as `depth` asks; throws Corrupt naming the first damage found.
void requireSoundPages(OpenFile& open, PageCheck depth) {
    if (std::optional<EngineError> damage =
            pageDamage(open.connection->handle(), open.file.schema, open.file.path, depth))
        throw *damage;
}

// Text columns and those that may hold anything are read as text, every other one as a number.
bool readsAsText(ColumnKind kind) {
    return kind == ColumnKind::Text || kind == ColumnKind::Blob || kind == ColumnKind::Untyped;
}

// Rows appended in one write (a savepoint inside a unit of work): one statement for them all,
// each key made after the last one in memory, and the lookups made afresh over every row at the
// end, as create and keepLookups make them, instead of kept row by row (the trigram index's
// triggers write out what they hold at every row).
class SqliteRowAppender : public RowAppender {
public:
    explicit SqliteRowAppender(std::shared_ptr<OpenFile> open)
        : open_(std::move(open)),
          write_(*open_->connection, open_->file),
          storedKeys_(*open_->connection, open_->file, *open_->statements),
          keys_(storedKeys_) {
        // The parts of lookups the file keeps whole, read again under the write lock; what is
        // there of a part only is left to keep itself.
        const std::vector<ColumnIndexes> kept = keptIndexes(connection(), file(), open_->columns);
        for (std::size_t column = 0; column < kept.size(); ++column)
            for (const TextLookup lookup : {TextLookup::Equal, TextLookup::Contains})
                for (const LookupPart part : lookupParts(lookup))
                    if (open_->columns[column].kind == ColumnKind::Text &&
                        holds(kept[column], part)) {
                        for (const std::string& statement :
                             dropPartStatements(file().schema, open_->columns[column].name, part))
                            connection().execute(statement, file());
                        dropped_.emplace_back(column, part);
                    }
        // Prepared once, after the lookups went, for every row; nothing else runs meanwhile.
        append_ = connection().statement(open_->statements->appendRow, file());
    }

    void append(const std::vector<Value>& values) override {
        requireInsertable(std::nullopt, values.size(), open_->columns.size(), file().fileName);
        Value key(placeKey(std::nullopt, keys_, file().path));
        {
            // The texts are bound where they lie: the statement is reset before they go.
            StatementUse statement(append_);
            bindValue(connection(), file(), append_, 1, key, true);
            for (std::size_t i = 0; i < values.size(); ++i)
                bindValue(connection(), file(), append_, static_cast<int>(i + 2), values[i], true);
            connection().step(append_, file());
        }
        keys_.appended({sqlite3_last_insert_rowid(connection().handle()),
                        std::get<std::string>(std::move(key))});
    }

    void finish() override {
        for (const auto& [column, part] : dropped_)
            for (const std::string& statement :
                 partStatements(file().schema, open_->tableName, open_->columns[column].name, part))
                connection().execute(statement, file());
        write_.commit();
    }

private:
    Connection& connection() const { return *open_->connection; }
    const AttachedFile& file() const { return open_->file; }

    std::shared_ptr<OpenFile> open_;
    WriteScope write_;
    KeyNeighbours storedKeys_;
    order_key::AppendNeighbours keys_;
    std::vector<std::pair<std::size_t, LookupPart>> dropped_;  // made again by finish
    sqlite3_stmt* append_ = nullptr;                           // kept by the connection
};

class SqliteTableFile : public TableFile, private PlaceReader {
public:
    explicit SqliteTableFile(std::shared_ptr<OpenFile> open)
        : open_(std::move(open)),
          places_(*open_->connection, open_->file, kIdColumn, kOrderColumn) {}

    const std::vector<ColumnSpec>& columns() const override { return open_->columns; }

    std::vector<Row> readForward(const std::optional<std::string>& afterKey,
                                 std::size_t limit) override {
        return readWindow(afterKey ? statements().readAfter : statements().readFirst, afterKey,
                          limit);
    }

    std::vector<Row> readBackward(const std::optional<std::string>& beforeKey,
                                  std::size_t limit) override {
        return readWindow(beforeKey ? statements().readBefore : statements().readLast, beforeKey,
                          limit);
    }

    std::vector<Row> readForwardFiltered(const std::optional<std::string>& afterKey,
                                         std::size_t limit, const RowFilter& filter) override {
        return readFiltered(afterKey, limit, filter, true);
    }

    std::vector<Row> readBackwardFiltered(const std::optional<std::string>& beforeKey,
                                          std::size_t limit, const RowFilter& filter) override {
        return readFiltered(beforeKey, limit, filter, false);
    }

    std::optional<Row> findForward(const std::optional<std::string>& afterKey, std::size_t column,
                                   const std::string& text) override {
        if (column >= columns().size())
            throw EngineError(ErrorKind::Other, "Coluna inválida na busca em " + file().fileName);
        StatementUse query(
            connection(),
            statements().findForward(columns()[column].name, text.empty(), afterKey.has_value()),
            file());
        int next = 1;
        if (!text.empty()) bindText(connection(), file(), query.get(), next++, text);
        if (afterKey) bindText(connection(), file(), query.get(), next, *afterKey);
        if (!connection().step(query.get(), file())) return std::nullopt;
        return rowAt(query.get());
    }

    std::optional<Row> readRow(std::int64_t id) override {
        StatementUse query(connection(), statements().readById, file());
        sqlite3_bind_int64(query.get(), 1, id);
        if (!connection().step(query.get(), file())) return std::nullopt;
        return rowAt(query.get());
    }

    Row insert(const std::optional<std::string>& beforeKey,
               const std::vector<Value>& values) override {
        requireInsertable(beforeKey, values.size(), columns().size(), file().fileName);
        return insertAt(std::nullopt, beforeKey, values);
    }

    Row insertBefore(std::int64_t beforeId, const std::string& beforeKey,
                     const std::vector<Value>& values) override {
        requireInsertable(beforeKey, values.size(), columns().size(), file().fileName);
        return insertAt(beforeId, beforeKey, values);
    }

    std::unique_ptr<RowAppender> appendRows() override {
        return std::make_unique<SqliteRowAppender>(open_);
    }

    std::string currentKey(std::int64_t id, const std::string& lastKnown) override {
        return KeyNeighbours(connection(), file(), statements()).keyOf(id).value_or(lastKnown);
    }

    std::vector<Row> readAfterRow(std::int64_t id, const std::string& lastKnown,
                                  std::size_t limit) override {
        return readWindow(statements().readAfterRow, lastKnown, limit, id);
    }

    std::vector<Row> readBeforeRow(std::int64_t id, const std::string& lastKnown,
                                   std::size_t limit) override {
        return readWindow(statements().readBeforeRow, lastKnown, limit, id);
    }

    // Stores a new row before row `beforeId` as it stands now (when given and still there), else
    // before `beforeKey`, in one write under the file's write lock.
    Row insertAt(std::optional<std::int64_t> beforeId, const std::optional<std::string>& beforeKey,
                 const std::vector<Value>& values) {
        WriteScope write(connection(), file());
        const std::string key =
            newKey(beforeId ? std::optional(currentKey(*beforeId, *beforeKey)) : beforeKey);
        Row stored;
        {
            StatementUse statement(connection(), statements().insertRow, file());
            bindText(connection(), file(), statement.get(), 1, key);
            for (std::size_t i = 0; i < values.size(); ++i)
                bindValue(connection(), file(), statement.get(), static_cast<int>(i + 2),
                          values[i]);
            if (!connection().step(statement.get(), file()))
                throw EngineError(ErrorKind::Other, "Registro não gravado em " + file().fileName);
            stored = rowAt(statement.get());
            while (connection().step(statement.get(), file())) {
            }
        }
        write.commit();
        return stored;
    }

    Row update(std::int64_t id, const std::vector<FieldChange>& changes) override {
        requireDistinctColumns(changes, columns().size(), file().fileName);
        if (changes.empty()) {
            if (auto row = readRow(id)) return *row;
            throw rowGoneError(file().fileName);
        }
        // One guarded statement: it writes only when every changed field still holds the
        // value that the view read, so a refused update writes nothing.
        const int count = static_cast<int>(changes.size());
        WriteScope write(connection(), file());
        {
            StatementUse statement(connection(), statements().guardedUpdate(changes), file());
            for (int i = 0; i < count; ++i) {
                bindValue(connection(), file(), statement.get(), i + 1, changes[i].replacement);
                bindValue(connection(), file(), statement.get(), count + 2 + i,
                          changes[i].original);
            }
            sqlite3_bind_int64(statement.get(), count + 1, id);
            if (connection().step(statement.get(), file())) {
                Row stored = rowAt(statement.get());
                while (connection().step(statement.get(), file())) {
                }
                write.commit();
                return stored;
            }
        }
        throw refusal(id, changes);
    }

    void remove(std::int64_t id) override {
        WriteScope write(connection(), file());
        {
            StatementUse statement(connection(), statements().removeRow, file());
            sqlite3_bind_int64(statement.get(), 1, id);
            connection().step(statement.get(), file());
        }
        write.commit();
    }

    RowPlace placeOf(const std::string& key) override { return places_.placeOf(key); }

    std::optional<Row> rowAtPlace(std::size_t rowsBefore) override {
        // A row that another program removes between the two reads is looked for again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<std::int64_t> id = places_.idAtPlace(rowsBefore);
            if (!id) return std::nullopt;
            if (std::optional<Row> row = readRow(*id)) return row;
        }
        return std::nullopt;
    }

    RowPlace estimatePlaceOf(std::int64_t id, const std::string& lastKnown) override {
        return estimates_.placeOf(*this, id, lastKnown);
    }

    std::optional<Row> rowNearPlace(std::size_t rowsBefore) override {
        return estimates_.rowNear(*this, rowsBefore);
    }

private:
    Connection& connection() const { return *open_->connection; }
    const TableStatements& statements() const { return *open_->statements; }
    const AttachedFile& file() const { return open_->file; }

    // Up to `limit` rows of `sql`, which reads from `boundary` (2), or from the key that row
    // `heldId` (3) holds now when given.
    std::vector<Row> readWindow(const std::string& sql, const std::optional<std::string>& boundary,
                                std::size_t limit, std::optional<std::int64_t> heldId = {}) {
        std::vector<Row> rows;
        if (limit == 0) return rows;
        StatementUse query(connection(), sql, file());
        sqlite3_bind_int64(query.get(), 1, asParameter(limit));
        if (boundary) bindText(connection(), file(), query.get(), 2, *boundary);
        if (heldId) sqlite3_bind_int64(query.get(), 3, *heldId);
        while (connection().step(query.get(), file())) rows.push_back(rowAt(query.get()));
        return rows;
    }

    // --- PlaceReader: each a statement or a few, in this process ---------------------------

    NearPlace nearPlace(std::int64_t id, const std::string& lastKnown, std::size_t limit) override {
        StatementUse query(connection(), statements().nearPlace, file());
        sqlite3_bind_int64(query.get(), 1, id);
        bindText(connection(), file(), query.get(), 2, lastKnown);
        sqlite3_bind_int64(query.get(), 3, asParameter(limit));
        NearPlace near;
        if (!connection().step(query.get(), file())) return near;
        near.key = textAt(query.get(), 0);
        near.before = static_cast<std::size_t>(sqlite3_column_int64(query.get(), 1));
        near.after = static_cast<std::size_t>(sqlite3_column_int64(query.get(), 2));
        near.present = sqlite3_column_int(query.get(), 3) != 0;
        near.lowestId = sqlite3_column_int64(query.get(), 4);
        near.highestId = sqlite3_column_int64(query.get(), 5);
        return near;
    }

    RowSample sample(const std::vector<double>& fractions, std::size_t windowed,
                     std::int64_t window, std::size_t countLimit) override {
        RowSample found;
        found.rowsUpTo = countRows(countLimit);
        {
            StatementUse range(connection(), statements().idRange, file());
            if (!connection().step(range.get(), file()) ||
                sqlite3_column_type(range.get(), 0) == SQLITE_NULL)
                return found;
            found.lowestId = sqlite3_column_int64(range.get(), 0);
            found.highestId = sqlite3_column_int64(range.get(), 1);
        }
        KeyNeighbours keys(connection(), file(), statements());
        const std::vector<order_key::KeyedRow> first = keys.after(std::nullopt, 1);
        const std::vector<order_key::KeyedRow> last = keys.before(std::nullopt, 1);
        if (first.empty() || last.empty()) return found;
        found.firstKey = first.front().key;
        found.lastKey = last.front().key;
        // Each probe reads a page of the table: a file counted whole needs none.
        if (found.rowsUpTo < countLimit) return found;
        const auto span = static_cast<double>(found.highestId - found.lowestId + 1);
        StatementUse probe(connection(), statements().idFrom, file());
        for (std::size_t fraction = 0; fraction < fractions.size(); ++fraction) {
            const std::int64_t probed =
                found.lowestId + static_cast<std::int64_t>(std::floor(span * fractions[fraction]));
            sqlite3_bind_int64(probe.get(), 1, probed);
            sqlite3_bind_int64(probe.get(), 2, fraction < windowed ? window : 0);
            if (connection().step(probe.get(), file()))
                found.probes.push_back(
                    {fraction, probed, sqlite3_column_int64(probe.get(), 0), textAt(probe.get(), 1),
                     static_cast<std::size_t>(sqlite3_column_int64(probe.get(), 2))});
            sqlite3_reset(probe.get());
        }
        return found;
    }

    std::size_t countRows(std::size_t limit) override {
        StatementUse count(connection(), statements().countUpTo, file());
        sqlite3_bind_int64(count.get(), 1, asParameter(limit));
        if (!connection().step(count.get(), file())) return 0;
        return static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
    }

    std::optional<Row> rowAtOffset(std::size_t offset, bool fromLast) override {
        StatementUse query(connection(),
                           fromLast ? statements().rowAtOffsetFromLast : statements().rowAtOffset,
                           file());
        sqlite3_bind_int64(query.get(), 1, asParameter(offset));
        if (!connection().step(query.get(), file())) return std::nullopt;
        return rowAt(query.get());
    }

    std::optional<std::int64_t> fileVersion() override { return places_.fileVersion(); }

    std::optional<Row> firstRowFrom(const std::string& key) override {
        StatementUse query(connection(), statements().readFromKey, file());
        bindText(connection(), file(), query.get(), 1, key);
        if (!connection().step(query.get(), file())) return std::nullopt;
        return rowAt(query.get());
    }

    // Rows that `filter` accepts, up to `limit`, from `boundary` on in one direction. A text
    // contained in few names is looked for among the trigram index's candidates, or else among
    // the rows of the few blocks whose short grams hold its grams; any other is scanned for in
    // order, reading the names alone where the file keeps them in an index.
    std::vector<Row> readFiltered(const std::optional<std::string>& boundary, std::size_t limit,
                                  const RowFilter& filter, bool forward) {
        std::vector<Row> rows;
        if (filter.kind == RowFilter::Kind::Nothing || limit == 0) return rows;
        if (filter.kind == RowFilter::Kind::Everything)
            return forward ? readForward(boundary, limit) : readBackward(boundary, limit);
        requireFilterable(filter, columns(), file().fileName);
        const std::string folded = upperAscii(filter.text);
        if (folded.empty()) return rows;

        const std::string& name = columns()[filter.column].name;
        const ColumnIndexes& indexes = open_->indexes[filter.column];
        const std::string order = " ORDER BY " + kOrderColumn + (forward ? " ASC" : " DESC");
        const std::string bound =
            boundary ? " AND " + kOrderColumn + (forward ? " > ?2" : " < ?2") : std::string();
        const std::string test =
            "quorvane_contains_folded(" + quoteIdentifier(name) + ", ?3)" + bound;
        const std::string trigrams =
            quoteIdentifier(file().schema) + "." + quoteIdentifier(trigramTable(name));
        // A text the trigram index can look for is left to it, or to the scan when many names
        // hold it: counting blocks for such a text costs more than it saves.
        const bool trigramsServe =
            indexes.trigram && open_->foldedIndexesUsable && searchableByTrigrams(folded);
        const bool byTrigrams = trigramsServe && candidateCount(trigrams, folded) < kCandidateLimit;
        const std::vector<std::string> grams =
            !trigramsServe && indexes.grams && open_->foldedIndexesUsable
                ? shortGrams(folded)
                : std::vector<std::string>{};
        const GramBlocks blocks = grams.empty() ? GramBlocks{} : gramBlocks(name, grams);
        if (!grams.empty() && blocks.candidates == 0) return rows;
        std::vector<std::string> texts;  // bound from ?4 on
        std::string sql;
        if (byTrigrams) {
            sql = "SELECT " + statements().selectList + " FROM " + file().table + " WHERE " +
                  kIdColumn + " IN (SELECT rowid FROM " + trigrams +
                  " WHERE folded MATCH ?4) AND " + test + order + " LIMIT ?1";
            texts = {trigramPhrase(folded)};
        } else if (blocks.few()) {
            // The names and keys of the blocks' rows are tested as they are read; only the first
            // accepted rows in order are read whole (the order and the bound name the candidate's
            // key, the blocks having none).
            sql = "SELECT " + statements().selectList + " FROM " + file().table + " WHERE " +
                  kIdColumn + " IN (SELECT candidate." + kIdColumn + " FROM (" +
                  gramBlocksQuery(file().schema, name, grams.size(), 4) +
                  ") AS blocks CROSS JOIN " + file().table + " AS candidate ON " +
                  inGramBlock("candidate." + kIdColumn, "blocks.block") +
                  " WHERE quorvane_contains_folded(candidate." + quoteIdentifier(name) + ", ?3)" +
                  bound + order + " LIMIT ?1)" + order;
            texts = grams;
        } else if (indexes.scan) {
            // The names are tested in the index alone; only the accepted rows are read whole.
            sql = "SELECT " + statements().selectList + " FROM " + file().table + " WHERE " +
                  kIdColumn + " IN (SELECT " + kIdColumn + " FROM " + file().table +
                  " INDEXED BY " + quoteIdentifier(scanIndex(name)) + " WHERE " + test + order +
                  " LIMIT ?1)" + order;
        } else {
            sql = "SELECT " + statements().selectList + " FROM " + file().table + " WHERE " + test +
                  order + " LIMIT ?1";
        }
        StatementUse query(connection(), sql, file());
        const auto maximum = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
        sqlite3_bind_int64(query.get(), 1, static_cast<std::int64_t>(std::min(limit, maximum)));
        if (boundary) bindText(connection(), file(), query.get(), 2, *boundary);
        bindText(connection(), file(), query.get(), 3, folded);
        for (std::size_t text = 0; text < texts.size(); ++text)
            bindText(connection(), file(), query.get(), static_cast<int>(text + 4), texts[text]);
        while (connection().step(query.get(), file())) rows.push_back(rowAt(query.get()));
        return rows;
    }

    // True when the trigram index can look for `folded`: three whole characters or more, and no
    // zero byte, which its queries cannot hold.
    static bool searchableByTrigrams(const std::string& folded) {
        return isUtf8(folded) && folded.find('\0') == std::string::npos &&
               characterCount(folded) >= kTrigramLength;
    }

    // How many names the trigram index offers for `folded`, counting no further than the limit.
    int candidateCount(const std::string& trigrams, const std::string& folded) {
        StatementUse query(
            connection(),
            "SELECT count(*) FROM (SELECT 1 FROM " + trigrams + " WHERE folded MATCH ?1 LIMIT ?2)",
            file());
        bindText(connection(), file(), query.get(), 1, trigramPhrase(folded));
        sqlite3_bind_int(query.get(), 2, kCandidateLimit);
        return connection().step(query.get(), file()) ? sqlite3_column_int(query.get(), 0) : 0;
    }

    // The blocks of rows whose short grams hold all of a text's grams, counted no further than
    // the limit, beside all the blocks the file's row ids reach.
    struct GramBlocks {
        int candidates = kBlockLimit;
        std::int64_t all = 0;
        bool few() const { return candidates < kBlockLimit && 2 * candidates <= all; }
    };

    // The blocks that the short grams of column `name` offer for `grams`.
    GramBlocks gramBlocks(const std::string& name, const std::vector<std::string>& grams) {
        const int limit = static_cast<int>(grams.size()) + 1;
        StatementUse query(connection(),
                           "SELECT (SELECT count(*) FROM (" +
                               gramBlocksQuery(file().schema, name, grams.size(), 1) + " LIMIT ?" +
                               std::to_string(limit) + ")), (SELECT " +
                               gramBlockOf("max(" + kIdColumn + ")") + " + 1 FROM " + file().table +
                               ")",
                           file());
        for (std::size_t gram = 0; gram < grams.size(); ++gram)
            bindText(connection(), file(), query.get(), static_cast<int>(gram + 1), grams[gram]);
        sqlite3_bind_int(query.get(), limit, kBlockLimit);
        if (!connection().step(query.get(), file())) return {};
        return {sqlite3_column_int(query.get(), 0), sqlite3_column_int64(query.get(), 1)};
    }

    Row rowAt(sqlite3_stmt* statement) const {
        Row row;
        row.id = sqlite3_column_int64(statement, 0);
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        row.orderKey.assign(key ? key : "",
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, 1)));
        row.values.reserve(columns().size());
        for (std::size_t i = 0; i < columns().size(); ++i) {
            const int index = static_cast<int>(i + 2);
            if (sqlite3_column_type(statement, index) == SQLITE_NULL) {
                row.values.emplace_back(std::monostate{});
            } else if (readsAsText(columns()[i].kind)) {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
                row.values.emplace_back(
                    std::string(text ? text : "",
                                static_cast<std::size_t>(sqlite3_column_bytes(statement, index))));
            } else {
                row.values.emplace_back(sqlite3_column_double(statement, index));
            }
        }
        return row;
    }

    // A key just before `beforeKey` (after its present predecessor), or after the last row.
    std::string newKey(const std::optional<std::string>& beforeKey) {
        KeyNeighbours neighbours(connection(), file(), statements());
        return placeKey(beforeKey, neighbours, file().path);
    }

    // Why a guarded update wrote nothing: the row is gone, or these fields changed meanwhile.
    EngineError refusal(std::int64_t id, const std::vector<FieldChange>& changes) {
        StatementUse query(connection(), statements().stillHolds(changes), file());
        sqlite3_bind_int64(query.get(), 1, id);
        for (std::size_t i = 0; i < changes.size(); ++i)
            bindValue(connection(), file(), query.get(), static_cast<int>(i + 2),
                      changes[i].original);
        if (!connection().step(query.get(), file())) return rowGoneError(file().fileName);
        std::vector<std::string> changed;
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (sqlite3_column_int(query.get(), static_cast<int>(i)) == 0)
                changed.push_back(columns()[changes[i].column].name);
        return conflictError(file().fileName, changed);
    }

    std::shared_ptr<OpenFile> open_;
    RowPlaces places_;
    PlaceEstimates estimates_;
};

class SqliteDriver : public Driver {
public:
    SqliteDriver(std::string directory, const DriverOptions& options)
        : directory_(std::move(directory)),
          options_(options),
          connection_(std::make_shared<Connection>(directory_, settingsOf(options))) {}

    std::string location() const override { return directory_; }

    bool exists(const std::string& fileName) override {
        requirePlainFileName(fileName);
        return findFile(fileName).has_value();
    }

    std::unique_ptr<TableFile> open(const std::string& fileName) override {
        requirePlainFileName(fileName);
        std::error_code error;
        if (!fs::is_directory(directory_, error))
            throw EngineError(ErrorKind::Missing,
                              "Diretório do alias não encontrado: " + directory_);
        const auto actualName = findFile(fileName);
        if (!actualName)
            throw EngineError(ErrorKind::Missing, "Arquivo de tabela não encontrado: " +
                                                      (fs::path(directory_) / fileName).string());
        const std::string path = (fs::path(directory_) / *actualName).string();
        if (const auto open = openFiles_.find(path); open != openFiles_.end())
            return std::make_unique<SqliteTableFile>(open->second);
        // A file is judged before anything is written to it: what is not plainly this program's
        // file is read on a connection of its own that cannot write.
        const FileHeader header = readHeader(path);
        const std::string stem = stemOf(*actualName);
        const TableSchema* declared = declaredSchema(*actualName);
        if (header.kind != FileHeader::Kind::Database || header.applicationId != kApplicationId) {
            auto inspection = inspect(path, *actualName, options_.busyTimeout);
            requireMadeWhole(inspection->opened);
            loadTableFile(inspection->opened, stem, declared);
        }
        auto opened = std::make_shared<OpenFile>();
        opened->connection = connection_;
        opened->file = connection_->attach(path, *actualName, stem);
        try {
            loadTableFile(*opened, stem, declared);
            connection_->configure(opened->file);
            // Every page is read before the first write to the file, without holding up what
            // the program does until then.
            if (!options_.readOnly) connection_->checkPagesBeside(opened->file);
        } catch (...) {
            connection_->detach(opened->file);
            throw;
        }
        openFiles_[path] = opened;
        return std::make_unique<SqliteTableFile>(opened);
    }

    FileCheck checkFile(const std::string& fileName, PageCheck depth) override {
        requirePlainFileName(fileName);
        // Files are never replaced while they are checked.
        connection_->aliasLock().holdShared(options_.busyTimeout);
        const auto actualName = findFile(fileName);
        const std::string path = pathOf(fileName);
        if (!actualName)
            throw EngineError(ErrorKind::Missing, "Arquivo de tabela não encontrado: " + path);
        return checkTableFile(path, *actualName, depth, options_.busyTimeout,
                              declaredSchema(*actualName));
    }

    void declareSchema(const TableSchema& schema) override {
        declared_.insert_or_assign(lowerAscii(schema.fileName), schema);
    }

    Creation create(const TableSchema& schema) override {
        requirePlainFileName(schema.fileName);
        requireUsableColumns(schema);
        for (const SideTable& side : schema.sideTables)
            requireUsableColumns(TableSchema{side.name, side.columns});
        if (options_.readOnly)
            throw EngineError(ErrorKind::ReadOnly, "Diretório somente leitura: " + directory_);
        std::error_code error;
        fs::create_directories(directory_, error);
        if (error) throw directoryError(error);
        connection_->aliasLock().holdShared(options_.busyTimeout);
        // 1. A file of that name is made again only when an interrupted create left it holding
        //    nothing; what a crash left beside a file that is gone would be taken for its
        //    journal.
        const std::optional<std::string> existing = findFile(schema.fileName);
        const std::string name = existing.value_or(schema.fileName);
        const std::string path = (fs::path(directory_) / name).string();
        if (existing) {
            requireHalfMade(path, name);
            putBackAndClear(path);
        } else {
            for (const char* suffix : {"-journal", "-wal", "-shm"})
                fs::remove(path + suffix, error);
        }
        // 2. The file is made under a hidden name and takes its own once complete.
        const std::string table = stemOf(schema.fileName);
        std::string sql =
            tableStatement(quoteIdentifier(table), declaredColumns(schema.columns)) + ";";
        for (const std::string& statement : besideTableStatements("main", table, schema))
            sql += " " + statement + ";";
        sql += " PRAGMA application_id=" + std::to_string(kApplicationId) +
               "; PRAGMA user_version=" + std::to_string(kFormatVersion) + ";";
        makeDatabaseFile(path, (fs::path(directory_) / ("." + name + ".creating")).string(), sql,
                         existing.has_value(), options_.busyTimeout);
        return existing ? Creation::Remade : Creation::Made;
    }

    std::unique_ptr<TableFile> openSideTable(const std::string& fileName, const SideTable& table,
                                             bool make) override {
        open(fileName);  // the file itself, checked and attached
        const std::shared_ptr<OpenFile> file = openFileNamed(fileName);
        const std::string key = file->file.path + '\n' + lowerAscii(table.name);
        if (const auto open = sideTables_.find(key); open != sideTables_.end())
            return std::make_unique<SqliteTableFile>(open->second);
        if (!holdsTable(*file, table.name)) {
            if (!make) return nullptr;
            if (connection_->inWork())
                throw EngineError(
                    ErrorKind::Other,
                    "Tabela auxiliar aberta durante uma gravação em andamento: " + file->file.path);
            // Looked for again once the write lock is held: another program may have made it.
            WriteScope write(*connection_, file->file);
            if (!holdsTable(*file, table.name))
                connection_->execute(sideTableStatement(file->file.schema, table), file->file);
            write.commit();
        }
        auto side = std::make_shared<OpenFile>();
        side->connection = connection_;
        side->file = file->file;
        side->file.table = quoteIdentifier(file->file.schema) + "." + quoteIdentifier(table.name);
        loadSchema(*side, table.name);
        sideTables_[key] = side;
        return std::make_unique<SqliteTableFile>(side);
    }

    void keepLookups(const std::string& fileName,
                     const std::vector<ColumnLookup>& lookups) override {
        std::shared_ptr<OpenFile> file = openFileNamed(fileName);
        if (!file || connection_->inWork() ||
            sqlite3_db_readonly(connection_->handle(), file->file.schema.c_str()) == 1)
            return;
        std::vector<std::pair<std::size_t, TextLookup>> missing;
        for (const ColumnLookup& lookup : lookups) {
            for (std::size_t column = 0; column < file->columns.size(); ++column)
                if (file->columns[column].name == lookup.column &&
                    file->columns[column].kind == ColumnKind::Text &&
                    !answers(file->indexes[column], lookup.lookup) &&
                    file->lookupsTried.emplace(column, lookup.lookup).second)
                    missing.emplace_back(column, lookup.lookup);
        }
        if (missing.empty()) return;
        try {
            // Made in one transaction, from the rows the file holds, so that each index and the
            // triggers that keep it start together; a part the file holds whole is kept, any
            // other bit of a part is made afresh with it.
            WriteScope write(*connection_, file->file);
            for (const auto& [column, lookup] : missing) {
                const std::string& name = file->columns[column].name;
                for (const LookupPart part : lookupParts(lookup)) {
                    if (holds(file->indexes[column], part)) continue;
                    for (const std::string& statement :
                         dropPartStatements(file->file.schema, name, part))
                        connection_->execute(statement, file->file);
                    for (const std::string& statement :
                         partStatements(file->file.schema, tableNameOf(*file), name, part))
                        connection_->execute(statement, file->file);
                }
            }
            write.commit();
            file->indexes = keptIndexes(*connection_, file->file, file->columns);
        } catch (const EngineError&) {
            // Locked, read-only or full now: the file keeps answering by reading.
        }
    }

    void beginWork() override { connection_->beginWork(); }
    void commitWork() override { connection_->commitWork(); }
    void rollbackWork() noexcept override { connection_->rollbackWork(); }

    void copyFilesAtOneMoment(const std::vector<std::string>& fileNames,
                              const std::string& directory) override {
        // No write begins until the copies are taken, not even while the files are opened: a
        // program saving again and again would otherwise keep the schemas from being read.
        ClosedWriteGate gate(connection_->aliasLock(), options_.busyTimeout);
        std::vector<std::unique_ptr<TableFile>> opened;
        std::vector<const AttachedFile*> files;
        std::vector<std::string> targets;
        for (const std::string& fileName : fileNames) {
            opened.push_back(open(fileName));
            files.push_back(&openFiles_.at(pathOf(fileName))->file);
            targets.push_back((fs::path(directory) / fileName).string());
        }
        copyAtOneMoment(*connection_, files, targets);
    }

    void replaceFiles(const std::vector<FileReplacement>& replacements) override {
        // 1. Only a driver holding no file may replace them, and only while no other has the
        // alias open; the exclusive hold keeps programs from opening it meanwhile.
        if (connection_->handle() || !openFiles_.empty())
            throw EngineError(ErrorKind::Other,
                              "Arquivos de tabela abertos durante a substituição: " + directory_);
        if (options_.readOnly)
            throw EngineError(ErrorKind::ReadOnly, "Diretório somente leitura: " + directory_);
        std::error_code error;
        fs::create_directories(directory_, error);
        if (error) throw directoryError(error);
        AliasLock& lock = connection_->aliasLock();
        if (!lock.tryHoldExclusive())
            throw EngineError(ErrorKind::Locked,
                              "O alias está aberto em outro programa; feche-o antes de "
                              "restaurar: " +
                                  directory_);
        // 2. Each copy takes the place of the file the directory has under that name.
        try {
            std::vector<PlannedReplacement> planned;
            for (const FileReplacement& replacement : replacements) {
                requirePlainFileName(replacement.fileName);
                const TableSchema* declared = declaredSchema(replacement.fileName);
                planned.push_back(
                    {pathOf(replacement.fileName), replacement.sourcePath, replacement.rows,
                     declared ? std::optional<TableSchema>(*declared) : std::nullopt});
            }
            replaceTableFiles(directory_, planned, options_.busyTimeout);
        } catch (...) {
            lock.release();
            throw;
        }
        lock.release();
    }

private:
    static ConnectionSettings settingsOf(const DriverOptions& options) {
        ConnectionSettings settings;
        settings.busyTimeout = options.busyTimeout;
        settings.readOnly = options.readOnly;
        settings.maxPageCount = options.maxPageCount;
        return settings;
    }

    // The open file that `fileName` names; empty when it is not open.
    std::shared_ptr<OpenFile> openFileNamed(const std::string& fileName) const {
        const auto actualName = findFile(fileName);
        if (!actualName) return nullptr;
        const auto found = openFiles_.find((fs::path(directory_) / *actualName).string());
        return found == openFiles_.end() ? nullptr : found->second;
    }

    static std::string tableNameOf(const OpenFile& file) { return stemOf(file.file.fileName); }

    // The schema declared for the file `fileName` (compared without regard to case), if any.
    const TableSchema* declaredSchema(const std::string& fileName) const {
        const auto found = declared_.find(lowerAscii(fileName));
        return found == declared_.end() ? nullptr : &found->second;
    }

    // True when the open file holds a table named `table` (without regard to case).
    bool holdsTable(const OpenFile& file, const std::string& table) const {
        StatementUse query(*connection_, "SELECT 1 FROM pragma_table_info(?1, ?2)", file.file);
        bindText(*connection_, file.file, query.get(), 1, table);
        bindText(*connection_, file.file, query.get(), 2, file.file.schema);
        return connection_->step(query.get(), file.file);
    }

    // The path of the file the directory holds under `fileName`, or where it would be made.
    std::string pathOf(const std::string& fileName) const {
        return (fs::path(directory_) / findFile(fileName).value_or(fileName)).string();
    }

    // Refuses to make the file at `path` again unless an interrupted create left it half made.
    void requireHalfMade(const std::string& path, const std::string& name) const {
        try {
            if (readHeader(path).kind == FileHeader::Kind::Empty) return;
            auto inspection = inspect(path, name, options_.busyTimeout);
            requireMadeWhole(inspection->opened);
        } catch (const EngineError& error) {
            if (error.kind() == ErrorKind::HalfMade) return;
        }
        throw EngineError(ErrorKind::Other, "Arquivo de tabela já existe: " + path);
    }

    // The directory entry that names `fileName` without regard to case; the exact name wins.
    std::optional<std::string> findFile(const std::string& fileName) const {
        std::error_code error;
        std::vector<std::string> names;
        for (fs::directory_iterator entry(directory_, error), end; !error && entry != end;
             entry.increment(error))
            names.push_back(entry->path().filename().string());
        return nameWithoutCase(names, fileName);
    }

    EngineError directoryError(const std::error_code& error) const {
        const std::string where = "Não foi possível criar o diretório do alias " + directory_;
        switch (error.value()) {
            case EACCES:
            case EPERM:
            case EROFS:
                return EngineError(ErrorKind::ReadOnly, where + ": sem permissão de gravação");
            case ENOSPC:
            case EDQUOT:
                return EngineError(ErrorKind::DiskFull, where + ": disco cheio");
            default:
                return EngineError(ErrorKind::Other, where + ": " + error.message());
        }
    }

    std::string directory_;
    DriverOptions options_;
    // Every table file of the alias lies on this one connection, so that a unit of work commits
    // across them atomically; files stay attached for the driver's life.
    std::shared_ptr<Connection> connection_;
    std::map<std::string, std::shared_ptr<OpenFile>> openFiles_;
    // The side tables opened, by their file's path and their name.
    std::map<std::string, std::shared_ptr<OpenFile>> sideTables_;
    // The schemas the program keeps in its files, by file name in lower case.
    std::map<std::string, TableSchema> declared_;
};

}  // namespace

FileCheck checkTableFile(const std::string& path, const std::string& fileName, PageCheck depth,
                         std::chrono::milliseconds busyTimeout, const TableSchema* declared) {
    auto inspection = inspect(path, fileName, busyTimeout);
    OpenFile& opened = inspection->opened;
    requireSoundPages(opened, depth);
    requireMadeWhole(opened);
    loadTableFile(opened, stemOf(fileName), declared);
    StatementUse count(*opened.connection, "SELECT count(*) FROM " + opened.file.table,
                       opened.file);
    opened.connection->step(count.get(), opened.file);
    return FileCheck{opened.columns,
                     static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0))};
}

std::unique_ptr<Driver> openDriver(const std::string& directory, const DriverOptions& options) {
    return std::make_unique<SqliteDriver>(directory, options);
}

}  // namespace engine::sqlite
