#include "engine/sqlite/lookups.h"

#include <algorithm>
#include <bitset>
#include <set>

namespace engine::sqlite {
namespace {

const std::string kPrefix = "quorvane_";
// The short grams are kept by block of 256 row ids: block = id >> 8.
constexpr int kGramBlockShift = 8;
// A longer text is looked for by this many of its pairs at most: any of them narrows enough.
constexpr std::size_t kLongestGramQuery = 8;

std::string equalIndex(const std::string& column) {
    return kPrefix + "equal_" + column;
}

std::string gramTable(const std::string& column) {
    return kPrefix + "grams_" + column;
}

// The triggers that keep the trigram index with every insert, update and delete of the table.
std::vector<std::string> triggerNames(const std::string& column) {
    const std::string table = trigramTable(column);
    return {table + "_insert", table + "_update", table + "_delete"};
}

// The triggers that add a new or changed name's grams; a delete leaves its block's grams, which
// cost a recheck of the block's rows and nothing else.
std::vector<std::string> gramTriggerNames(const std::string& column) {
    const std::string table = gramTable(column);
    return {table + "_insert", table + "_update"};
}

std::string qualified(const std::string& schema, const std::string& name) {
    return quoteIdentifier(schema) + "." + quoteIdentifier(name);
}

// A gram as the short grams table keeps it: its bytes in hexadecimal capitals, as SQL's hex().
std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        hex += digits[value >> 4];
        hex += digits[value & 0xF];
    }
    return hex;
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

// quorvane_short_grams(folded): the distinct bytes and pairs of bytes of the folded names of a
// group, as a JSON array of their hexadecimal texts, bytes first; the triggers find the same ones
// for each name in SQL. A name is read as the bytes of its text, as CAST(... AS BLOB) gives them.
struct GramsFound {
    std::bitset<256> bytes;
    std::bitset<65536> pairs;
};

void addShortGrams(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* found = static_cast<GramsFound*>(sqlite3_aggregate_context(context, sizeof(GramsFound)));
    if (!found) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto* text = sqlite3_value_text(arguments[0]);
    if (!text) return;
    const auto size = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    for (std::size_t at = 0; at < size; ++at) {
        found->bytes.set(text[at]);
        if (at + 1 < size) found->pairs.set(std::size_t(text[at]) << 8 | text[at + 1]);
    }
}

void finishShortGrams(sqlite3_context* context) {
    const auto* found = static_cast<GramsFound*>(sqlite3_aggregate_context(context, 0));
    std::string json = "[";
    const auto add = [&json](std::string_view gram) {
        json += (json.size() > 1 ? ",\"" : "\"") + hexOf(gram) + "\"";
    };
    for (std::size_t byte = 0; found && byte < found->bytes.size(); ++byte)
        if (found->bytes.test(byte)) add(std::string(1, static_cast<char>(byte)));
    for (std::size_t pair = 0; found && pair < found->pairs.size(); ++pair)
        if (found->pairs.test(pair))
            add(std::string{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)});
    json += "]";
    sqlite3_result_text(context, json.c_str(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
}

// The statements of each part.
std::vector<std::string> scanStatements(const std::string& schema, const std::string& table,
                                        const std::string& column) {
    return {"CREATE INDEX " + qualified(schema, scanIndex(column)) + " ON " +
            quoteIdentifier(table) + " (" + kOrderColumn + ", " + quoteIdentifier(column) + ")"};
}

std::vector<std::string> trigramStatements(const std::string& schema, const std::string& table,
                                           const std::string& column) {
    const std::string field = quoteIdentifier(column);
    const std::string tableName = quoteIdentifier(table);
    const std::string trigrams = quoteIdentifier(trigramTable(column));
    const std::vector<std::string> triggers = triggerNames(column);
    const std::string insertFolded = "INSERT INTO " + trigrams + " (rowid, folded) VALUES (NEW." +
                                     kIdColumn + ", upper(NEW." + field + "));";
    const std::string deleteFolded =
        "DELETE FROM " + trigrams + " WHERE rowid = OLD." + kIdColumn + ";";
    return {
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

std::vector<std::string> gramStatements(const std::string& schema, const std::string& table,
                                        const std::string& column) {
    const std::string field = quoteIdentifier(column);
    const std::string tableName = quoteIdentifier(table);
    const std::string grams = quoteIdentifier(gramTable(column));
    const std::vector<std::string> triggers = gramTriggerNames(column);
    const std::string block = gramBlockOf("NEW." + kIdColumn);
    // Every byte and pair of bytes of the new folded name, for its block. Plain SQL, so that
    // another program's writes keep the grams too; DO NOTHING holds whatever conflict rule the
    // writing statement names. One row per gram, each from the one before it (the byte at a
    // place, then the pair from it): a join of places and widths would make SQLite keep a table
    // of its own for each written row.
    const std::string insertGrams =
        "INSERT INTO " + grams +
        " (gram, block) WITH RECURSIVE found(bytes, place, width) AS (SELECT CAST(upper(NEW." +
        field +
        ") AS BLOB), 1, 1 UNION ALL SELECT bytes, place + width - 1, 3 - width FROM found WHERE "
        "place + width - 1 <= length(bytes)) SELECT hex(substr(bytes, place, width)), " +
        block + " FROM found WHERE place + width - 1 <= length(bytes) ON CONFLICT DO NOTHING;";
    return {
        "CREATE TABLE " + qualified(schema, gramTable(column)) +
            " (gram TEXT NOT NULL, block INTEGER NOT NULL, PRIMARY KEY (gram, block)) WITHOUT "
            "ROWID",
        // The rows there, a block at a time, the grams put in the table's own order.
        "INSERT INTO " + qualified(schema, gramTable(column)) +
            " (gram, block) SELECT found.value, blocks.block FROM (SELECT " +
            gramBlockOf(kIdColumn) + " AS block, quorvane_short_grams(upper(" + field +
            ")) AS grams FROM " + qualified(schema, table) +
            " GROUP BY 1) AS blocks, json_each(blocks.grams) AS found ORDER BY 1, 2",
        "CREATE TRIGGER " + qualified(schema, triggers[0]) + " AFTER INSERT ON " + tableName +
            " BEGIN " + insertGrams + " END",
        "CREATE TRIGGER " + qualified(schema, triggers[1]) + " AFTER UPDATE OF " + kIdColumn +
            ", " + field + " ON " + tableName + " BEGIN " + insertGrams + " END",
    };
}

}  // namespace

std::string trigramTable(const std::string& column) {
    return kPrefix + "contains_" + column;
}

std::string scanIndex(const std::string& column) {
    return kPrefix + "scan_" + column;
}

std::vector<LookupPart> lookupParts(TextLookup lookup) {
    if (lookup == TextLookup::Equal) return {LookupPart::Equal};
    return {LookupPart::Scan, LookupPart::Trigram, LookupPart::Grams};
}

bool holds(const ColumnIndexes& indexes, LookupPart part) {
    switch (part) {
        case LookupPart::Equal:
            return indexes.equal;
        case LookupPart::Scan:
            return indexes.scan;
        case LookupPart::Trigram:
            return indexes.trigram;
        case LookupPart::Grams:
            return indexes.grams;
    }
    return false;
}

std::vector<std::string> partStatements(const std::string& schema, const std::string& table,
                                        const std::string& column, LookupPart part) {
    switch (part) {
        case LookupPart::Equal:
            return {"CREATE INDEX " + qualified(schema, equalIndex(column)) + " ON " +
                    quoteIdentifier(table) + " (" + quoteIdentifier(column) + ", " + kOrderColumn +
                    ")"};
        case LookupPart::Scan:
            return scanStatements(schema, table, column);
        case LookupPart::Trigram:
            return trigramStatements(schema, table, column);
        case LookupPart::Grams:
            return gramStatements(schema, table, column);
    }
    return {};
}

std::vector<std::string> dropPartStatements(const std::string& schema, const std::string& column,
                                            LookupPart part) {
    std::vector<std::string> statements;
    const auto dropTriggers = [&](const std::vector<std::string>& triggers) {
        for (const std::string& trigger : triggers)
            statements.push_back("DROP TRIGGER IF EXISTS " + qualified(schema, trigger));
    };
    switch (part) {
        case LookupPart::Equal:
            statements.push_back("DROP INDEX IF EXISTS " + qualified(schema, equalIndex(column)));
            break;
        case LookupPart::Scan:
            statements.push_back("DROP INDEX IF EXISTS " + qualified(schema, scanIndex(column)));
            break;
        case LookupPart::Trigram:
            dropTriggers(triggerNames(column));
            statements.push_back("DROP TABLE IF EXISTS " + qualified(schema, trigramTable(column)));
            break;
        case LookupPart::Grams:
            dropTriggers(gramTriggerNames(column));
            statements.push_back("DROP TABLE IF EXISTS " + qualified(schema, gramTable(column)));
            break;
    }
    return statements;
}

std::vector<std::string> lookupStatements(const std::string& schema, const std::string& table,
                                          const std::string& column, TextLookup lookup) {
    std::vector<std::string> statements;
    for (const LookupPart part : lookupParts(lookup))
        for (std::string& statement : partStatements(schema, table, column, part))
            statements.push_back(std::move(statement));
    return statements;
}

std::vector<std::string> dropLookupStatements(const std::string& schema, const std::string& column,
                                              TextLookup lookup) {
    std::vector<std::string> statements;
    for (const LookupPart part : lookupParts(lookup))
        for (std::string& statement : dropPartStatements(schema, column, part))
            statements.push_back(std::move(statement));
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
    // A table counts with every trigger that keeps it.
    const auto kept = [&objects](const std::string& table,
                                 const std::vector<std::string>& triggers) {
        bool whole = objects.count({"table", table}) > 0;
        for (const std::string& trigger : triggers)
            whole = whole && objects.count({"trigger", trigger}) > 0;
        return whole;
    };
    std::vector<ColumnIndexes> indexes(columns.size());
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const std::string& name = columns[column].name;
        indexes[column].equal = objects.count({"index", equalIndex(name)}) > 0;
        indexes[column].scan = objects.count({"index", scanIndex(name)}) > 0;
        indexes[column].trigram = kept(trigramTable(name), triggerNames(name));
        indexes[column].grams = kept(gramTable(name), gramTriggerNames(name));
    }
    return indexes;
}

bool answers(const ColumnIndexes& indexes, TextLookup lookup) {
    const std::vector<LookupPart> parts = lookupParts(lookup);
    return std::all_of(parts.begin(), parts.end(),
                       [&indexes](LookupPart part) { return holds(indexes, part); });
}

void addFilterFunctions(sqlite3* database) {
    sqlite3_create_function_v2(database, "quorvane_contains_folded", 2,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               containsFolded, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(database, "quorvane_short_grams", 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               nullptr, addShortGrams, finishShortGrams, nullptr);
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

std::vector<std::string> shortGrams(const std::string& folded) {
    if (folded.size() == 1) return {hexOf(folded)};
    std::vector<std::string> grams;
    for (std::size_t at = 0; at + 1 < folded.size() && grams.size() < kLongestGramQuery; ++at) {
        std::string gram = hexOf(std::string_view(folded).substr(at, 2));
        if (std::find(grams.begin(), grams.end(), gram) == grams.end())
            grams.push_back(std::move(gram));
    }
    return grams;
}

std::string gramBlocksQuery(const std::string& schema, const std::string& column, std::size_t count,
                            int first) {
    const std::string grams = qualified(schema, gramTable(column));
    std::string sql =
        "SELECT kept.block FROM " + grams + " AS kept WHERE kept.gram = ?" + std::to_string(first);
    for (std::size_t other = 1; other < count; ++other)
        sql += " AND EXISTS (SELECT 1 FROM " + grams + " AS other WHERE other.gram = ?" +
               std::to_string(first + static_cast<int>(other)) + " AND other.block = kept.block)";
    return sql;
}

std::string gramBlockOf(const std::string& id) {
    return "(" + id + " >> " + std::to_string(kGramBlockShift) + ")";
}

std::string inGramBlock(const std::string& id, const std::string& block) {
    const std::string rows = std::to_string(1 << kGramBlockShift);
    return id + " BETWEEN " + block + " * " + rows + " AND " + block + " * " + rows + " + " +
           std::to_string((1 << kGramBlockShift) - 1);
}

std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

}  // namespace engine::sqlite
