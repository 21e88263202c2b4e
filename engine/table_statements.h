#pragma once

// The SQL of every operation on one table, written once for both drivers. Each driver says how its
// SQL marks a parameter, orders the order key and compares two fields that may both be empty.

#include <string>
#include <vector>

#include "engine/driver.h"

namespace engine {

struct SqlDialect {
    char parameterMark;    // '?' for SQLite (?1, ?2, ...), '$' for PostgreSQL ($1, $2, ...)
    std::string orderKey;  // the order column as it is compared and sorted
    std::string sameAs;    // the comparison that holds for two equal values and for two NULLs
};

// The statements of one table. Parameters are numbered from 1 in the order each says.
struct TableStatements {
    // `table` is quoted and qualified; `selected` has one expression per column of `columns`,
    // which the rows read give back after the id and the order key.
    TableStatements(const SqlDialect& dialect, const std::string& table,
                    const std::vector<ColumnSpec>& columns,
                    const std::vector<std::string>& selected);

    std::string placeholder(std::size_t number) const;

    // Read up to (1) rows: the first ones, those after the key (2), the last ones, those before
    // the key (2).
    std::string readFirst, readAfter, readLast, readBefore;
    // As readAfter and readBefore, from the key that the row of id (3) holds now, or the key (2)
    // when that row is gone.
    std::string readAfterRow, readBeforeRow;
    std::string readById;   // the row of id (1)
    std::string insertRow;  // order key (1), then one value per column; gives the row back
    std::string appendRow;  // as insertRow, giving nothing back
    std::string removeRow;  // the row of id (1)

    // The ids and order keys of up to (1) rows, nearest first: the last ones, those before the key
    // (2), the first ones, those after the key (2).
    std::string keysLast, keysBefore, keysFirst, keysAfter;
    std::string keyById;   // the order key of the row of id (1)
    std::string rekeyRow;  // gives the row of id (1) the order key (2)

    // Places in the order. The row with (1) rows before it, or after it; the first row at or
    // after the key (1).
    std::string rowAtOffset, rowAtOffsetFromLast, readFromKey;
    // For the key that the row of id (1) holds now, or the key (2) when that row is gone: that
    // key, the rows before it and after it each counted up to (3), whether a row holds it, and
    // the lowest and highest ids.
    std::string nearPlace;
    std::string idRange;  // the lowest and highest ids
    // The id and order key of the first row whose id is at least (1), and how many rows hold the
    // ids from (1) on, fewer than (2) on.
    std::string idFrom;
    std::string countUpTo;  // the rows, counted up to (1)

    // The first row in order whose column `field` holds the text (1), or is empty or NULL when
    // `emptyText`; after the key that comes next, when `afterKey`.
    std::string findForward(const std::string& field, bool emptyText, bool afterKey) const;
    // Sets the n changed fields to (1)..(n) on the row of id (n + 1) only while each still holds
    // (n + 2)..(2n + 1); gives the row back.
    std::string guardedUpdate(const std::vector<FieldChange>& changes) const;
    // For the row of id (1): whether each changed field still holds (2)..(n + 1), as a truth
    // value.
    std::string stillHolds(const std::vector<FieldChange>& changes) const;

    SqlDialect dialect;
    std::string table;
    std::vector<std::string> fields;  // the columns' names, quoted
    std::string selectList;           // id, order key, then the columns
};

}  // namespace engine
