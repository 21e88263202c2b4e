#pragma once

// What a table file can do, independent of where it is kept. Nothing above engine/ sees SQL.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/errors.h"

namespace engine {

// The kind of a column as stored. Text columns carry a width in characters. The kinds after Money
// are those a file may declare that no field of the program reads: a view refuses them.
enum class ColumnKind { Text, Number, Money, Integer, Date, Boolean, Blob, Numeric, Untyped };

struct ColumnSpec {
    std::string name;  // exact field name: "Nome", "Endereço", "C.U.", "Número"
    ColumnKind kind;
    int width = 0;  // characters, text columns only
};

// How the program finds rows by a text column, so that a store can keep what answers it without
// reading every row (an index the program never sees).
enum class TextLookup {
    Equal,     // the column holds exactly a text (TableFile::findForward)
    Contains,  // the column contains a text (RowFilter::Kind::ContainsFolded)
};

struct ColumnLookup {
    std::string column;  // a text column's name
    TextLookup lookup;
};

// A table that a file keeps beside its own for the program's bookkeeping, which no view declares
// (the access keys of the invoices imported into "tabela4.db"). Its `uniqueColumn`, a text
// column, holds each text once: a second row with the same text is refused.
struct SideTable {
    std::string name;  // unique among the alias's tables: "nfe_importadas"
    std::vector<ColumnSpec> columns;
    std::string uniqueColumn;
};

// The schema of one table file: its name as the program names it ("tabela.db"), its columns, the
// lookups the program makes in it and the side tables it keeps.
struct TableSchema {
    std::string fileName;
    std::vector<ColumnSpec> columns;
    std::vector<ColumnLookup> lookups = {};
    std::vector<SideTable> sideTables = {};
};

// One stored value; std::monostate is an empty field (NULL).
using Value = std::variant<std::monostate, std::string, double>;

inline bool isEmpty(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}

// A stored row: its identity, its place in the table's order and one value per column of
// TableFile::columns(), in that order.
struct Row {
    std::int64_t id = 0;
    std::string orderKey;  // compares bytewise; the table's own order
    std::vector<Value> values;
};

// One field of an edited row: the value the view read and the value it wants stored.
struct FieldChange {
    std::size_t column = 0;  // index into TableFile::columns()
    Value original;
    Value replacement;
};

// What a view's filter accepts, in a form the store evaluates itself, so that reading the accepted
// rows does not read the others.
struct RowFilter {
    enum class Kind {
        Everything,
        Nothing,
        // The text column `column` contains `text` as a run of bytes, both with the 26 letters a
        // to z made capitals and every other character left as it is. An empty `text` is
        // contained nowhere, and an empty field contains nothing.
        ContainsFolded,
    };
    Kind kind = Kind::Everything;
    std::size_t column = 0;
    std::string text;
};

// True when `filter` accepts `row`: the meaning every store's own evaluation keeps.
bool accepts(const RowFilter& filter, const Row& row);

// A row read again with the rows around the place it stands at now.
struct RowsAround {
    std::optional<Row> row;  // as stored now; empty when it is gone
    // Up to the limit of rows that the filter accepts after and before that place (where the row
    // stood, by its last known key, when it is gone), nearest first; absent when the store leaves
    // them to be read as they are wanted.
    std::optional<std::vector<Row>> after;
    std::optional<std::vector<Row>> before;
};

// Where a row lies in a table's order: how many rows come before it and how many there are.
struct RowPlace {
    std::size_t rowsBefore = 0;
    std::size_t rowCount = 0;
};

// Rows stored one after another after the last row of one file, many in one write.
class RowAppender {
public:
    virtual ~RowAppender() = default;

    // Stores a new row after the last one, as TableFile::insert after the last row stores it;
    // `values` has one entry per column. Throws EngineError.
    virtual void append(const std::vector<Value>& values) = 0;

    // Ends the appending: the rows stay with the unit of work (outside one, durably at once),
    // and the file answers its lookups for every row again. Throws EngineError.
    virtual void finish() = 0;
};

// Places within this many rows of either end of a file are exact in TableFile::estimatePlaceOf.
inline constexpr std::size_t kExactPlaces = 1024;

// An open table file. Every write is one transaction, or part of the driver's unit of work when
// one is open; reads see committed rows and the open unit's own writes.
class TableFile {
public:
    virtual ~TableFile() = default;

    // The columns the file holds, in the file's own order.
    virtual const std::vector<ColumnSpec>& columns() const = 0;

    // Reads up to `limit` rows in order, strictly after `afterKey` (from the first row when
    // absent). Never reads more than asked.
    virtual std::vector<Row> readForward(const std::optional<std::string>& afterKey,
                                         std::size_t limit) = 0;

    // Reads up to `limit` rows in reverse order, strictly before `beforeKey` (from the last row
    // when absent); the nearest row comes first.
    virtual std::vector<Row> readBackward(const std::optional<std::string>& beforeKey,
                                          std::size_t limit) = 0;

    // As readForward and readBackward, keeping only the rows that `filter` accepts: up to `limit`
    // of them. The base versions read the rows in batches and test each; a driver that evaluates
    // filters itself overrides both. Throws EngineError when `filter` names no text column.
    virtual std::vector<Row> readForwardFiltered(const std::optional<std::string>& afterKey,
                                                 std::size_t limit, const RowFilter& filter);
    virtual std::vector<Row> readBackwardFiltered(const std::optional<std::string>& beforeKey,
                                                  std::size_t limit, const RowFilter& filter);

    // Row `id` as stored now and, from the order key it holds now (`lastKey` when it is gone),
    // what readForwardFiltered and readBackwardFiltered give for `limit` and `filter`: what a
    // view reads to find its place again. Without `bothSides` the rows before are wanted only
    // when none follows, and may be left absent otherwise. The base version reads the row alone
    // and leaves both directions absent; a driver that reads all three in one exchange overrides
    // it.
    virtual RowsAround readAround(std::int64_t id, const std::string& lastKey, std::size_t limit,
                                  const RowFilter& filter, bool bothSides);

    // The first row in order strictly after `afterKey` (from the first row when absent) whose
    // text column `column` holds exactly `text`, byte for byte; the empty text also matches an
    // empty field. Empty when no row follows that matches. Reads no more than it must return.
    virtual std::optional<Row> findForward(const std::optional<std::string>& afterKey,
                                           std::size_t column, const std::string& text) = 0;

    // Reads one row by identity; empty when it no longer exists.
    virtual std::optional<Row> readRow(std::int64_t id) = 0;

    // Stores a new row just before the row whose order key is `beforeKey`, or after the last row
    // when absent; a key of a row removed meanwhile still places the row where that row stood.
    // `values` has one entry per column. Returns the stored row. Where no short key is left at
    // that place, neighbouring rows are given new order keys in the same write; every row keeps
    // its id and its place in the order.
    virtual Row insert(const std::optional<std::string>& beforeKey,
                       const std::vector<Value>& values) = 0;

    // Begins storing rows after the last row, one after another, for an import inside a unit of
    // work: once finished, the rows, their order and keys, and what the file keeps for its
    // lookups are what insert after the last row would have left, row by row. Until then nothing
    // else reads or writes the file; dropped unfinished, the appender takes its rows back (when
    // it cannot, the unit's rollback does). The base version inserts each row as it comes.
    virtual std::unique_ptr<RowAppender> appendRows();

    // As insert, just before row `beforeId` as the file orders it now; before where `beforeKey`
    // (that row's key as last read) places it when the row was removed meanwhile. The base
    // version finds the row's key first, then inserts; a driver overrides it to do both in one
    // write.
    virtual Row insertBefore(std::int64_t beforeId, const std::string& beforeKey,
                             const std::vector<Value>& values);

    // The order key that row `id` holds now, or `lastKnown` when the row is gone: an insert
    // elsewhere may have given the row another key since it was read.
    virtual std::string currentKey(std::int64_t id, const std::string& lastKnown);

    // As readForward and readBackward from the key that row `id` holds now (currentKey): what a
    // view reads on from a row it holds. The base versions ask for the key, then read; a driver
    // overrides them to do both in one read.
    virtual std::vector<Row> readAfterRow(std::int64_t id, const std::string& lastKnown,
                                          std::size_t limit);
    virtual std::vector<Row> readBeforeRow(std::int64_t id, const std::string& lastKnown,
                                           std::size_t limit);

    // Writes only the changed fields of row `id`. Refuses with ErrorKind::Conflict, writing
    // nothing, when a field's stored value is no longer its `original`; with RowGone when the
    // row was removed. Returns the stored row.
    virtual Row update(std::int64_t id, const std::vector<FieldChange>& changes) = 0;

    // Removes row `id`; nothing happens when it is already gone.
    virtual void remove(std::int64_t id) = 0;

    // Inside a unit of work, before reading the rows whose text column `column` holds exactly
    // `text` to store a row computed from them (a product's stock balance): waits for another
    // program's unit that asked the same, and makes every later one wait until this unit ends, so
    // that what this unit reads of those rows stays the latest until it commits. Throws
    // EngineError (Locked once the wait passes the lock timeout). A unit that holds every write
    // lock of its files from its start needs nothing more: the base version does nothing.
    virtual void lockRowsHolding(std::size_t column, const std::string& text);

    // --- Places in the order, for a grid's scroll bar -----------------------------------------
    // The base versions step through the rows in batches; a driver that can count rows without
    // reading them overrides them.

    // How many rows lie before the place of order key `key` (a key no row holds counts the rows
    // before where it would stand) and how many rows the file holds.
    virtual RowPlace placeOf(const std::string& key);

    // The row with `rowsBefore` rows before it, or the last row when the file holds no more;
    // empty when the file is empty.
    virtual std::optional<Row> rowAtPlace(std::size_t rowsBefore);

    // Where row `id` lies in proportion, as a scroll bar shows it (a row removed meanwhile: where
    // `lastKnown`, its key as last read, would stand). Exact as placeOf in a file of up to
    // 2 * kExactPlaces + 1 rows and within kExactPlaces rows of either end; elsewhere estimated
    // from a sample of the rows, so that it takes a few index seeks whatever the file's size.
    // The base version counts as placeOf.
    virtual RowPlace estimatePlaceOf(std::int64_t id, const std::string& lastKnown);

    // A row at about `rowsBefore` rows of those that estimatePlaceOf counts: the row of
    // rowAtPlace wherever estimatePlaceOf is exact; elsewhere the first row at or after the key
    // that the sample puts at that place, near it but not at it. The last row when the file
    // holds no more; empty when the file is empty. The base version is rowAtPlace.
    virtual std::optional<Row> rowNearPlace(std::size_t rowsBefore);
};

// A table file to put in place of the alias's file of that name, and the rows it must hold.
struct FileReplacement {
    std::string fileName;    // as the program names it: "tabela.db"
    std::string sourcePath;  // a checked copy, anywhere; it is moved or copied in
    std::size_t rows = 0;
};

// How thoroughly Driver::checkFile reads the pages of a file.
enum class PageCheck {
    Quick,  // the structure of every page (SQLite's quick_check)
    Full,   // that too, and every index against its table (SQLite's integrity_check)
};

// What Driver::checkFile found in a sound table file.
struct FileCheck {
    std::vector<ColumnSpec> columns;  // as TableFile::columns() would list them
    std::size_t rows = 0;
};

// What Driver::create did.
enum class Creation {
    Made,    // the file did not exist
    Remade,  // an interrupted create had left it half made, holding no table
};

// A place holding table files (one alias).
class Driver {
public:
    virtual ~Driver() = default;

    // A short description of where the files are, for messages ("/home/clerk/.../contabil").
    virtual std::string location() const = 0;

    // True when the file exists (names compare without regard to case).
    virtual bool exists(const std::string& fileName) = 0;

    // Opens an existing table file; throws EngineError (Missing, Locked, Corrupt, Schema, ...).
    virtual std::unique_ptr<TableFile> open(const std::string& fileName) = 0;

    // Says which schema the program keeps in the file `schema.fileName`, before the file is
    // opened or checked, so that open, checkFile and replaceFiles accept in it what create makes
    // for that schema (or a part of it, as earlier versions made it) and refuse anything else. A
    // file never declared is judged by its own table alone. The base version does nothing.
    virtual void declareSchema(const TableSchema& schema);

    // Creates an empty table file with the schema, keeping what answers its lookups, whole or
    // not at all: a crash while it is made leaves no file of that name. A file that an
    // interrupted create left half made is made again; refuses when any other file of that name
    // exists.
    virtual Creation create(const TableSchema& schema) = 0;

    // Checks a table file without changing it or anything beside it: that it is a table file
    // of this program, its pages and its table, reading it as it will stand once a write that
    // was interrupted is put back; returns its columns and rows. Throws EngineError: Missing,
    // HalfMade, Corrupt (the message names the damaged file and says to restore a backup; or
    // another program made the file), Schema. The base version refuses.
    virtual FileCheck checkFile(const std::string& fileName, PageCheck depth);

    // Opens side table `table` of the existing table file `fileName`, outside a unit of work. A
    // file made without it (by an earlier version) gets it, empty, when `make` is true; with
    // `make` false such a file gives nullptr and is left as it is. Throws EngineError. The base
    // version refuses.
    virtual std::unique_ptr<TableFile> openSideTable(const std::string& fileName,
                                                     const SideTable& table, bool make);

    // Makes what lets an existing file answer `lookups` without reading every row, where the file
    // lacks it, once the file has been opened and checked. Changes no row and never fails: a file
    // that cannot be written now keeps answering them by reading. The base version does nothing.
    virtual void keepLookups(const std::string& fileName, const std::vector<ColumnLookup>& lookups);

    // A unit of work: every insert, update and remove made through any table file of this
    // driver between beginWork and commitWork is stored together, durably, or none of them is.
    // Outside a unit each write is a transaction of its own. Units do not nest, and no file is
    // opened while one is open.

    // Begins a unit of work. Throws EngineError (Locked naming the file another program holds,
    // Other when a unit is already open); no unit is open then.
    virtual void beginWork() = 0;
    // Stores every write of the unit at once and ends it. On a refusal stores none of them, ends
    // the unit and throws EngineError.
    virtual void commitWork() = 0;
    // Drops every write of the unit and ends it; nothing when no unit is open.
    virtual void rollbackWork() noexcept = 0;
    // Whether the unit that a commit ending in WorkInDoubt named `identity` was stored. Asks
    // while no unit is open, waiting for that unit to end where the server still concludes it,
    // and changes nothing. Throws Unreachable while it cannot be known yet. The base version
    // refuses: a driver whose commits never end in doubt is never asked.
    virtual bool workStored(const std::string& identity);

    // --- Backups ------------------------------------------------------------------------------
    // The base versions refuse: a driver that keeps its files elsewhere says so.

    // Copies the named files, as all of them stood at one single moment, each into a table file
    // of that name in the existing directory `directory`, while other programs go on working:
    // their saves wait for the copy no longer than the busy timeout. Throws EngineError.
    virtual void copyFilesAtOneMoment(const std::vector<std::string>& fileNames,
                                      const std::string& directory);

    // Puts each replacement in place of the alias's file of its name, at once and only while no
    // other program has the alias open. Each replaced file stays beside as
    // "NAME.before-restore" until every replacement passes checkFile (Quick) with its rows, and is
    // then removed; on any failure the replaced files are put back as they were. No file of this
    // driver may be open. Throws EngineError (Locked while a program has the alias open).
    virtual void replaceFiles(const std::vector<FileReplacement>& replacements);
};

}  // namespace engine
