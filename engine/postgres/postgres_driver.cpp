#include "engine/postgres/postgres_driver.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/place_estimates.h"
#include "engine/postgres/alias_hold.h"
#include "engine/postgres/connection.h"
#include "engine/postgres/schema_objects.h"
#include "engine/table_rules.h"
#include "engine/table_statements.h"

namespace engine::postgres {
namespace {

// A filter text with fewer names than this in the trigram index is looked for among them; with
// more, the rows are scanned in order, where matches come soon.
constexpr int kCandidateLimit = 1024;
// The trigram index holds runs of three characters; shorter texts are scanned for.
constexpr std::size_t kTrigramLength = 3;
// Rows placed at one spot at the same moment by several clerks each take another key; past this
// many tries the spot is taken to be fought over without end.
constexpr int kInsertTries = 8;
// A placed row holds the table's placing lock shared until its transaction ends.
const std::string kHoldPlacingShared =
    "SELECT pg_catalog.pg_advisory_xact_lock_shared($1::int4, $2::int4)";
// Order keys compare bytewise whatever the database's own collation.
const SqlDialect kDialect{'$', kOrderColumn + " COLLATE \"C\"", " IS NOT DISTINCT FROM "};

// How a column is declared in a new table.
std::string declaredType(const ColumnSpec& column, const std::string& schema) {
    switch (column.kind) {
        case ColumnKind::Text:
            return column.width > 0 ? "varchar(" + std::to_string(column.width) + ")" : "text";
        case ColumnKind::Number:
            return "double precision";
        case ColumnKind::Money:
            return quoteIdentifier(schema) + "." + quoteIdentifier(kMoneyType);
        case ColumnKind::Integer:
            return "bigint";
        case ColumnKind::Date:
            return "date";
        case ColumnKind::Boolean:
            return "boolean";
        case ColumnKind::Blob:
            return "bytea";
        case ColumnKind::Numeric:
            return "numeric";
        case ColumnKind::Untyped:
            return "text";
    }
    return "text";
}

// What follows CREATE TABLE for a table of the program named `table` (quoted and qualified) in
// the alias's `schema`: the invisible id and order key, then `columns`; `uniqueColumn`, when
// named, holds each text once.
std::string tableDefinition(const std::string& table, const std::vector<ColumnSpec>& columns,
                            const std::string& schema, const std::string& uniqueColumn = {}) {
    std::string sql = table + " (" + kIdColumn +
                      " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, " + kOrderColumn +
                      " text COLLATE \"C\" NOT NULL UNIQUE";
    for (const ColumnSpec& column : columns) {
        sql += ", " + quoteIdentifier(column.name) + " " + declaredType(column, schema);
        if (column.name == uniqueColumn) sql += " NOT NULL UNIQUE";
    }
    return sql + ")";
}

// Reads a column's type back as information_schema gives it: character types are Text, double
// and real are Money under the money type and Number otherwise; whole numbers, dates and times,
// booleans, byte strings, exact numbers (money too) and anything else are kinds of their own,
// which no field takes.
ColumnSpec columnFromType(const std::string& name, const std::string& type, int width,
                          const std::string& domain) {
    ColumnSpec column{name, ColumnKind::Untyped, 0};
    if (type == "character varying" || type == "character" || type == "text") {
        column.kind = ColumnKind::Text;
        column.width = width;
    } else if (type == "double precision" || type == "real") {
        column.kind = domain == kMoneyType ? ColumnKind::Money : ColumnKind::Number;
    } else if (type == "smallint" || type == "integer" || type == "bigint") {
        column.kind = ColumnKind::Integer;
    } else if (type == "date" || type.rfind("time", 0) == 0) {
        column.kind = ColumnKind::Date;
    } else if (type == "boolean") {
        column.kind = ColumnKind::Boolean;
    } else if (type == "bytea") {
        column.kind = ColumnKind::Blob;
    } else if (type == "numeric" || type == "money") {
        column.kind = ColumnKind::Numeric;
    }
    return column;
}

// Number kinds are read as numbers, every other one as its text.
bool readsAsNumber(ColumnKind kind) {
    return kind == ColumnKind::Number || kind == ColumnKind::Money || kind == ColumnKind::Integer ||
           kind == ColumnKind::Numeric;
}

// The regular expression that finds `folded` anywhere in a column as the product search folds:
// each letter a to z in either case, every other character as it is (punctuation escaped). A
// trigram index answers it, and where none does it scans faster than folding every name.
std::string containingExpression(const std::string& folded) {
    std::string expression;
    for (char character : folded) {
        if (character >= 'A' && character <= 'Z') {
            expression += '[';
            expression += character;
            expression += static_cast<char>(character - 'A' + 'a');
            expression += ']';
        } else {
            const bool punctuation = static_cast<unsigned char>(character) < 0x80 &&
                                     !(character >= '0' && character <= '9') && character != ' ';
            if (punctuation) expression += '\\';
            expression += character;
        }
    }
    return expression;
}

// How many characters a UTF-8 text holds.
std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

// The name of what a table keeps for one lookup; every name of a schema is its own.
std::string lookupIndex(const std::string& table, const std::string& column, TextLookup lookup) {
    return "quorvane_" + table + "_" + column +
           (lookup == TextLookup::Equal ? "_equal" : "_trigram");
}

Parameter countParameter(std::size_t count) {
    const auto maximum = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    return std::to_string(std::min(count, maximum));
}

// How long the identity of a save is kept: saves older than this are never asked about again, as
// no doubt outlives the run of the program that met it for as long.
const std::string kSavesKept = "30 days";

// A new identity for a unit of work: a random UUID (version 4), unique among every clerk's saves.
std::string newIdentity() {
    std::random_device random;
    unsigned char bytes[16];
    for (std::size_t at = 0; at < sizeof bytes; at += 4) {
        const unsigned value = random();
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> 8 * i);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string identity;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) identity += '-';
        identity += digits[bytes[i] >> 4];
        identity += digits[bytes[i] & 0x0F];
    }
    return identity;
}

// The table rights that each use of a table needs.
const std::vector<std::string> kReadRights{"SELECT"};
const std::vector<std::string> kFileRights{"SELECT", "INSERT", "UPDATE", "DELETE"};
const std::vector<std::string> kSaveRights{"INSERT"};

// What the connection's role may do with one table of the schema, and who the role is.
struct Rights {
    std::string user;
    bool schemaUsage = false;
    std::set<std::string> granted;  // among kFileRights
};

// The rights among `needed` (and USAGE on the schema) that `rights` lacks, said with how an
// administrator gives them; empty when none is lacking.
std::string lackingRights(const Rights& rights, const std::string& schema, const std::string& table,
                          const std::vector<std::string>& needed) {
    std::string onTable;
    std::size_t count = rights.schemaUsage ? 0 : 1;
    for (const std::string& right : needed) {
        if (rights.granted.count(right)) continue;
        onTable += (onTable.empty() ? "" : ", ") + right;
        ++count;
    }
    if (count == 0) return "";
    const std::string quotedSchema = quoteIdentifier(schema);
    const std::string role = quoteIdentifier(rights.user);
    std::string lacking;
    std::string grants;
    if (!rights.schemaUsage) {
        lacking = "USAGE no esquema \"" + schema + "\"";
        grants = "GRANT USAGE ON SCHEMA " + quotedSchema + " TO " + role;
    }
    if (!onTable.empty()) {
        lacking +=
            std::string(lacking.empty() ? "" : " e ") + onTable + " na tabela \"" + table + "\"";
        grants += std::string(grants.empty() ? "" : "; ") + "GRANT " + onTable + " ON " +
                  quotedSchema + "." + quoteIdentifier(table) + " TO " + role;
    }
    const bool several = count > 1;
    return "o usuário \"" + rights.user + "\" não tem " +
           (several ? "os direitos " : "o direito ") + lacking + ": peça-" +
           (several ? "os" : "o") + " ao administrador do banco (" + grants + ")";
}

// The two numbers of the advisory lock that placing rows in `table` (quoted and qualified) takes:
// this program's own first number, and the table's name hashed (FNV-1a) into the second.
std::vector<Parameter> placingLockOf(const std::string& table) {
    constexpr std::int32_t kPlacingRows = 0x51564F52;
    std::uint32_t hash = 2166136261u;
    for (const char character : table) {
        hash ^= static_cast<unsigned char>(character);
        hash *= 16777619u;
    }
    return {std::to_string(kPlacingRows), std::to_string(static_cast<std::int32_t>(hash))};
}

// One statement for PlaceReader::sample of `table` (quoted and qualified), for the fractions of
// the array (1), counting up to (2), with windows of (3) ids for the first (4) fractions: the
// lowest and highest ids, the first and the last key and the rows counted on each row; a row for
// each fraction when the count reached its limit (the probed id, the id and key found, which
// fraction from 1, and the rows in its window), else one row without them. A window is counted
// among the first (3) rows from its id, which holds them all: the planner then sees its bound,
// and a table whose statistics are stale is not compiled for a large count at every sample.
std::string sampleOf(const std::string& table) {
    const std::string& order = kDialect.orderKey;
    return "WITH span AS (SELECT (SELECT min(" + kIdColumn + ") FROM " + table +
           ") AS lowest, (SELECT max(" + kIdColumn + ") FROM " + table +
           ") AS highest, (SELECT count(*) FROM (SELECT 1 FROM " + table +
           " LIMIT $2) AS counted) AS counted) SELECT span.lowest, span.highest, probe.id, found." +
           kIdColumn + ", found." + kOrderColumn + ", (SELECT " + kOrderColumn + " FROM " + table +
           " ORDER BY " + order + " ASC LIMIT 1), (SELECT " + kOrderColumn + " FROM " + table +
           " ORDER BY " + order +
           " DESC LIMIT 1), span.counted, probe.place, CASE WHEN probe.place <= $4 THEN (SELECT "
           "count(*) FROM (SELECT " +
           kIdColumn + " FROM " + table + " WHERE " + kIdColumn + " >= probe.id ORDER BY " +
           kIdColumn + " LIMIT $3) AS counted WHERE counted." + kIdColumn +
           " < probe.id + $3) ELSE 0 END FROM span LEFT JOIN LATERAL (SELECT "
           "span.lowest + floor((span.highest - span.lowest + 1) * share)::bigint AS id, place "
           "FROM unnest($1::float8[]) WITH ORDINALITY AS fraction(share, place) WHERE "
           "span.counted >= $2) AS probe ON true LEFT JOIN LATERAL (SELECT " +
           kIdColumn + ", " + kOrderColumn + " FROM " + table + " WHERE " + kIdColumn +
           " >= probe.id ORDER BY " + kIdColumn + " LIMIT 1) AS found ON true ORDER BY probe.place";
}

// PlaceReader::nearPlace of `table` (quoted and qualified) in one statement: the columns of
// TableStatements::nearPlace, then the rows in all by the server's statistics where they size
// the table at kStatisticsRows or more (else NULL). The statistics count the rows of the pages
// the table had when last analysed; their share per page, times the pages it has now, follows
// the rows added since, as the planner's own estimate does.
std::string nearPlaceOf(const std::string& table, const TableStatements& statements) {
    std::string literal = "'";
    for (const char character : table)
        literal += character == '\'' ? "''" : std::string(1, character);
    literal += "'";
    return "SELECT near.*, (SELECT CASE WHEN c.reltuples >= " + std::to_string(kStatisticsRows) +
           " AND c.relpages > 0 THEN (c.reltuples / c.relpages * (pg_relation_size(c.oid) / "
           "current_setting('block_size')::bigint))::bigint END FROM pg_class c WHERE c.oid = " +
           literal + "::regclass) FROM (" + statements.nearPlace + ") AS near";
}

// One open table, shared by every TableFile of one driver that lies over it. It keeps the
// driver's connection, so a table file still works once its driver is gone.
struct OpenTable {
    OpenTable(std::shared_ptr<Connection> connection, Target target, const std::string& table,
              std::vector<ColumnSpec> columns, const std::vector<std::string>& selected)
        : connection(std::move(connection)),
          target(std::move(target)),
          columns(std::move(columns)),
          statements(kDialect, table, this->columns, selected),
          countBefore("SELECT (SELECT count(*) FROM " + table + " WHERE " + kDialect.orderKey +
                      " < $1), (SELECT count(*) FROM " + table + ")"),
          sample(sampleOf(table)),
          nearPlace(nearPlaceOf(table, statements)),
          placingLock(placingLockOf(table)) {}

    std::shared_ptr<Connection> connection;
    Target target;
    std::vector<ColumnSpec> columns;  // visible columns, table order
    TableStatements statements;
    std::string countBefore;  // rows before the key (1), and rows in all
    std::string sample;       // PlaceReader::sample for the fractions (1), counting up to (2)
    std::string nearPlace;    // PlaceReader::nearPlace, with the rows by the statistics
    // The columns whose names the table keeps in a trigram index.
    std::set<std::string> trigramColumns;
    // The advisory lock that rows placed in the table hold shared and a relabelling alone.
    std::vector<Parameter> placingLock;
};

// The rows around a new row's place, read and given new keys inside the insert's transaction.
class KeyNeighbours : public order_key::Neighbours {
public:
    KeyNeighbours(Connection& connection, const OpenTable& table)
        : connection_(connection), table_(table) {}

    std::vector<order_key::KeyedRow> before(const std::optional<std::string>& key,
                                            std::size_t limit) override {
        return read(key ? table_.statements.keysBefore : table_.statements.keysLast, key, limit);
    }
    std::vector<order_key::KeyedRow> after(const std::optional<std::string>& key,
                                           std::size_t limit) override {
        return read(key ? table_.statements.keysAfter : table_.statements.keysFirst, key, limit);
    }
    // Waits until no other clerk is placing rows in the table, and keeps them waiting until the
    // transaction ends.
    bool holdForRelabelling() override {
        connection_.read("SELECT pg_catalog.pg_advisory_xact_lock($1::int4, $2::int4)",
                         table_.placingLock, table_.target);
        return true;
    }
    // In two statements whatever the number of rows: first to keys that no row of this program
    // holds (a minus sign before each), then to the new keys.
    void rekey(const std::vector<order_key::KeyedRow>& rows) override {
        if (rows.empty()) return;
        std::string ids;
        std::string passing;
        std::string keys;
        for (const order_key::KeyedRow& row : rows) {
            const char* separator = ids.empty() ? "{" : ",";
            ids += separator + std::to_string(row.id);
            passing += separator + ("\"-" + row.key + "\"");
            keys += separator + ("\"" + row.key + "\"");
        }
        const std::string sql = "UPDATE " + table_.statements.table + " AS t SET " + kOrderColumn +
                                " = v.key FROM unnest($1::bigint[], $2::text[]) " +
                                "AS v(id, key) WHERE t." + kIdColumn + " = v.id";
        connection_.write(sql, {ids + "}", passing + "}"}, table_.target);
        connection_.write(sql, {ids + "}", keys + "}"}, table_.target);
    }

private:
    std::vector<order_key::KeyedRow> read(const std::string& sql,
                                          const std::optional<std::string>& key,
                                          std::size_t limit) {
        std::vector<Parameter> parameters{countParameter(limit)};
        if (key) parameters.push_back(*key);
        const Result result = connection_.read(sql, parameters, table_.target);
        std::vector<order_key::KeyedRow> rows;
        for (int row = 0; row < result.rows(); ++row)
            rows.push_back({result.integer(row, 0), result.text(row, 1)});
        return rows;
    }

    Connection& connection_;
    const OpenTable& table_;
};

class PostgresTableFile : public TableFile, private PlaceReader {
public:
    explicit PostgresTableFile(std::shared_ptr<OpenTable> open) : open_(std::move(open)) {}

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
            throw EngineError(ErrorKind::Other, "Coluna inválida na busca em " + fileName());
        std::vector<Parameter> parameters;
        if (!text.empty()) parameters.push_back(parameterOf(text));
        if (afterKey) parameters.push_back(*afterKey);
        const Result result = connection().read(
            statements().findForward(columns()[column].name, text.empty(), afterKey.has_value()),
            parameters, target());
        if (result.rows() == 0) return std::nullopt;
        return rowAt(result, 0);
    }

    std::optional<Row> readRow(std::int64_t id) override {
        const Result result =
            connection().read(statements().readById, {std::to_string(id)}, target());
        if (result.rows() == 0) return std::nullopt;
        return rowAt(result, 0);
    }

    Row insert(const std::optional<std::string>& beforeKey,
               const std::vector<Value>& values) override {
        requireInsertable(beforeKey, values.size(), columns().size(), fileName());
        return insertAt(std::nullopt, beforeKey, values);
    }

    Row insertBefore(std::int64_t beforeId, const std::string& beforeKey,
                     const std::vector<Value>& values) override {
        requireInsertable(beforeKey, values.size(), columns().size(), fileName());
        return insertAt(beforeId, beforeKey, values);
    }

    std::string currentKey(std::int64_t id, const std::string& lastKnown) override {
        const Result result =
            connection().read(statements().keyById, {std::to_string(id)}, target());
        return result.rows() > 0 ? result.text(0, 0) : lastKnown;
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
    // before `beforeKey`. The row is placed inside a transaction that holds the table's placing
    // lock shared, which a relabelling holds alone: no row is ever placed by keys that another
    // clerk's relabelling changed meanwhile.
    Row insertAt(std::optional<std::int64_t> beforeId, const std::optional<std::string>& beforeKey,
                 const std::vector<Value>& values) {
        std::vector<Parameter> parameters{std::nullopt};
        for (const Value& value : values) parameters.push_back(parameterOf(value));
        for (int attempt = 0; attempt < kInsertTries; ++attempt) {
            // Inside a unit a savepoint undoes a try; outside one, the try's own transaction.
            const bool ownTransaction = !connection().inWork();
            if (ownTransaction) connection().beginWork();
            try {
                std::optional<WriteScope> write;
                if (!ownTransaction) write.emplace(connection(), target());
                connection().read(kHoldPlacingShared, open_->placingLock, target());
                parameters[0] =
                    newKey(beforeId ? std::optional(currentKey(*beforeId, *beforeKey)) : beforeKey);
                // Another clerk may have stored a row with the same key since it was chosen: the
                // try is undone and a key is chosen again among the rows as they are now.
                if (std::optional<Result> stored = connection().writeUnlessDuplicate(
                        statements().insertRow, parameters, target())) {
                    Row row = rowAt(*stored, 0);
                    if (write) write->commit();
                    if (ownTransaction) connection().commitWork();
                    return row;
                }
            } catch (...) {
                if (ownTransaction) connection().rollbackWork();
                throw;
            }
            if (ownTransaction) connection().rollbackWork();
        }
        throw EngineError(ErrorKind::Locked,
                          "Registro não gravado: outros programas gravam sem parar no mesmo "
                          "lugar de " +
                              target().table);
    }

    Row update(std::int64_t id, const std::vector<FieldChange>& changes) override {
        requireDistinctColumns(changes, columns().size(), fileName());
        if (changes.empty()) {
            if (auto row = readRow(id)) return *row;
            throw rowGoneError(fileName());
        }
        // One guarded statement: it writes only when every changed field still holds the value
        // that the view read, so a refused update writes nothing. A row that another clerk's
        // unsaved write holds is waited for and then checked as that write left it.
        const std::size_t count = changes.size();
        std::vector<Parameter> parameters(2 * count + 1);
        for (std::size_t i = 0; i < count; ++i) {
            parameters[i] = parameterOf(changes[i].replacement);
            parameters[count + 1 + i] = parameterOf(changes[i].original);
        }
        parameters[count] = std::to_string(id);
        {
            WriteScope write(connection(), target());
            const Result result =
                connection().write(statements().guardedUpdate(changes), parameters, target());
            if (result.rows() > 0) {
                Row stored = rowAt(result, 0);
                write.commit();
                return stored;
            }
            write.commit();  // it wrote nothing
        }
        throw refusal(id, changes);
    }

    void remove(std::int64_t id) override {
        WriteScope write(connection(), target());
        connection().write(statements().removeRow, {std::to_string(id)}, target());
        write.commit();
    }

    void lockRowsHolding(std::size_t column, const std::string& text) override {
        if (column >= columns().size())
            throw EngineError(ErrorKind::Other, "Coluna inválida no bloqueio em " + fileName());
        if (!connection().inWork())
            throw EngineError(ErrorKind::Other,
                              "Bloqueio fora de uma gravação em andamento: " + target().table);
        // Units of other clerks read the same rows at the same moment under read committed: one
        // lock named after the table, the column and the text, held by the transaction until
        // it ends, puts the saves of those rows one after another. Two names that hash alike
        // only wait for each other.
        connection().write(
            "SELECT pg_advisory_xact_lock(hashtext($1), hashtext($2))",
            {statements().table + "." + quoteIdentifier(columns()[column].name), parameterOf(text)},
            target());
    }

    RowPlace placeOf(const std::string& key) override {
        const Result result = connection().read(open_->countBefore, {key}, target());
        return {static_cast<std::size_t>(result.integer(0, 0)),
                static_cast<std::size_t>(result.integer(0, 1))};
    }

    std::optional<Row> rowAtPlace(std::size_t rowsBefore) override {
        if (std::optional<Row> row = rowAtOffset(rowsBefore, false)) return row;
        return rowAtOffset(0, true);
    }

    RowPlace estimatePlaceOf(std::int64_t id, const std::string& lastKnown) override {
        return estimates_.placeOf(*this, id, lastKnown);
    }

    std::optional<Row> rowNearPlace(std::size_t rowsBefore) override {
        return estimates_.rowNear(*this, rowsBefore);
    }

private:
    Connection& connection() const { return *open_->connection; }
    const TableStatements& statements() const { return open_->statements; }
    const Target& target() const { return open_->target; }
    const std::string& fileName() const { return open_->target.fileName; }

    // Up to `limit` rows of `sql`, which reads from `boundary` (2), or from the key that row
    // `heldId` (3) holds now when given.
    std::vector<Row> readWindow(const std::string& sql, const std::optional<std::string>& boundary,
                                std::size_t limit, std::optional<std::int64_t> heldId = {}) {
        std::vector<Row> rows;
        if (limit == 0) return rows;
        std::vector<Parameter> parameters{countParameter(limit)};
        if (boundary) parameters.push_back(*boundary);
        if (heldId) parameters.push_back(std::to_string(*heldId));
        const Result result = connection().read(sql, parameters, target());
        rows.reserve(static_cast<std::size_t>(result.rows()));
        for (int row = 0; row < result.rows(); ++row) rows.push_back(rowAt(result, row));
        return rows;
    }

    // --- PlaceReader: each one statement --------------------------------------------------

    NearPlace nearPlace(std::int64_t id, const std::string& lastKnown, std::size_t limit) override {
        const Result result = connection().read(
            open_->nearPlace, {std::to_string(id), lastKnown, countParameter(limit)}, target());
        NearPlace near;
        if (result.rows() == 0) return near;
        near.key = result.text(0, 0);
        near.before = static_cast<std::size_t>(result.integer(0, 1));
        near.after = static_cast<std::size_t>(result.integer(0, 2));
        near.present = result.integer(0, 3) != 0;
        near.lowestId = result.integer(0, 4);
        near.highestId = result.integer(0, 5);
        if (!result.isNull(0, 6))
            near.statisticsRows =
                static_cast<std::size_t>(std::max<std::int64_t>(0, result.integer(0, 6)));
        return near;
    }

    RowSample sample(const std::vector<double>& fractions, std::size_t windowed,
                     std::int64_t window, std::size_t countLimit) override {
        std::string array;
        for (const double fraction : fractions) {
            char digits[32];
            const auto written = std::to_chars(digits, digits + sizeof digits, fraction);
            array += (array.empty() ? "{" : ",") + std::string(digits, written.ptr);
        }
        const Result result = connection().read(open_->sample,
                                                {array + "}", countParameter(countLimit),
                                                 std::to_string(window), countParameter(windowed)},
                                                target());
        RowSample found;
        if (result.rows() == 0) return found;
        found.lowestId = result.integer(0, 0);
        found.highestId = result.integer(0, 1);
        found.firstKey = result.text(0, 5);
        found.lastKey = result.text(0, 6);
        found.rowsUpTo = static_cast<std::size_t>(result.integer(0, 7));
        for (int row = 0; row < result.rows(); ++row)
            if (!result.isNull(row, 3))
                found.probes.push_back({static_cast<std::size_t>(result.integer(row, 8) - 1),
                                        result.integer(row, 2), result.integer(row, 3),
                                        result.text(row, 4),
                                        static_cast<std::size_t>(result.integer(row, 9))});
        return found;
    }

    std::size_t countRows(std::size_t limit) override {
        const Result result =
            connection().read(statements().countUpTo, {countParameter(limit)}, target());
        return result.rows() > 0 ? static_cast<std::size_t>(result.integer(0, 0)) : 0;
    }

    std::optional<Row> rowAtOffset(std::size_t offset, bool fromLast) override {
        const Result result = connection().read(
            fromLast ? statements().rowAtOffsetFromLast : statements().rowAtOffset,
            {countParameter(offset)}, target());
        if (result.rows() == 0) return std::nullopt;
        return rowAt(result, 0);
    }

    std::optional<Row> firstRowFrom(const std::string& key) override {
        const Result result = connection().read(statements().readFromKey, {key}, target());
        if (result.rows() == 0) return std::nullopt;
        return rowAt(result, 0);
    }

    // The server tells no change of a table but at a cost.
    std::optional<std::int64_t> fileVersion() override { return std::nullopt; }

    // Rows that `filter` accepts, up to `limit`, from `boundary` on in one direction, found by the
    // server: through the trigram index where the table keeps one, by a scan in order otherwise.
    std::vector<Row> readFiltered(const std::optional<std::string>& boundary, std::size_t limit,
                                  const RowFilter& filter, bool forward) {
        if (filter.kind == RowFilter::Kind::Nothing || limit == 0) return {};
        if (filter.kind == RowFilter::Kind::Everything)
            return forward ? readForward(boundary, limit) : readBackward(boundary, limit);
        requireFilterable(filter, columns(), fileName());
        const std::string folded = upperAscii(filter.text);
        if (folded.empty()) return {};
        // The server holds no text with a zero byte or a character cut in half, and takes none
        // as a parameter: such a text is looked for by reading the rows.
        if (folded.find('\0') != std::string::npos || !isUtf8(folded))
            return forward ? TableFile::readForwardFiltered(boundary, limit, filter)
                           : TableFile::readBackwardFiltered(boundary, limit, filter);
        const std::string& name = columns()[filter.column].name;
        const std::string test = quoteIdentifier(name) + " ~ $" + (boundary ? "3" : "2");
        std::vector<Parameter> parameters{countParameter(limit)};
        if (boundary) parameters.push_back(*boundary);
        parameters.push_back(containingExpression(folded));
        // A text that few names hold is looked for among the trigram index's candidates, then
        // put in order; any other is scanned for in order, where the first matches come soon.
        // The server's own estimate cannot tell the two apart.
        const bool amongCandidates = open_->trigramColumns.count(name) &&
                                     characterCount(folded) >= kTrigramLength &&
                                     candidateCount(name, parameters.back()) < kCandidateLimit;
        std::string sql = "SELECT " + statements().selectList + " FROM " + statements().table;
        if (amongCandidates) sql = "SELECT * FROM (" + sql + " WHERE " + test + " OFFSET 0) AS c";
        std::vector<std::string> conditions;
        if (boundary) conditions.push_back(kDialect.orderKey + (forward ? " > $2" : " < $2"));
        if (!amongCandidates) conditions.push_back(test);
        for (std::size_t i = 0; i < conditions.size(); ++i)
            sql += (i ? " AND " : " WHERE ") + conditions[i];
        sql += " ORDER BY " + kDialect.orderKey + (forward ? " ASC" : " DESC") + " LIMIT $1";
        const Result result = connection().readPlannedAfresh(sql, parameters, target());
        std::vector<Row> rows;
        for (int row = 0; row < result.rows(); ++row) rows.push_back(rowAt(result, row));
        return rows;
    }

    // How many names the trigram index offers for `expression`, counting no further than the
    // limit.
    int candidateCount(const std::string& column, const Parameter& expression) {
        const Result result = connection().readPlannedAfresh(
            "SELECT count(*) FROM (SELECT 1 FROM " + statements().table + " WHERE " +
                quoteIdentifier(column) + " ~ $1 LIMIT " + std::to_string(kCandidateLimit) +
                ") AS c",
            {expression}, target());
        return static_cast<int>(result.integer(0, 0));
    }

    Row rowAt(const Result& result, int index) const {
        Row row;
        row.id = result.integer(index, 0);
        row.orderKey = result.text(index, 1);
        row.values.reserve(columns().size());
        for (std::size_t i = 0; i < columns().size(); ++i) {
            const int column = static_cast<int>(i + 2);
            if (result.isNull(index, column)) {
                row.values.emplace_back(std::monostate{});
            } else if (readsAsNumber(columns()[i].kind)) {
                row.values.emplace_back(result.number(index, column));
            } else {
                row.values.emplace_back(result.text(index, column));
            }
        }
        return row;
    }

    // A key just before `beforeKey` (after its present predecessor), or after the last row.
    std::string newKey(const std::optional<std::string>& beforeKey) {
        KeyNeighbours neighbours(connection(), *open_);
        return placeKey(beforeKey, neighbours, target().table);
    }

    // Why a guarded update wrote nothing: the row is gone, or these fields changed meanwhile.
    EngineError refusal(std::int64_t id, const std::vector<FieldChange>& changes) {
        std::vector<Parameter> parameters{std::to_string(id)};
        for (const FieldChange& change : changes)
            parameters.push_back(parameterOf(change.original));
        const Result result =
            connection().read(statements().stillHolds(changes), parameters, target());
        if (result.rows() == 0) return rowGoneError(fileName());
        std::vector<std::string> changed;
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (result.text(0, static_cast<int>(i)) != "t")
                changed.push_back(columns()[changes[i].column].name);
        return conflictError(fileName(), changed);
    }

    std::shared_ptr<OpenTable> open_;
    PlaceEstimates estimates_;
};

class PostgresDriver : public Driver {
public:
    PostgresDriver(const std::string& conninfo, const std::string& alias,
                   const DriverOptions& options)
        : schema_(aliasSchema(alias, options)),
          connection_(std::make_shared<Connection>(conninfo, settingsOf(options, schema_))) {}

    std::string location() const override {
        return connection_->server() + ", esquema \"" + schema_ + "\"";
    }

    bool exists(const std::string& fileName) override {
        requirePlainFileName(fileName);
        return tableNamed(fileName).has_value();
    }

    std::unique_ptr<TableFile> open(const std::string& fileName) override {
        requirePlainFileName(fileName);
        if (connection_->inWork())
            throw EngineError(
                ErrorKind::Other,
                "Tabela aberta durante uma gravação em andamento: " + tableLabel(stemOf(fileName)));
        const std::optional<std::string> table = tableNamed(fileName);
        if (!table) {
            if (!schemaExists())
                throw EngineError(ErrorKind::Missing,
                                  "Esquema do alias não encontrado: " + location());
            throw EngineError(ErrorKind::Missing,
                              "Tabela não encontrada: " + tableLabel(stemOf(fileName)));
        }
        std::shared_ptr<OpenTable>& open = openTables_[*table];
        if (!open) {
            auto made = loadTable(*table, lowerAscii(fileName));
            open = std::move(made);
        }
        return std::make_unique<PostgresTableFile>(open);
    }

    // A table made in one transaction is never left half made.
    Creation create(const TableSchema& schema) override {
        requirePlainFileName(schema.fileName);
        requireUsableColumns(schema);
        for (const SideTable& side : schema.sideTables)
            requireUsableColumns(TableSchema{side.name, side.columns});
        const std::string table = stemOf(schema.fileName);
        if (const auto existing = tableNamed(schema.fileName))
            throw EngineError(ErrorKind::Other, "Tabela já existe: " + tableLabel(*existing));
        const bool schemaMade = schemaExists();
        if (schemaMade) requireOnlyOwnObjects();
        requireCreateRight(schemaMade);
        const std::string quotedSchema = quoteIdentifier(schema_);
        std::string sql;
        if (!schemaMade) sql += "CREATE SCHEMA " + quotedSchema + "; ";
        if (!moneyTypeExists())
            sql += "CREATE DOMAIN " + quotedSchema + "." + quoteIdentifier(kMoneyType) +
                   " AS double precision; ";
        for (const KeptTable& kept : keptTables())
            sql +=
                "CREATE TABLE IF NOT EXISTS " + qualified(kept.name) + " (" + kept.columns + "); ";
        sql += "CREATE TABLE " + tableDefinition(quotedSchema + "." + quoteIdentifier(table),
                                                 schema.columns, schema_);
        for (const SideTable& side : schema.sideTables)
            if (!tableNamed(side.name))
                sql += "; CREATE TABLE " +
                       tableDefinition(quotedSchema + "." + quoteIdentifier(side.name),
                                       side.columns, schema_, side.uniqueColumn);
        // One round trip of several statements is one transaction: all of it is made or none.
        connection_->command(sql, Target{schema.fileName, tableLabel(table)});
        keepLookups(schema.fileName, schema.lookups);
        return Creation::Made;
    }

    void declareSchema(const TableSchema& schema) override {
        declared_.insert_or_assign(lowerAscii(schema.fileName), schema);
    }

    // The server keeps its own pages sound; what is checked here is the table and its rows,
    // what else acts on them, and the rights that working on them needs.
    FileCheck checkFile(const std::string& fileName, PageCheck) override {
        const std::unique_ptr<TableFile> file = open(fileName);
        const std::string table = *tableNamed(fileName);
        const Target target{fileName, tableLabel(table)};
        std::vector<std::string> sideTables;
        if (const auto declared = declared_.find(lowerAscii(fileName)); declared != declared_.end())
            for (const SideTable& side : declared->second.sideTables)
                if (const std::optional<std::string> found = tableNamed(side.name))
                    sideTables.push_back(*found);
        requireNoTriggersOrRules(table, sideTables, target);
        const std::string lacking = lackingRights(rightsOn(table), schema_, table, kFileRights);
        if (!lacking.empty())
            throw EngineError(ErrorKind::ReadOnly,
                              "Sem permissão de gravação na " + target.table + ": " + lacking);
        requireKeptTablesUsable();
        const Result counted =
            connection_->read("SELECT count(*) FROM " + qualified(table), {}, target);
        return FileCheck{file->columns(), std::stoul(counted.text(0, 0))};
    }

    // A side table is a table of the alias's schema of its own name.
    std::unique_ptr<TableFile> openSideTable(const std::string& fileName, const SideTable& table,
                                             bool make) override {
        open(fileName);  // the table file itself
        std::optional<std::string> found = tableNamed(table.name);
        if (!found) {
            if (!make) return nullptr;
            // Another clerk may make it at the same moment: his table serves as well.
            connection_->command(
                "CREATE TABLE IF NOT EXISTS " +
                    tableDefinition(quoteIdentifier(schema_) + "." + quoteIdentifier(table.name),
                                    table.columns, schema_, table.uniqueColumn),
                Target{fileName, tableLabel(table.name)});
            found = tableNamed(table.name);
            if (!found)
                throw EngineError(ErrorKind::Missing,
                                  "Tabela não encontrada: " + tableLabel(table.name));
        }
        std::shared_ptr<OpenTable>& open = openTables_[*found];
        if (!open) open = loadTable(*found, lowerAscii(fileName));
        return std::make_unique<PostgresTableFile>(open);
    }

    void keepLookups(const std::string& fileName,
                     const std::vector<ColumnLookup>& lookups) override {
        if (lookups.empty() || connection_->inWork()) return;
        try {
            const std::optional<std::string> table = tableNamed(fileName);
            if (!table) return;
            const std::string qualified = quoteIdentifier(schema_) + "." + quoteIdentifier(*table);
            // Only what is missing is made, once per run: making an index waits for every
            // clerk's save under way on the table.
            const std::set<std::string> existing = indexesOf(*table);
            std::string sql;
            for (const ColumnLookup& lookup : lookups) {
                const std::string name = lookupIndex(*table, lookup.column, lookup.lookup);
                if (existing.count(name) || !lookupsTried_.insert(name).second) continue;
                const std::string index = quoteIdentifier(name);
                if (lookup.lookup == TextLookup::Equal) {
                    sql += "CREATE INDEX IF NOT EXISTS " + index + " ON " + qualified + " (" +
                           quoteIdentifier(lookup.column) + ", " + kOrderColumn + "); ";
                } else if (const std::optional<std::string> operators = trigramOperators()) {
                    sql += "CREATE INDEX IF NOT EXISTS " + index + " ON " + qualified +
                           " USING gin (" + quoteIdentifier(lookup.column) + " " + *operators +
                           "); ";
                }
            }
            if (sql.empty()) return;
            connection_->command(sql, Target{fileName, tableLabel(*table)});
            if (const auto open = openTables_.find(*table); open != openTables_.end())
                open->second->trigramColumns = trigramColumnsOf(*table, open->second->columns);
        } catch (const EngineError&) {
            // Not allowed or held now: the table keeps answering its lookups by reading.
        }
    }

    // Each unit stores its identity with its rows, in the same transaction, so that a commit
    // whose connection is lost can be asked about later.
    void beginWork() override {
        if (!connection_->inWork()) makeKeptTables();
        connection_->beginWork();
        workIdentity_ = newIdentity();
    }

    void commitWork() override {
        const std::string identity = std::exchange(workIdentity_, std::string());
        const Connection::Commit commit = connection_->commitWork(
            "INSERT INTO " + qualified(savesTable().name) + " (quorvane_save) VALUES ($1)",
            {identity}, savesTarget());
        if (commit == Connection::Commit::Stored) return;
        // The server may have stored the unit before the connection went: it is asked at once,
        // and when it cannot answer the unit stays in doubt until it can.
        std::string why;
        const std::optional<bool> stored = askStored(identity, why);
        if (stored && *stored) return;
        if (stored)
            throw EngineError(ErrorKind::Unreachable,
                              "Conexão perdida com o servidor PostgreSQL (" +
                                  connection_->server() +
                                  ") ao concluir a gravação; o servidor confirma que ela não foi "
                                  "gravada: nada foi gravado, grave de novo");
        throw WorkInDoubt("Conexão perdida com o servidor PostgreSQL (" + connection_->server() +
                              ") ao concluir a gravação; não se sabe se ela foi gravada, pois " +
                              why +
                              ". Gravar de novo pergunta antes ao servidor, e o que ele já tem "
                              "não é gravado outra vez",
                          identity);
    }

    void rollbackWork() noexcept override {
        workIdentity_.clear();
        connection_->rollbackWork();
    }

    bool workStored(const std::string& identity) override {
        std::string why;
        if (const std::optional<bool> stored = askStored(identity, why)) return *stored;
        throw EngineError(ErrorKind::Unreachable,
                          "Ainda não se sabe se a gravação interrompida pela perda da conexão "
                          "com o servidor PostgreSQL (" +
                              connection_->server() + ") foi gravada, pois " + why +
                              ": nada foi gravado de novo, grave outra vez mais tarde");
    }

private:
    // Each session holds the alias open, so that no restore swaps its tables meanwhile.
    static ConnectionSettings settingsOf(const DriverOptions& options, const std::string& schema) {
        ConnectionSettings settings;
        settings.lockTimeout = options.lockTimeout;
        settings.sessionHold = sharedHoldStatement(schema);
        return settings;
    }

    // The schema named after the alias, refused before anything connects when it is the
    // server's or, unless allowed, the database's public one.
    static std::string aliasSchema(const std::string& alias, const DriverOptions& options) {
        std::string schema = lowerAscii(alias);
        requireAliasSchemaName(schema, options.publicSchemaAllowed);
        return schema;
    }

    std::string tableLabel(const std::string& table) const {
        return "tabela \"" + table + "\" do " + location();
    }

    std::string qualified(const std::string& table) const {
        return quoteIdentifier(schema_) + "." + quoteIdentifier(table);
    }

    Target schemaTarget() const { return Target{"", location()}; }
    Target savesTarget() const { return Target{"", tableLabel(savesTable().name)}; }

    bool relationExists(const std::string& name) {
        return connection_
                   ->read(
                       "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                       "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2",
                       {schema_, name}, schemaTarget())
                   .rows() > 0;
    }

    // What the role may do with `table` of the schema; nothing when there is no such table.
    Rights rightsOn(const std::string& table) {
        const Result result = connection_->read(
            "SELECT pg_catalog.has_schema_privilege(n.oid, 'USAGE'), "
            "pg_catalog.has_table_privilege(c.oid, 'SELECT'), "
            "pg_catalog.has_table_privilege(c.oid, 'INSERT'), "
            "pg_catalog.has_table_privilege(c.oid, 'UPDATE'), "
            "pg_catalog.has_table_privilege(c.oid, 'DELETE'), current_user::text FROM "
            "pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = $1 AND c.relname = $2",
            {schema_, table}, schemaTarget());
        Rights rights;
        if (result.rows() == 0) return rights;
        rights.schemaUsage = result.text(0, 0) == "t";
        for (std::size_t i = 0; i < kFileRights.size(); ++i)
            if (result.text(0, static_cast<int>(i + 1)) == "t")
                rights.granted.insert(kFileRights[i]);
        rights.user = result.text(0, 5);
        return rights;
    }

    // Refuses to make the alias's tables in a schema that another program's objects share.
    void requireOnlyOwnObjects() {
        const std::vector<std::string> foreign =
            foreignObjects(*connection_, schema_, schemaTarget());
        if (foreign.empty()) return;
        throw EngineError(ErrorKind::Other,
                          "O esquema \"" + schema_ + "\" já existe no " + connection_->server() +
                              " e guarda o que o QUORVANE não fez (" + namesForMessage(foreign) +
                              "): as tabelas do alias não são feitas no meio disso. Ponha o "
                              "alias em outro banco (dbname= na conexão do aliases.ini) ou dê a "
                              "ele outro nome, ou tire esses objetos do esquema");
    }

    // Refuses, saying which right is lacking, a create that the role may not make: the schema
    // needs CREATE on the database, a table CREATE on the schema.
    void requireCreateRight(bool schemaMade) {
        const Result result = connection_->read(
            "SELECT pg_catalog.has_database_privilege(pg_catalog.current_database(), 'CREATE'), "
            "COALESCE((SELECT pg_catalog.has_schema_privilege(oid, 'CREATE') FROM "
            "pg_catalog.pg_namespace WHERE nspname = $1), false), current_user::text, "
            "pg_catalog.current_database()::text",
            {schema_}, schemaTarget());
        const std::string user = result.text(0, 2);
        const std::string database = result.text(0, 3);
        if (!schemaMade && result.text(0, 0) != "t")
            throw EngineError(ErrorKind::ReadOnly,
                              "O usuário \"" + user + "\" não tem o direito CREATE no banco \"" +
                                  database + "\", que faz o esquema \"" + schema_ +
                                  "\" do alias: peça-o ao administrador do banco (GRANT CREATE "
                                  "ON DATABASE " +
                                  quoteIdentifier(database) + " TO " + quoteIdentifier(user) + ")");
        if (schemaMade && result.text(0, 1) != "t")
            throw EngineError(ErrorKind::ReadOnly,
                              "O usuário \"" + user + "\" não tem o direito CREATE no esquema \"" +
                                  schema_ + "\" do " + connection_->server() +
                                  ": peça-o ao administrador do banco (GRANT CREATE ON SCHEMA " +
                                  quoteIdentifier(schema_) + " TO " + quoteIdentifier(user) + ")");
    }

    // Refuses a table on which triggers or rules act, or on its side tables or the tables kept
    // beside it: they change what is stored and read, and the program makes none.
    void requireNoTriggersOrRules(const std::string& table,
                                  const std::vector<std::string>& sideTables,
                                  const Target& target) {
        std::vector<std::string> tables{table};
        tables.insert(tables.end(), sideTables.begin(), sideTables.end());
        for (const KeptTable& kept : keptTables()) tables.push_back(kept.name);
        const std::vector<std::string> found =
            triggersAndRules(*connection_, schema_, tables, target);
        if (found.empty()) return;
        throw EngineError(ErrorKind::Corrupt,
                          namesForMessage(found) + " (" + location() +
                              "): o QUORVANE não faz gatilhos nem regras, que mudam o que se "
                              "grava e se lê nas tabelas. Se não foram postos de propósito por "
                              "quem administra o banco, remova-os (DROP TRIGGER, DROP RULE) e "
                              "confira os registros com uma cópia de segurança");
    }

    // Refuses, saying what is lacking, an alias whose saves could not be stored: a kept table
    // that is missing and that the role may not make, or one that it may not write.
    void requireKeptTablesUsable() {
        for (const KeptTable& kept : keptTables()) {
            const std::string label = tableLabel(kept.name);
            if (relationExists(kept.name)) {
                const std::string lacking =
                    lackingRights(rightsOn(kept.name), schema_, kept.name, kSaveRights);
                if (!lacking.empty())
                    throw EngineError(ErrorKind::ReadOnly, "Sem permissão de gravação na " + label +
                                                               ", que guarda " + kept.purpose +
                                                               ": " + lacking);
                continue;
            }
            const Result result = connection_->read(
                "SELECT COALESCE((SELECT pg_catalog.has_schema_privilege(oid, 'CREATE') FROM "
                "pg_catalog.pg_namespace WHERE nspname = $1), false), current_user::text",
                {schema_}, schemaTarget());
            if (result.text(0, 0) != "t")
                throw EngineError(ErrorKind::ReadOnly, missingKeptTable(kept, result.text(0, 1)));
        }
    }

    std::string missingKeptTable(const KeptTable& kept, const std::string& user) const {
        return "Falta a " + tableLabel(kept.name) + ", que guarda " + kept.purpose +
               ", e o usuário \"" + user +
               "\" não tem o direito CREATE no esquema para fazê-la: quem o tem a faz ao gravar "
               "uma vez com o QUORVANE, ou peça esse direito ao administrador do banco (GRANT "
               "CREATE ON SCHEMA " +
               quoteIdentifier(schema_) + " TO " + quoteIdentifier(user) + ")";
    }

    // Makes the kept tables that an alias made by an earlier version lacks, where the role may,
    // and forgets the identities of saves too old to be asked about; once per run.
    void makeKeptTables() {
        if (keptTablesMade_) return;
        for (const KeptTable& kept : keptTables()) {
            if (relationExists(kept.name)) continue;
            try {
                connection_->command("CREATE TABLE IF NOT EXISTS " + qualified(kept.name) + " (" +
                                         kept.columns + ")",
                                     Target{"", tableLabel(kept.name)});
            } catch (const EngineError& error) {
                if (relationExists(kept.name)) continue;  // another clerk made it meanwhile
                if (error.kind() != ErrorKind::ReadOnly) throw;
                throw EngineError(ErrorKind::ReadOnly, missingKeptTable(kept, currentUser()));
            }
        }
        try {
            connection_->write("DELETE FROM " + qualified(savesTable().name) +
                                   " WHERE quorvane_stored < pg_catalog.now() - interval '" +
                                   kSavesKept + "'",
                               {}, savesTarget());
        } catch (const EngineError&) {
            // Without the right to forget them the identities stay; the saves go on.
        }
        keptTablesMade_ = true;
    }

    std::string currentUser() {
        return connection_->read("SELECT current_user::text", {}, schemaTarget()).text(0, 0);
    }

    // Whether the save `identity` was stored, as the server answers now; empty, saying why in
    // `why`, when it cannot answer yet. The question tries to store the identity itself and then
    // drops the try: a stored save's identity refuses it, one that was not stored lets it in,
    // and a save that the server still concludes holds it, so the try waits for its end (as
    // long as a write waits for a lock).
    std::optional<bool> askStored(const std::string& identity, std::string& why) {
        if (connection_->inWork())
            throw EngineError(ErrorKind::Other,
                              "Já há uma gravação em andamento em " + connection_->server());
        try {
            connection_->beginWork();
        } catch (const EngineError& error) {
            why = error.kind() == ErrorKind::Unreachable ? "o servidor não responde"
                                                         : std::string(error.what());
            return std::nullopt;
        }
        try {
            const Result tried = connection_->write(
                "INSERT INTO " + qualified(savesTable().name) +
                    " (quorvane_save) VALUES ($1) ON CONFLICT DO NOTHING RETURNING 1",
                {identity}, savesTarget());
            connection_->rollbackWork();
            return tried.rows() == 0;
        } catch (const EngineError& error) {
            connection_->rollbackWork();
            why = error.kind() == ErrorKind::Locked ? "o servidor ainda a está concluindo"
                                                    : std::string(error.what());
            return std::nullopt;
        }
    }

    // The table of the schema that stands for `fileName`'s stem, without regard to case.
    std::optional<std::string> tableNamed(const std::string& fileName) {
        const Result result = connection_->read(
            "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
            "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')",
            {schema_}, schemaTarget());
        std::vector<std::string> names;
        for (int row = 0; row < result.rows(); ++row) names.push_back(result.text(row, 0));
        return nameWithoutCase(names, stemOf(fileName));
    }

    // The index names of `table`.
    std::set<std::string> indexesOf(const std::string& table) {
        const Result kept = connection_->read(
            "SELECT indexname FROM pg_catalog.pg_indexes WHERE schemaname = $1 AND "
            "tablename = $2",
            {schema_, table}, schemaTarget());
        std::set<std::string> names;
        for (int row = 0; row < kept.rows(); ++row) names.insert(kept.text(row, 0));
        return names;
    }

    // The columns of `table` whose names it keeps in a trigram index.
    std::set<std::string> trigramColumnsOf(const std::string& table,
                                           const std::vector<ColumnSpec>& columns) {
        const std::set<std::string> indexes = indexesOf(table);
        std::set<std::string> kept;
        for (const ColumnSpec& column : columns)
            if (indexes.count(lookupIndex(table, column.name, TextLookup::Contains)))
                kept.insert(column.name);
        return kept;
    }

    // The trigram operators of the database's pg_trgm, schema-qualified; empty without it, and
    // the searches then scan.
    std::optional<std::string> trigramOperators() {
        const Result result = connection_->read(
            "SELECT n.nspname FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n ON "
            "n.oid = e.extnamespace WHERE e.extname = 'pg_trgm'",
            {}, schemaTarget());
        if (result.rows() == 0) return std::nullopt;
        return quoteIdentifier(result.text(0, 0)) + ".gin_trgm_ops";
    }

    bool schemaExists() {
        return connection_
                   ->read("SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = $1", {schema_},
                          schemaTarget())
                   .rows() > 0;
    }

    bool moneyTypeExists() {
        return connection_
                   ->read(
                       "SELECT 1 FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON "
                       "n.oid = t.typnamespace WHERE n.nspname = $1 AND t.typname = $2",
                       {schema_, kMoneyType}, schemaTarget())
                   .rows() > 0;
    }

    std::shared_ptr<OpenTable> loadTable(const std::string& table, const std::string& fileName) {
        Target target{fileName, tableLabel(table)};
        // Without the rights the server shows no column of the table: the refusal says which.
        const std::string lacking = lackingRights(rightsOn(table), schema_, table, kReadRights);
        if (!lacking.empty())
            throw EngineError(ErrorKind::Other,
                              "Sem permissão de leitura da " + target.table + ": " + lacking);
        const Result result = connection_->read(
            "SELECT column_name, data_type, character_maximum_length, domain_name FROM "
            "information_schema.columns WHERE table_schema = $1 AND table_name = $2 ORDER BY "
            "ordinal_position",
            {schema_, table}, target);
        bool hasId = false;
        bool hasOrder = false;
        std::vector<ColumnSpec> columns;
        std::vector<std::string> selected;
        for (int row = 0; row < result.rows(); ++row) {
            const std::string name = result.text(row, 0);
            const std::string type = result.text(row, 1);
            if (lowerAscii(name) == kIdColumn) {
                hasId = true;
            } else if (lowerAscii(name) == kOrderColumn) {
                hasOrder = true;
            } else {
                const int width =
                    result.isNull(row, 2) ? 0 : static_cast<int>(result.integer(row, 2));
                columns.push_back(columnFromType(name, type, width, result.text(row, 3)));
                // The server's own money type spells its amounts with symbols; as an exact
                // number it reads as one.
                selected.push_back(quoteIdentifier(name) + (type == "money" ? "::numeric" : ""));
            }
        }
        if (!hasId || !hasOrder)
            throw EngineError(ErrorKind::Schema, "Tabela sem as colunas " + kIdColumn + " e " +
                                                     kOrderColumn + ": " + target.table);
        auto open = std::make_shared<OpenTable>(
            connection_, std::move(target), quoteIdentifier(schema_) + "." + quoteIdentifier(table),
            std::move(columns), selected);
        open->trigramColumns = trigramColumnsOf(table, open->columns);
        return open;
    }

    std::string schema_;
    std::shared_ptr<Connection> connection_;
    std::string workIdentity_;            // the open unit's
    bool keptTablesMade_ = false;         // the kept tables were looked for in this run
    std::set<std::string> lookupsTried_;  // the lookups' indexes made or tried in this run
    std::map<std::string, std::shared_ptr<OpenTable>> openTables_;
    // The schemas the program declared, by file name in lower case: what a check looks at
    // beside each table.
    std::map<std::string, TableSchema> declared_;
};

}  // namespace

std::unique_ptr<Driver> openDriver(const std::string& conninfo, const std::string& alias,
                                   const DriverOptions& options) {
    return std::make_unique<PostgresDriver>(conninfo, alias, options);
}

}  // namespace engine::postgres
