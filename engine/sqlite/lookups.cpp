#include "engine/sqlite/lookups.h"

#include <algorithm>
#include <set>

namespace engine::sqlite {
namespace {

const std::string kPrefix = "quorvane_";

std::string equalIndex(const std::string& column) {
    return kPrefix + "equal_" + column;
}

// The triggers that keep the trigram index with every insert, update and delete of the table.
std::vector<std::string> triggerNames(const std::string& column) {
    const std::string table = trigramTable(column);
    return {table + "_insert", table + "_update", table + "_delete"};
}

std::string qualified(const std::string& schema, const std::string& name) {
    return quoteIdentifier(schema) + "." + quoteIdentifier(name);
}

// quorvane_contains_folded(text, part): 1 when `text` with a to z made capitals holds the bytes of
// `part` (already folded), 0 otherwise, also for an empty text or part.
void containsFolded(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const auto* part = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    if (!text || !part) {
        sqlite3_result_int(context, 0);
        return;
    }
    const std::string_view haystack(text,
                                    static_cast<std::size_t>(sqlite3_value_bytes(arguments[0])));
    const std::string_view needle(part,
                                  static_cast<std::size_t>(sqlite3_value_bytes(arguments[1])));
    if (needle.empty() || needle.size() > haystack.size()) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto found =
        std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                    [](char first, char second) { return upperAsciiByte(first) == second; });
    sqlite3_result_int(context, found != haystack.end() ? 1 : 0);
}

}  // namespace

std::string trigramTable(const std::string& column) {
    return kPrefix + "contains_" + column;
}

std::string scanIndex(const std::string& column) {
    return kPrefix + "scan_" + column;
}

std::vector<std::string> lookupStatements(const std::string& schema, const std::string& table,
                                          const std::string& column, TextLookup lookup) {
    const std::string field = quoteIdentifier(column);
    const std::string tableName = quoteIdentifier(table);
    if (lookup == TextLookup::Equal)
        return {"CREATE INDEX " + qualified(schema, equalIndex(column)) + " ON " + tableName +
                " (" + field + ", " + kOrderColumn + ")"};
    const std::string trigrams = quoteIdentifier(trigramTable(column));
    const std::vector<std::string> triggers = triggerNames(column);
    const std::string insertFolded = "INSERT INTO " + trigrams + " (rowid, folded) VALUES (NEW." +
                                     kIdColumn + ", upper(NEW." + field + "));";
    const std::string deleteFolded =
        "DELETE FROM " + trigrams + " WHERE rowid = OLD." + kIdColumn + ";";
    return {
        "CREATE INDEX " + qualified(schema, scanIndex(column)) + " ON " + tableName + " (" +
            kOrderColumn + ", " + field + ")",
        // Case-sensitive trigrams over the folded name: no folding beyond the one upper() does.
        "CREATE VIRTUAL TABLE " + qualified(schema, trigramTable(column)) +
            " USING fts5(folded, tokenize = 'trigram case_sensitive 1', columnsize = 0)",
        "INSERT INTO " + qualified(schema, trigramTable(column)) + " (rowid, folded) SELECT " +
            kIdColumn + ", upper(" + field + ") FROM " + qualified(schema, table),
        "CREATE TRIGGER " + qualified(schema, triggers[0]) + " AFTER INSERT ON " + tableName +
            " BEGIN " + insertFolded + " END",
        "CREATE TRIGGER " + qualified(schema, triggers[1]) + " AFTER UPDATE OF " + kIdColumn +
            ", " + field + " ON " + tableName + " BEGIN " + deleteFolded + " " + insertFolded +
            " END",
        "CREATE TRIGGER " + qualified(schema, triggers[2]) + " AFTER DELETE ON " + tableName +
            " BEGIN " + deleteFolded + " END",
    };
}

std::vector<std::string> dropLookupStatements(const std::string& schema, const std::string& column,
                                              TextLookup lookup) {
    if (lookup == TextLookup::Equal)
        return {"DROP INDEX IF EXISTS " + qualified(schema, equalIndex(column))};
    std::vector<std::string> statements;
    for (const std::string& trigger : triggerNames(column))
        statements.push_back("DROP TRIGGER IF EXISTS " + qualified(schema, trigger));
    statements.push_back("DROP TABLE IF EXISTS " + qualified(schema, trigramTable(column)));
    statements.push_back("DROP INDEX IF EXISTS " + qualified(schema, scanIndex(column)));
    return statements;
}

std::vector<ColumnIndexes> keptIndexes(Connection& connection, const AttachedFile& file,
                                       const std::vector<ColumnSpec>& columns) {
    std::set<std::pair<std::string, std::string>> objects;  // type, name
    {
        StatementUse query(connection,
                           "SELECT type, name FROM " + quoteIdentifier(file.schema) +
                               ".sqlite_master WHERE substr(name, 1, 9) = 'quorvane_'",
                           file);
        while (connection.step(query.get(), file)) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 1));
            if (type && name) objects.emplace(type, name);
        }
    }
    std::vector<ColumnIndexes> kept(columns.size());
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const std::string& name = columns[column].name;
        kept[column].equal = objects.count({"index", equalIndex(name)}) > 0;
        kept[column].scan = objects.count({"index", scanIndex(name)}) > 0;
        bool trigram = objects.count({"table", trigramTable(name)}) > 0;
        for (const std::string& trigger : triggerNames(name))
            trigram = trigram && objects.count({"trigger", trigger}) > 0;
        kept[column].trigram = trigram;
    }
    return kept;
}

bool answers(const ColumnIndexes& indexes, TextLookup lookup) {
    return lookup == TextLookup::Equal ? indexes.equal : indexes.scan && indexes.trigram;
}

void addFilterFunctions(sqlite3* database) {
    sqlite3_create_function_v2(database, "quorvane_contains_folded", 2,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               containsFolded, nullptr, nullptr, nullptr);
}

bool upperFoldsAsciiOnly(sqlite3* database) {
    // An upper() that also folds "ç" (a build with ICU) would make the trigram index disagree with
    // the filter; the index is then left unused.
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT upper('az\xc3\xa7\xc3\xa3') = 'AZ\xc3\xa7\xc3\xa3'",
                           -1, &query, nullptr) != SQLITE_OK)
        return false;
    const bool asciiOnly = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int(query, 0) == 1;
    sqlite3_finalize(query);
    return asciiOnly;
}

std::string trigramPhrase(const std::string& folded) {
    std::string phrase = "\"";
    for (char character : folded) {
        if (character == '"') phrase += '"';
        phrase += character;
    }
    return phrase + '"';
}

std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

}  // namespace engine::sqlite
