#include "engine/sqlite/table_objects.h"

#include <algorithm>
#include <map>

#include "engine/sqlite/lookups.h"
#include "engine/table_rules.h"

namespace engine::sqlite {
namespace {

// The SQL text of an object as SQLite keeps it, made comparable: blanks outside quotes made one
// and dropped next to punctuation, letters outside quotes made capitals, no closing semicolon. A
// quoted name or text stays exactly as written, so that no two different statements compare
// equal.
std::string comparableSql(const std::string& sql) {
    std::string comparable;
    char quote = 0;
    bool blank = false;
    const auto punctuation = [](char character) {
        return character == '(' || character == ')' || character == ',' || character == ';';
    };
    for (const char character : sql) {
        if (quote) {
            comparable += character;
            if (character == quote) quote = 0;
            continue;
        }
        if (character == ' ' || character == '\t' || character == '\n' || character == '\r') {
            blank = true;
            continue;
        }
        if (blank && !comparable.empty() && !punctuation(comparable.back()) &&
            !punctuation(character))
            comparable += ' ';
        blank = false;
        if (character == '\'' || character == '"' || character == '`') quote = character;
        if (character == '[') quote = ']';
        comparable += upperAsciiByte(character);
    }
    while (!comparable.empty() && comparable.back() == ';') comparable.pop_back();
    return comparable;
}

// The object that a row of "SELECT type, name, tbl_name, sql FROM sqlite_schema" describes.
SchemaObject objectAt(sqlite3_stmt* query) {
    SchemaObject object;
    for (auto [column, text] :
         {std::pair{0, &object.type}, {1, &object.name}, {2, &object.table}, {3, &object.sql}}) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(query, column));
        *text = value ? value : "";
    }
    return object;
}

// The objects that the statements make in an empty database of their own.
std::map<std::string, SchemaObject> objectsMadeBy(const std::vector<std::string>& statements) {
    std::map<std::string, SchemaObject> made;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(":memory:", &database, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // A statement that cannot be made here makes nothing to accept.
        for (const std::string& statement : statements)
            sqlite3_exec(database, statement.c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(database, "SELECT type, name, tbl_name, sql FROM sqlite_schema", -1,
                               &query, nullptr) == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW) {
                const SchemaObject object = objectAt(query);
                made.emplace(object.name, object);
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close_v2(database);
    return made;
}

// "o gatilho "t"", "a visão "v"": an object as a message names it; `changed` when the program
// makes an object of that name, and this one differs from it.
std::string describe(const SchemaObject& object, bool changed) {
    static const std::pair<const char*, const char*> words[] = {{"trigger", "o gatilho"},
                                                                {"view", "a visão"},
                                                                {"index", "o índice"},
                                                                {"table", "a tabela"}};
    std::string described = "o objeto (" + object.type + ")";
    for (const auto& [type, word] : words)
        if (object.type == type) described = word;
    return described + " \"" + object.name + "\"" +
           (changed ? " diferente do que o programa cria" : "");
}

}  // namespace

std::string declaredType(const ColumnSpec& column) {
    switch (column.kind) {
        case ColumnKind::Text:
            return column.width > 0 ? "VARCHAR(" + std::to_string(column.width) + ")" : "VARCHAR";
        case ColumnKind::Number:
            return "FLOAT";
        case ColumnKind::Money:
            return "CURRENCY REAL";
        case ColumnKind::Integer:
            return "INTEGER";
        case ColumnKind::Date:
            return "DATE";
        case ColumnKind::Boolean:
            return "BOOLEAN";
        case ColumnKind::Blob:
            return "BLOB";
        case ColumnKind::Numeric:
            return "NUMERIC";
        case ColumnKind::Untyped:
            return "";
    }
    return "";
}

std::vector<DeclaredColumn> declaredColumns(const std::vector<ColumnSpec>& columns,
                                            const std::string& uniqueColumn) {
    std::vector<DeclaredColumn> declared;
    for (const ColumnSpec& column : columns)
        declared.push_back({column.name, declaredType(column), column.kind,
                            !uniqueColumn.empty() && column.name == uniqueColumn});
    return declared;
}

std::string tableStatement(const std::string& table, const std::vector<DeclaredColumn>& columns) {
    std::string sql = "CREATE TABLE " + table + " (" + kIdColumn +
                      " INTEGER PRIMARY KEY AUTOINCREMENT, " + kOrderColumn +
                      " TEXT NOT NULL UNIQUE";
    for (const DeclaredColumn& column : columns) {
        sql += ", " + quoteIdentifier(column.name) + " " + column.type;
        if (column.unique) sql += " NOT NULL UNIQUE";
    }
    return sql + ")";
}

std::string sideTableStatement(const std::string& schema, const SideTable& side) {
    return tableStatement(quoteIdentifier(schema) + "." + quoteIdentifier(side.name),
                          declaredColumns(side.columns, side.uniqueColumn));
}

std::vector<std::string> besideTableStatements(const std::string& schema, const std::string& table,
                                               const TableSchema& tableSchema) {
    std::vector<std::string> statements;
    for (const SideTable& side : tableSchema.sideTables)
        statements.push_back(sideTableStatement(schema, side));
    for (const ColumnLookup& lookup : tableSchema.lookups)
        for (std::string& statement : lookupStatements(schema, table, lookup.column, lookup.lookup))
            statements.push_back(std::move(statement));
    return statements;
}

std::vector<SchemaObject> schemaObjects(Connection& connection, const AttachedFile& file) {
    std::vector<SchemaObject> objects;
    StatementUse query(
        connection,
        "SELECT type, name, tbl_name, sql FROM " + quoteIdentifier(file.schema) + ".sqlite_schema",
        file);
    while (connection.step(query.get(), file)) objects.push_back(objectAt(query.get()));
    return objects;
}

void requireOwnObjects(const std::vector<SchemaObject>& objects, const FileTable& table,
                       const std::vector<FileTable>& others, const TableSchema* declared,
                       const std::string& path) {
    // 1. What this program makes for such a file, made by the same code in a database of its
    //    own: what answers a lookup by a column bears its name, so only those columns need it.
    TableSchema expected = declared ? *declared : TableSchema{};
    expected.lookups.clear();
    for (const DeclaredColumn& column : table.columns) {
        const bool named = std::any_of(objects.begin(), objects.end(), [&](const auto& object) {
            return object.name.find(column.name) != std::string::npos;
        });
        if (column.kind == ColumnKind::Text && named)
            for (TextLookup lookup : {TextLookup::Equal, TextLookup::Contains})
                expected.lookups.push_back({column.name, lookup});
    }
    for (const ColumnLookup& lookup : declared ? declared->lookups : std::vector<ColumnLookup>{})
        expected.lookups.push_back(lookup);
    std::vector<std::string> statements = besideTableStatements("main", table.name, expected);
    statements.insert(statements.begin(),
                      tableStatement(quoteIdentifier(table.name), table.columns));
    //    Another table is a side table when the program makes it so for its columns, one of
    //    them perhaps holding each text once.
    for (const FileTable& other : others) {
        const auto found = std::find_if(objects.begin(), objects.end(), [&](const auto& object) {
            return object.name == other.name;
        });
        if (found == objects.end()) continue;
        for (std::size_t unique = 0; unique <= other.columns.size(); ++unique) {
            std::vector<DeclaredColumn> columns = other.columns;
            if (unique < columns.size()) columns[unique].unique = true;
            const std::string statement = tableStatement(quoteIdentifier(other.name), columns);
            if (comparableSql(statement) != comparableSql(found->sql)) continue;
            statements.push_back(statement);
            break;
        }
    }
    const std::map<std::string, SchemaObject> made = objectsMadeBy(statements);

    // 2. Every object of the file is one of them, word for word. The indexes SQLite makes for a
    //    table go with it, and are not named beside a table of another program.
    std::vector<std::string> foreign;
    std::vector<std::string> foreignTables;
    for (const SchemaObject& object : objects) {
        // The statistics that ANALYZE keeps for SQLite's planner hold no code and change no row.
        if (object.type == "table" && object.name.rfind("sqlite_stat", 0) == 0) continue;
        const auto found = made.find(object.name);
        if (found != made.end() && found->second.type == object.type &&
            found->second.table == object.table &&
            comparableSql(found->second.sql) == comparableSql(object.sql))
            continue;
        if (object.sql.empty() && std::find(foreignTables.begin(), foreignTables.end(),
                                            object.table) != foreignTables.end())
            continue;
        if (object.type == "table") foreignTables.push_back(object.name);
        foreign.push_back(describe(object, found != made.end()));
    }
    if (foreign.empty()) return;
    std::string list;
    for (std::size_t index = 0; index < foreign.size(); ++index)
        list += (index == 0 ? "" : index + 1 == foreign.size() ? " e " : ", ") + foreign[index];
    throw EngineError(ErrorKind::Corrupt,
                      "Arquivo de tabela com o que o programa não criou: " + path + " tem " + list +
                          "; restaure uma cópia de segurança do arquivo, ou peça ao "
                          "administrador que tire isso dele");
}

}  // namespace engine::sqlite
