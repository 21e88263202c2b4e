#pragma once

// What a table file of this program holds: the statements that make its table and what it keeps
// beside it (what answers its lookups), and the refusal of a file that holds anything else. A
// trigger, a view, an index or a table that the program did not make could run code of its own
// on every write, so a file holding one is refused before anything writes to it. Internal to the
// SQLite driver.

#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/sqlite/connection.h"

namespace engine::sqlite {

// How a column is declared in a new file; the money marker "CURRENCY" keeps REAL affinity.
std::string declaredType(const ColumnSpec& column);

// A column as a table declares it: its name, its declared type as written, its kind as the
// driver reads it, and whether it holds each text once.
struct DeclaredColumn {
    std::string name;
    std::string type;
    ColumnKind kind = ColumnKind::Untyped;
    bool unique = false;
};

// `columns` declared as a new table declares them; `uniqueColumn`, when named, holds each text
// once.
std::vector<DeclaredColumn> declaredColumns(const std::vector<ColumnSpec>& columns,
                                            const std::string& uniqueColumn = {});

// The statement that makes table `table` (quoted, and qualified or not): the two invisible
// columns, then `columns`.
std::string tableStatement(const std::string& table, const std::vector<DeclaredColumn>& columns);

// The statement that makes side table `side` in schema `schema` ("main", "file2", ...).
std::string sideTableStatement(const std::string& schema, const SideTable& side);

// The statements that make, in schema `schema`, what a file of `tableSchema` keeps beside its
// table `table` (its name alone): its side tables, and what answers its lookups, filled from the
// rows already there.
std::vector<std::string> besideTableStatements(const std::string& schema, const std::string& table,
                                               const TableSchema& tableSchema);

// One object of a file's schema, as its sqlite_schema lists it.
struct SchemaObject {
    std::string type;  // "table", "index", "trigger" or "view"
    std::string name;
    std::string table;  // the table it belongs to
    std::string sql;    // empty for the indexes SQLite makes itself
};

// Every object of the schema of `file`, read without running any of them.
std::vector<SchemaObject> schemaObjects(Connection& connection, const AttachedFile& file);

// A plain table of a file with the two invisible columns: its name and its other columns.
struct FileTable {
    std::string name;
    std::vector<DeclaredColumn> columns;
};

// Refuses (Corrupt, naming each object and what to do) a file whose `objects` hold anything that
// this program's code does not make for a file whose table is `table`: that table as create makes
// it for its columns, the indexes SQLite makes for it, what answers a lookup by any of its text
// columns (as files of earlier versions may hold it, or not), a side table as the program makes
// it for the columns of one of `others`, and what `declared`, when given, keeps beside its table.
void requireOwnObjects(const std::vector<SchemaObject>& objects, const FileTable& table,
                       const std::vector<FileTable>& others, const TableSchema* declared,
                       const std::string& path);

}  // namespace engine::sqlite
