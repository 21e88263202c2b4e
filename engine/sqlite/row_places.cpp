/*
 * Answers where a key stands among a table's rows and which row stands at a given place, and reads
 * or rewrites the keys around a place. Both place lookups first drop what they remember if the
 * file's version has moved, then take the row count, then count index entries from the nearest of
 * the two ends and the last place found. Each successful lookup leaves its result as the next
 * starting place, so scrolling nearby costs little. The neighbour reads remember nothing and run
 * statements written elsewhere.
 */
#include "engine/sqlite/row_places.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace engine::sqlite {

namespace {

// The first bound of a count; each round counts four times as far from every known place.
constexpr std::size_t kFirstLimit = 64;

}  // namespace

RowPlaces::RowPlaces(Connection& connection, const AttachedFile& file, std::string idColumn,
                     std::string orderColumn)
    : connection_(connection),
      file_(file),
      table_(file.table),
      idColumn_(std::move(idColumn)),
      orderColumn_(std::move(orderColumn)) {}

// The change count covers the whole connection, so a write to another attached file moves this
// number too; that costs a recount, never a stale answer. Compare results for equality only: a
// hash has no order.
std::int64_t RowPlaces::fileVersion() {
    // data_version moves when another connection commits; total_changes when this one writes;
    // neither compares across the connection's SQLite connections, which its generation counts.
    StatementUse query(connection_, "PRAGMA " + quoteIdentifier(file_.schema) + ".data_version",
                       file_);
    const std::int64_t version =
        connection_.step(query.get(), file_) ? sqlite3_column_int64(query.get(), 0) : -1;
    const std::int64_t changes = sqlite3_total_changes64(connection_.handle());
    // The three folded into one number (FNV-1a over their bytes).
    std::uint64_t folded = 14695981039346656037u;
    for (const std::int64_t part : {std::int64_t{connection_.generation()}, version, changes}) {
        for (int shift = 0; shift < 64; shift += 8) {
            folded ^= (static_cast<std::uint64_t>(part) >> shift) & 0xFF;
            folded *= 1099511628211u;
        }
    }
    return static_cast<std::int64_t>(folded);
}

// The version starts out empty, so the first call always counts as a change. The row count and the
// known place go together because places counted from the last row are derived from the total.
void RowPlaces::forgetIfChanged() {
    const std::int64_t version = fileVersion();
    if (version == version_) return;
    version_ = version;
    rowCount_.reset();
    known_.reset();
}

// Counts once per version, so callers run forgetIfChanged first.
std::size_t RowPlaces::rowCount() {
    if (!rowCount_) {
        StatementUse query(connection_, "SELECT count(*) FROM " + table_, file_);
        rowCount_ = connection_.step(query.get(), file_)
                        ? static_cast<std::size_t>(sqlite3_column_int64(query.get(), 0))
                        : 0;
    }
    return *rowCount_;
}

bool RowPlaces::holds(const std::string& key) {
    StatementUse query(connection_, "SELECT 1 FROM " + table_ + " WHERE " + orderColumn_ + " = ?1",
                       file_);
    bindText(connection_, file_, query.get(), 1, key);
    return connection_.step(query.get(), file_);
}

// The inner LIMIT ends the walk early, so a result equal to `limit` means "that many or more".
// Parameters are numbered explicitly, so the high key stays ?3 even when there is no low key and
// ?2 is not in the SQL.
std::size_t RowPlaces::countBetween(const std::optional<std::string>& low,
                                    const std::optional<std::string>& high, std::size_t limit) {
    std::string where;
    if (low) where += orderColumn_ + " > ?2";
    if (high) where += std::string(low ? " AND " : "") + orderColumn_ + " < ?3";
    StatementUse query(connection_,
                       "SELECT count(*) FROM (SELECT 1 FROM " + table_ +
                           (where.empty() ? "" : " WHERE " + where) + " LIMIT ?1)",
                       file_);
    sqlite3_bind_int64(query.get(), 1, asParameter(limit));
    if (low) bindText(connection_, file_, query.get(), 2, *low);
    if (high) bindText(connection_, file_, query.get(), 3, *high);
    return connection_.step(query.get(), file_)
               ? static_cast<std::size_t>(sqlite3_column_int64(query.get(), 0))
               : 0;
}

// Offset 0 is the row right next to the boundary, or the end row itself when there is no boundary.
std::optional<std::pair<std::int64_t, std::string>> RowPlaces::rowFrom(
    const std::optional<std::string>& boundary, bool ascending, std::size_t offset) {
    std::string sql = "SELECT " + idColumn_ + ", " + orderColumn_ + " FROM " + table_;
    if (boundary) sql += " WHERE " + orderColumn_ + (ascending ? " > ?2" : " < ?2");
    sql += " ORDER BY " + orderColumn_ + (ascending ? " ASC" : " DESC") + " LIMIT 1 OFFSET ?1";
    StatementUse query(connection_, sql, file_);
    sqlite3_bind_int64(query.get(), 1, asParameter(offset));
    if (boundary) bindText(connection_, file_, query.get(), 2, *boundary);
    if (!connection_.step(query.get(), file_)) return std::nullopt;
    const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 1));
    return std::make_pair(sqlite3_column_int64(query.get(), 0), std::string(key ? key : ""));
}

// With 1000 rows and a present key that has 900 before it, both ends reach the limit of 64. At 256
// the count from the last row finds 99, and 999 - 99 gives 900. The sums take each key to belong
// to one row at most.
RowPlace RowPlaces::placeOf(const std::string& key) {
    forgetIfChanged();
    const std::size_t total = rowCount();
    if (known_ && known_->key == key) return {known_->rowsBefore, total};
    const bool present = holds(key);

    // Each way counts the rows between the key and a known place, and says what that makes.
    struct Way {
        std::optional<std::string> low, high;
        std::size_t base;
        bool subtract;
    };
    std::vector<Way> ways{
        {std::nullopt, key, 0, false},                         // from the first row
        {key, std::nullopt, total - (present ? 1 : 0), true},  // from the last row
    };
    // The bounds are exclusive, so whichever present key lies lower is adjusted for by one. From a
    // present key with 500 before it, a key 10 rows further on has 501 + 10 = 511 before it; a
    // present key 10 rows back has 499 - 10 = 489. The string comparison here must order keys as
    // the SQL comparison does.
    if (known_) {
        if (known_->key < key)
            ways.push_back(
                {known_->key, key, known_->rowsBefore + (known_->present ? 1 : 0), false});
        else
            ways.push_back({key, known_->key, known_->rowsBefore - (present ? 1 : 0), true});
    }
    for (std::size_t limit = kFirstLimit;; limit *= 4) {
        for (const Way& way : ways) {
            const std::size_t between = countBetween(way.low, way.high, limit);
            // Exactly `limit` rows may be a cut-off count, so it is tried again with a larger
            // limit. The loop ends because the limit outgrows the table.
            if (between == limit) continue;
            const std::size_t before = way.subtract ? way.base - between : way.base + between;
            // An absent key is remembered too; `present` tells later sums whether it takes up a
            // place.
            known_ = KnownPlace{key, before, present};
            return {before, total};
        }
    }
}

std::optional<std::int64_t> RowPlaces::idAtPlace(std::size_t rowsBefore) {
    forgetIfChanged();
    const std::size_t total = rowCount();
    if (total == 0) return std::nullopt;
    // Places count from 0, so the last row has total - 1 before it.
    const std::size_t target = std::min(rowsBefore, total - 1);

    // The nearest known place to count on from: the first row, the last row or the one found last.
    std::optional<std::string> boundary;
    bool ascending = true;
    std::size_t offset = target;
    if (total - 1 - target < offset) {
        ascending = false;
        offset = total - 1 - target;
    }
    // With 1000 rows, target 990 is 9 from the last row; from a present key at place 985 the next
    // row is 986, so the offset is 4. The known row itself fits neither branch, since the boundary
    // excludes it, and is counted from an end.
    if (known_) {
        const std::size_t after = known_->rowsBefore + (known_->present ? 1 : 0);
        if (target >= after && target - after < offset) {
            boundary = known_->key;
            ascending = true;
            offset = target - after;
        } else if (target < known_->rowsBefore && known_->rowsBefore - 1 - target < offset) {
            // Checking `target < rowsBefore` first keeps this unsigned subtraction from wrapping.
            boundary = known_->key;
            ascending = false;
            offset = known_->rowsBefore - 1 - target;
        }
    }
    const auto found = rowFrom(boundary, ascending, offset);
    if (!found) return std::nullopt;
    known_ = KnownPlace{found->second, target, true};
    return found->first;
}

KeyNeighbours::KeyNeighbours(Connection& connection, const AttachedFile& file,
                             const TableStatements& statements)
    : connection_(connection), file_(file), statements_(statements) {}

// Without a key the reading starts from the table's end, through a statement that takes no second
// parameter.
std::vector<order_key::KeyedRow> KeyNeighbours::before(const std::optional<std::string>& key,
                                                       std::size_t limit) {
    return read(key ? statements_.keysBefore : statements_.keysLast, key, limit);
}

std::vector<order_key::KeyedRow> KeyNeighbours::after(const std::optional<std::string>& key,
                                                      std::size_t limit) {
    return read(key ? statements_.keysAfter : statements_.keysFirst, key, limit);
}

// Opens no write of its own: the caller holds the write scope, so the new keys and the inserted
// row commit together.
void KeyNeighbours::rekey(const std::vector<order_key::KeyedRow>& rows) {
    for (const order_key::KeyedRow& row : rows) {
        StatementUse statement(connection_, statements_.rekeyRow, file_);
        sqlite3_bind_int64(statement.get(), 1, row.id);
        bindText(connection_, file_, statement.get(), 2, row.key);
        connection_.step(statement.get(), file_);
    }
}

std::optional<std::string> KeyNeighbours::keyOf(std::int64_t id) {
    StatementUse query(connection_, statements_.keyById, file_);
    sqlite3_bind_int64(query.get(), 1, id);
    if (!connection_.step(query.get(), file_)) return std::nullopt;
    return textAt(query.get(), 0);
}

// Every statement passed here takes the limit as parameter 1 and the key, if any, as parameter 2,
// and returns id then key. Rows keep the order the statement gives them.
std::vector<order_key::KeyedRow> KeyNeighbours::read(const std::string& sql,
                                                     const std::optional<std::string>& key,
                                                     std::size_t limit) {
    StatementUse query(connection_, sql, file_);
    sqlite3_bind_int64(query.get(), 1, asParameter(limit));
    if (key) bindText(connection_, file_, query.get(), 2, *key);
    std::vector<order_key::KeyedRow> rows;
    while (connection_.step(query.get(), file_))
        rows.push_back({sqlite3_column_int64(query.get(), 0), textAt(query.get(), 1)});
    return rows;
}

}  // namespace engine::sqlite
