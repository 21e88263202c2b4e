#pragma once

// What a table file keeps so that the program's lookups by a text column do not read every row,
// and the SQL that evaluates a row filter. Internal to the SQLite driver.
//
// An Equal lookup keeps an index on (column, order key): the stock searches find a product's next
// row at once. A Contains lookup keeps an index on (order key, column), which lets a filter scan
// read the names alone, and a trigram index of the names with the letters a to z made capitals,
// kept by triggers in the same transaction as every write, so that a text of three characters or
// more is found among few candidates. The program never sees any of them.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/sqlite/connection.h"
#include "engine/table_rules.h"

namespace engine::sqlite {

// What one visible column of an open file keeps.
struct ColumnIndexes {
    bool equal = false;    // the index on (column, order key)
    bool scan = false;     // the index on (order key, column)
    bool trigram = false;  // the trigram index with its three triggers
};

// The statements that make what `lookup` needs over column `column` of table `table` (its name
// alone) in schema `schema` ("main", "file2", ...), filled from the rows already there.
std::vector<std::string> lookupStatements(const std::string& schema, const std::string& table,
                                          const std::string& column, TextLookup lookup);

// The statements that drop whatever part of `lookup`'s objects over `column` the schema holds.
std::vector<std::string> dropLookupStatements(const std::string& schema, const std::string& column,
                                              TextLookup lookup);

// What the file's schema keeps for each of `columns`, whole; a part alone counts for nothing.
std::vector<ColumnIndexes> keptIndexes(Connection& connection, const AttachedFile& file,
                                       const std::vector<ColumnSpec>& columns);

// True when `indexes` answer `lookup` whole.
bool answers(const ColumnIndexes& indexes, TextLookup lookup);

// Adds to the connection the function quorvane_contains_folded(text, part), which evaluates
// RowFilter::Kind::ContainsFolded with `part` already folded; and tells whether the connection's
// upper() folds the letters a to z alone, as the trigram index needs.
void addFilterFunctions(sqlite3* database);
bool upperFoldsAsciiOnly(sqlite3* database);

// The trigram index's query for the text `folded` as one run of characters.
std::string trigramPhrase(const std::string& folded);

// How many characters a UTF-8 text holds.
std::size_t characterCount(const std::string& text);

// The names of the objects of a lookup: the trigram index (a virtual table) and the two plain
// indexes over `column`.
std::string trigramTable(const std::string& column);
std::string scanIndex(const std::string& column);

}  // namespace engine::sqlite
