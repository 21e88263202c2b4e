#pragma once

// What every driver keeps the same about table files: how a file's table and its two invisible
// columns are named, which names and schemas are usable, and how a refused update is worded.

#include <optional>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/order_places.h"

namespace engine {

// The two columns that every table keeps besides the fields; the program never sees them.
inline const std::string kIdColumn = "quorvane_id";
inline const std::string kOrderColumn = "quorvane_order";

// The text with the ASCII letters A to Z made lower case; file names compare so.
std::string lowerAscii(std::string text);

// The byte made a capital when it is one of the ASCII letters a to z, else as it is: the folding
// of the product search.
inline char upperAsciiByte(char character) {
    return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                                : character;
}

// The text with the ASCII letters a to z made capitals, every other byte as it is.
std::string upperAscii(std::string text);

// True when `text` is whole UTF-8; a text cut inside a character is not.
bool isUtf8(const std::string& text);

// Quotes an identifier for SQL: "C.U." stays "C.U.", a quote inside is doubled.
std::string quoteIdentifier(const std::string& name);

// The table inside a file is named after the file's stem: "tabela2.db" holds "tabela2".
std::string stemOf(const std::string& fileName);

// Throws EngineError(Other) for a file name that is empty or names a path.
void requirePlainFileName(const std::string& fileName);

// Throws EngineError(Other) for a schema with an unnamed column or two columns of one name
// (compared without regard to case, the two invisible columns included).
void requireUsableColumns(const TableSchema& schema);

// The name among `names` that stands for `wanted` without regard to case: the exact one when
// present, else the first in byte order; empty when none does.
std::optional<std::string> nameWithoutCase(const std::vector<std::string>& names,
                                           const std::string& wanted);

// Throws EngineError(Other) unless `values` has one entry per column and `beforeKey`, when
// given, is a well-formed order key.
void requireInsertable(const std::optional<std::string>& beforeKey, std::size_t valueCount,
                       std::size_t columnCount, const std::string& fileName);

// Throws EngineError(Other) when `filter` looks into a column that the file lacks or that holds
// no text.
void requireFilterable(const RowFilter& filter, const std::vector<ColumnSpec>& columns,
                       const std::string& fileName);

// Throws EngineError(Other) when a change names a column the file lacks or one column twice.
void requireDistinctColumns(const std::vector<FieldChange>& changes, std::size_t columnCount,
                            const std::string& fileName);

// The order key for a new row just before the row of `beforeKey` (after the last row when
// absent), giving neighbours new keys through `rows` where no short key is left; a malformed
// neighbour's key means a damaged order, refused as Corrupt naming `where`.
std::string placeKey(const std::optional<std::string>& beforeKey, order_key::Neighbours& rows,
                     const std::string& where);

// The refusal of a change to a row that was removed meanwhile.
EngineError rowGoneError(const std::string& fileName);

// The refusal of a change to fields that were changed meanwhile, naming them.
EngineError conflictError(const std::string& fileName, const std::vector<std::string>& fields);

}  // namespace engine
