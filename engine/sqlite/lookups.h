#pragma once

// What a table file keeps so that the program's lookups by a text column do not read every row,
// and the SQL that evaluates a row filter. Internal to the SQLite driver.
//
// An Equal lookup keeps an index on (column, order key): the stock searches find a product's next
// row at once. A Contains lookup keeps an index on (order key, column), which lets a filter scan
// read the names alone; a trigram index of the names with the letters a to z made capitals, so
// that a text of three characters or more is found among few candidates; and a table of the
// short grams (each byte and each pair of bytes) of the same folded names by block of row ids, so
// that a shorter text that few names hold is looked for in a few blocks of rows. Triggers keep
// both in the same transaction as every write, by this program or another. The program never
// sees any of them.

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
    bool grams = false;    // the short grams by block with their two triggers
};

// The parts of what answers a lookup, each made, dropped and found whole.
enum class LookupPart { Equal, Scan, Trigram, Grams };

// The parts that answer `lookup`.
std::vector<LookupPart> lookupParts(TextLookup lookup);

// True when `indexes` hold `part` whole.
bool holds(const ColumnIndexes& indexes, LookupPart part);

// The statements that make `part` over column `column` of table `table` (its name alone) in
// schema `schema` ("main", "file2", ...), filled from the rows already there: the table first,
// then its fill, then the triggers that keep it.
std::vector<std::string> partStatements(const std::string& schema, const std::string& table,
                                        const std::string& column, LookupPart part);

// The statements that drop whatever of `part` over `column` the schema holds.
std::vector<std::string> dropPartStatements(const std::string& schema, const std::string& column,
                                            LookupPart part);

// The statements of every part of `lookup`, as partStatements and dropPartStatements give them.
std::vector<std::string> lookupStatements(const std::string& schema, const std::string& table,
                                          const std::string& column, TextLookup lookup);
std::vector<std::string> dropLookupStatements(const std::string& schema, const std::string& column,
                                              TextLookup lookup);

// What the file's schema keeps for each of `columns`, by whole parts.
std::vector<ColumnIndexes> keptIndexes(Connection& connection, const AttachedFile& file,
                                       const std::vector<ColumnSpec>& columns);

// True when `indexes` answer `lookup` whole.
bool answers(const ColumnIndexes& indexes, TextLookup lookup);

// Adds to the connection the function quorvane_contains_folded(text, part), which evaluates
// RowFilter::Kind::ContainsFolded with `part` already folded, and the aggregate that fills the
// short grams; and tells whether the connection's upper() folds the letters a to z alone, as the
// trigram index and the short grams need.
void addFilterFunctions(sqlite3* database);
bool upperFoldsAsciiOnly(sqlite3* database);

// The trigram index's query for the text `folded` as one run of characters.
std::string trigramPhrase(const std::string& folded);

// The grams that every name holding the bytes of `folded` (not empty) holds too, as the short
// grams table keeps them: the byte itself, or the distinct pairs of bytes (a few of them).
std::vector<std::string> shortGrams(const std::string& folded);

// The blocks of schema `schema`'s short grams over `column` that hold each of `count` grams,
// bound from parameter `first` on: a query of one column, "block".
std::string gramBlocksQuery(const std::string& schema, const std::string& column, std::size_t count,
                            int first);

// The block of the short grams that row id `id` lies in, and the condition that it lies in block
// `block`.
std::string gramBlockOf(const std::string& id);
std::string inGramBlock(const std::string& id, const std::string& block);

// How many characters a UTF-8 text holds.
std::size_t characterCount(const std::string& text);

// The names of the objects of a lookup: the trigram index (a virtual table) and the two plain
// indexes over `column`.
std::string trigramTable(const std::string& column);
std::string scanIndex(const std::string& column);

}  // namespace engine::sqlite
