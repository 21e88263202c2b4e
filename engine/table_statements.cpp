/*
 * Builds SQL text and runs none of it. The constructor prepares the statements whose shape depends
 * only on the table and its columns; those that depend on a searched field or on a set of changes
 * are built at each call. Values travel as numbered parameters, while names and expressions go
 * into the text itself, so they must arrive ready for SQL. Row reads, the insert and the guarded
 * update share one select list, so their rows come back in the same shape.
 */
#include "engine/table_statements.h"

#include "engine/table_rules.h"

namespace engine {

TableStatements::TableStatements(const SqlDialect& sqlDialect, const std::string& tableName,
                                 const std::vector<ColumnSpec>& columns,
                                 const std::vector<std::string>& selected)
    : dialect(sqlDialect), table(tableName) {
    // Kept in the order of the columns, since a change names its column by index into this list.
    for (const ColumnSpec& column : columns) fields.push_back(quoteIdentifier(column.name));
    selectList = kIdColumn + ", " + kOrderColumn;
    for (const std::string& expression : selected) selectList += ", " + expression;
    const std::string& order = dialect.orderKey;
    const std::string select = "SELECT " + selectList + " FROM " + table;
    // The limit is (1) although it stands last in the text; the key, where there is one, is (2).
    // The numbers, not the positions, tie a value to its place.
    const std::string ascending = " ORDER BY " + order + " ASC LIMIT " + placeholder(1);
    const std::string descending = " ORDER BY " + order + " DESC LIMIT " + placeholder(1);
    readFirst = select + ascending;
    readAfter = select + " WHERE " + order + " > " + placeholder(2) + ascending;
    readLast = select + descending;
    readBefore = select + " WHERE " + order + " < " + placeholder(2) + descending;
    readById = select + " WHERE " + kIdColumn + " = " + placeholder(1);
    // The key that the row of id (idNumber) holds now, else the key (keyNumber).
    const auto heldKey = [&](std::size_t idNumber, std::size_t keyNumber) {
        // The inner SELECT yields NULL when no row has the id, and coalesce then takes the key
        // passed in. If the row was moved since it was read, reading goes on from its new place.
        return "coalesce((SELECT " + kOrderColumn + " FROM " + table + " WHERE " + kIdColumn +
               " = " + placeholder(idNumber) + "), " + placeholder(keyNumber) + ")";
    };
    readAfterRow = select + " WHERE " + order + " > " + heldKey(3, 2) + ascending;
    readBeforeRow = select + " WHERE " + order + " < " + heldKey(3, 2) + descending;
    const std::string keys = "SELECT " + kIdColumn + ", " + kOrderColumn + " FROM " + table;
    keysLast = keys + descending;
    keysBefore = keys + " WHERE " + order + " < " + placeholder(2) + descending;
    keysFirst = keys + ascending;
    keysAfter = keys + " WHERE " + order + " > " + placeholder(2) + ascending;
    keyById = "SELECT " + kOrderColumn + " FROM " + table + " WHERE " + kIdColumn + " = " +
              placeholder(1);
    rekeyRow = "UPDATE " + table + " SET " + kOrderColumn + " = " + placeholder(2) + " WHERE " +
               kIdColumn + " = " + placeholder(1);
    // An offset of n skips n rows, so 0 gives the first row, and an offset at or past the row
    // count gives none.
    rowAtOffset = select + " ORDER BY " + order + " ASC LIMIT 1 OFFSET " + placeholder(1);
    rowAtOffsetFromLast = select + " ORDER BY " + order + " DESC LIMIT 1 OFFSET " + placeholder(1);
    readFromKey = select + " WHERE " + order + " >= " + placeholder(1) + " ORDER BY " + order +
                  " ASC LIMIT 1";
    // Each count reads the order index from the key on, in order, and stops at its limit.
    const auto countFrom = [&](const char* comparison, const char* direction) {
        // The limit sits inside the counted query: with 900 rows before the key and a limit of 50,
        // the count stops at 50. Outside, it would limit only the single row that count gives.
        return "(SELECT count(*) FROM (SELECT 1 FROM " + table + " WHERE " + order + comparison +
               "place.held ORDER BY " + order + direction + " LIMIT " + placeholder(3) +
               ") AS counted)";
    };
    // The derived table place has exactly one row, so the held key is worked out under one name
    // and the result is one row of six values, even for an empty table, where both ids are NULL.
    nearPlace = "SELECT place.held, " + countFrom(" < ", " DESC") + ", " +
                countFrom(" > ", " ASC") + ", CASE WHEN EXISTS (SELECT 1 FROM " + table +
                " WHERE " + order + " = place.held) THEN 1 ELSE 0 END, (SELECT min(" + kIdColumn +
                ") FROM " + table + "), (SELECT max(" + kIdColumn + ") FROM " + table +
                ") FROM (SELECT " + heldKey(1, 2) + " AS held) AS place";
    // Each as a statement of its own, so that each is one seek at an end of the ids.
    idRange = "SELECT (SELECT min(" + kIdColumn + ") FROM " + table + "), (SELECT max(" +
              kIdColumn + ") FROM " + table + ")";
    // With (1) = 10, (2) = 5 and ids 10, 12, 14 and 20, the row is id 10 with count 3, for ids 10
    // to 14. With no id from (1) on, no row comes back at all, not a count of 0.
    idFrom = "SELECT " + kIdColumn + ", " + kOrderColumn + ", (SELECT count(*) FROM " + table +
             " WHERE " + kIdColumn + " >= " + placeholder(1) + " AND " + kIdColumn + " < " +
             placeholder(1) + " + " + placeholder(2) + ") FROM " + table + " WHERE " + kIdColumn +
             " >= " + placeholder(1) + " ORDER BY " + kIdColumn + " ASC LIMIT 1";
    countUpTo = "SELECT count(*) FROM (SELECT 1 FROM " + table + " LIMIT " + placeholder(1) +
                ") AS counted";
    insertRow = "INSERT INTO " + table + " (" + kOrderColumn;
    std::string parameters = placeholder(1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        insertRow += ", " + fields[i];
        // The order key holds (1), so field 0 takes (2). The id is not among the columns named;
        // the table has to supply it.
        parameters += ", " + placeholder(i + 2);
    }
    insertRow += ") VALUES (" + parameters + ")";
    // Copied before RETURNING is added, which is the only difference between the two statements.
    appendRow = insertRow;
    insertRow += " RETURNING " + selectList;
    removeRow = "DELETE FROM " + table + " WHERE " + kIdColumn + " = " + placeholder(1);
}

std::string TableStatements::placeholder(std::size_t number) const {
    return dialect.parameterMark + std::to_string(number);
}

std::string TableStatements::findForward(const std::string& field, bool emptyText,
                                         bool afterKey) const {
    const std::string column = quoteIdentifier(field);
    std::string sql = "SELECT " + selectList + " FROM " + table + " WHERE ";
    std::size_t next = 1;
    // The empty case uses no parameter, so a key after it is (1), not (2). Its parentheses are
    // needed because AND binds tighter than OR: without them, NULL rows before the key would match
    // too.
    sql += emptyText ? "(" + column + " IS NULL OR " + column + " = '')"
                     : column + " = " + placeholder(next++);
    if (afterKey) sql += " AND " + dialect.orderKey + " > " + placeholder(next);
    return sql + " ORDER BY " + dialect.orderKey + " ASC LIMIT 1";
}

// With two changes, the new values are (1) and (2), the id is (3) and the old values are (4) and
// (5). The guards see the row as it was before the SET. No row comes back both when the id is gone
// and when a guard fails; stillHolds can tell these apart. The list must not be empty, or SET
// would have nothing to assign.
std::string TableStatements::guardedUpdate(const std::vector<FieldChange>& changes) const {
    const std::size_t count = changes.size();
    std::string assignments;
    std::string guards;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& column = fields.at(changes[i].column);
        assignments += (i ? ", " : "") + column + " = " + placeholder(i + 1);
        guards += " AND " + column + dialect.sameAs + placeholder(count + 2 + i);
    }
    return "UPDATE " + table + " SET " + assignments + " WHERE " + kIdColumn + " = " +
           placeholder(count + 1) + guards + " RETURNING " + selectList;
}

std::string TableStatements::stillHolds(const std::vector<FieldChange>& changes) const {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < changes.size(); ++i)
        sql += (i ? ", " : "") + fields.at(changes[i].column) + dialect.sameAs + placeholder(i + 2);
    return sql + " FROM " + table + " WHERE " + kIdColumn + " = " + placeholder(1);
}

}  // namespace engine
