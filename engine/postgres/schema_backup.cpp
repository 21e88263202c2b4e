#include "engine/postgres/schema_backup.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/postgres/alias_hold.h"
#include "engine/postgres/connection.h"
#include "engine/postgres/postgres_driver.h"
#include "engine/postgres/schema_objects.h"
#include "engine/table_rules.h"

namespace engine::postgres {
namespace {

// What marks a schema as the fresh one of a restore under way: one left by an interrupted
// restore holds nothing else, and the next restore of the alias removes it.
const std::string kRestoreMark = "QUORVANE: restauração em andamento";
// Rights that a restore grants again on the fresh schema and tables as the alias's had them.
const std::set<std::string> kRights = {"SELECT",     "INSERT",  "UPDATE", "DELETE", "TRUNCATE",
                                       "REFERENCES", "TRIGGER", "USAGE",  "CREATE", "MAINTAIN"};

// The schema of the alias, as its driver names it: refused when it is the server's or, unless
// allowed, the database's public one.
std::string aliasSchema(const std::string& alias, bool publicSchemaAllowed) {
    std::string schema = lowerAscii(alias);
    requireAliasSchemaName(schema, publicSchemaAllowed);
    return schema;
}

// The schema a restore swaps whole: the alias's own; never the database's public schema, which
// holds more than an alias's tables.
std::string restoredSchema(const std::string& alias) {
    const std::string schema = lowerAscii(alias);
    if (schema == "public")
        throw EngineError(ErrorKind::Config,
                          "O alias \"" + alias +
                              "\" guarda suas tabelas no esquema public, que uma restauração não "
                              "troca inteiro: restaure a cópia num alias de esquema próprio");
    return aliasSchema(alias, false);
}

// A restore waits a moment for the programs that are closing, and for nothing else.
ConnectionSettings restoreSettings() {
    ConnectionSettings settings;
    settings.lockTimeout = std::chrono::milliseconds(1000);
    return settings;
}

std::string hexOf(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string locationOf(const Connection& connection, const std::string& schema) {
    return connection.server() + ", esquema \"" + schema + "\"";
}

// The names of the tables of `schema`.
std::vector<std::string> tablesOf(Connection& connection, const std::string& schema,
                                  const Target& target) {
    const Result result = connection.read(
        "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')",
        {schema}, target);
    std::vector<std::string> names;
    for (int row = 0; row < result.rows(); ++row) names.push_back(result.text(row, 0));
    return names;
}

std::string qualified(const std::string& schema, const std::string& table) {
    return quoteIdentifier(schema) + "." + quoteIdentifier(table);
}

// The GRANT statements that give on `object` the rights a query lists as rows of grantee (empty
// for PUBLIC), right and whether it may be passed on, from column `first` on.
std::string grantsOf(const Result& rights, int row, int first, const std::string& object) {
    if (rights.isNull(row, first + 1)) return "";
    const std::string right = rights.text(row, first + 1);
    if (!kRights.count(right)) return "";
    const std::string grantee =
        rights.isNull(row, first) ? "PUBLIC" : quoteIdentifier(rights.text(row, first));
    return "GRANT " + right + " ON " + object + " TO " + grantee +
           (rights.text(row, first + 2) == "t" ? " WITH GRANT OPTION" : "") + "; ";
}

// The columns of the program's table `table` (a table file's name, or a side table's) among
// `schemas`; empty when it is none of them.
std::optional<std::vector<ColumnSpec>> columnsOf(const std::vector<TableSchema>& schemas,
                                                 const std::string& table) {
    for (const TableSchema& schema : schemas) {
        if (lowerAscii(schema.fileName) == lowerAscii(table)) return schema.columns;
        for (const SideTable& side : schema.sideTables)
            if (lowerAscii(side.name) == lowerAscii(table)) return side.columns;
    }
    return std::nullopt;
}

// The names of the tables the program makes in an alias's schema: the table files', their side
// tables and those the driver keeps for itself.
std::vector<std::string> programTables(const std::vector<TableSchema>& schemas) {
    std::vector<std::string> names;
    for (const TableSchema& schema : schemas) {
        names.push_back(stemOf(schema.fileName));
        for (const SideTable& side : schema.sideTables) names.push_back(side.name);
    }
    for (const KeptTable& kept : keptTables()) names.push_back(kept.name);
    return names;
}

}  // namespace

// --- The moment of a dump ---------------------------------------------------------------------

SchemaSnapshot::SchemaSnapshot(const std::string& conninfo, const std::string& alias,
                               bool publicSchemaAllowed)
    : schema_(aliasSchema(alias, publicSchemaAllowed)),
      connection_(std::make_unique<Connection>(conninfo, ConnectionSettings{})) {
    const Target target{"", location()};
    // pg_dump takes the snapshot over when it starts; until then this transaction must live,
    // however long the server would let an idle one.
    connection_->command("SET idle_in_transaction_session_timeout = 0", target);
    connection_->beginWork();
    connection_->command("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY", target);
    name_ = connection_->read("SELECT pg_catalog.pg_export_snapshot()", {}, target).text(0, 0);
}

SchemaSnapshot::~SchemaSnapshot() {
    connection_->rollbackWork();
}

std::string SchemaSnapshot::location() const {
    return locationOf(*connection_, schema_);
}

std::optional<std::size_t> SchemaSnapshot::rows(const std::string& table) {
    const Target target{table, location()};
    const std::optional<std::string> found =
        nameWithoutCase(tablesOf(*connection_, schema_, target), stemOf(table));
    if (!found) return std::nullopt;
    const Result counted =
        connection_->read("SELECT count(*) FROM " + qualified(schema_, *found), {}, target);
    return static_cast<std::size_t>(counted.integer(0, 0));
}

// --- A restore --------------------------------------------------------------------------------

SchemaRestore::SchemaRestore(const std::string& conninfo, const std::string& alias)
    : schema_(restoredSchema(alias)),
      fresh_("quorvane_restauro_" + hexOf(schemaHash(schema_))),
      conninfo_(conninfo),
      connection_(std::make_unique<Connection>(conninfo, restoreSettings())) {
    const Target target{"", location()};
    // 1. The alias alone: no program has its tables open, and none opens them meanwhile.
    holdAlone();
    // 2. What an interrupted restore of this alias left goes; a schema of that name made by
    //    anyone else stays, and stops the restore.
    const Result left = connection_->read(
        "SELECT pg_catalog.obj_description(oid, 'pg_namespace') FROM pg_catalog.pg_namespace "
        "WHERE nspname = $1",
        {fresh_}, target);
    if (left.rows() == 0) return;
    if (left.isNull(0, 0) || left.text(0, 0) != kRestoreMark)
        throw EngineError(ErrorKind::Other, "Já existe no servidor o esquema \"" + fresh_ +
                                                "\", que não é de uma restauração do QUORVANE: " +
                                                connection_->server());
    connection_->command("DROP SCHEMA " + quoteIdentifier(fresh_) + " CASCADE", target);
}

SchemaRestore::~SchemaRestore() {
    connection_->rollbackWork();
    if (!made_ || swapped_) return;
    try {
        connection_->command("DROP SCHEMA " + quoteIdentifier(fresh_) + " CASCADE",
                             Target{"", location()});
    } catch (const EngineError&) {
        // Marked, it goes with the next restore.
    }
}

std::string SchemaRestore::location() const {
    return locationOf(*connection_, schema_);
}

void SchemaRestore::holdAlone() {
    try {
        connection_->read(exclusiveHoldStatement(schema_), {}, Target{"", location()});
    } catch (const EngineError& error) {
        if (error.kind() != ErrorKind::Locked) throw;
        throw EngineError(
            ErrorKind::Locked,
            "O alias está aberto em outro programa; feche-o antes de restaurar: " + location());
    }
}

void SchemaRestore::prepare(const std::vector<TableSchema>& schemas) {
    const Target target{"", location()};
    // 1. The fresh schema, marked, with the tables made as the program makes them.
    connection_->command("CREATE SCHEMA " + quoteIdentifier(fresh_) + "; COMMENT ON SCHEMA " +
                             quoteIdentifier(fresh_) + " IS '" + kRestoreMark + "'",
                         target);
    made_ = true;
    {
        const std::unique_ptr<Driver> fresh = openDriver(conninfo_, fresh_);
        for (const TableSchema& schema : schemas) fresh->create(schema);
    }
    schemas_ = schemas;
    // 2. One transaction from the first row loaded to the swap; the hold, taken again on the
    //    session of that transaction, keeps holding should the connection have been made again.
    connection_->beginWork();
    holdAlone();
}

std::size_t SchemaRestore::load(const std::string& table, const std::vector<std::string>& columns,
                                const std::function<bool(std::string& rows)>& nextRows) {
    const Target target{table, "tabela \"" + stemOf(table) + "\" da restauração do " + location()};
    const std::optional<std::vector<ColumnSpec>> tableColumns = columnsOf(schemas_, table);
    if (!tableColumns)
        throw EngineError(ErrorKind::Schema, "Tabela que o programa não tem: " + table);
    // 1. The dump's columns are the table's, each once.
    std::set<std::string> expected{kIdColumn, kOrderColumn};
    for (const ColumnSpec& column : *tableColumns) expected.insert(column.name);
    std::set<std::string> named;
    for (const std::string& column : columns) {
        if (!expected.count(column) || !named.insert(column).second)
            throw EngineError(ErrorKind::Schema, "A cópia de segurança traz a coluna \"" + column +
                                                     "\", que " + table + " não tem");
    }
    for (const std::string& column : expected)
        if (!named.count(column))
            throw EngineError(ErrorKind::Schema, "A cópia de segurança não traz a coluna \"" +
                                                     column + "\" de " + table);
    // 2. The rows, then the identities the table gives new rows after the highest restored.
    const std::string fresh = qualified(fresh_, stemOf(table));
    std::string list;
    for (const std::string& column : columns)
        list += (list.empty() ? "" : ", ") + quoteIdentifier(column);
    connection_->copyIn("COPY " + fresh + " (" + list + ") FROM STDIN", nextRows, target);
    const std::string highest = "(SELECT max(" + kIdColumn + ") FROM " + fresh + ")";
    connection_->write(
        "SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence($1, $2), "
        "COALESCE(" +
            highest + ", 1), " + highest + " IS NOT NULL)",
        {fresh, kIdColumn}, target);
    return static_cast<std::size_t>(
        connection_->read("SELECT count(*) FROM " + fresh, {}, target).integer(0, 0));
}

void SchemaRestore::swap() {
    const Target target{"", location()};
    const std::string fresh = quoteIdentifier(fresh_);
    const std::string live = quoteIdentifier(schema_);
    const Result schemaOwner = connection_->read(
        "SELECT pg_catalog.pg_get_userbyid(nspowner), current_user FROM pg_catalog.pg_namespace "
        "WHERE nspname = $1",
        {schema_}, target);
    std::string sql;
    if (schemaOwner.rows() > 0) {
        // 1. Only the program's own objects go with the alias's schema.
        const std::vector<std::string> foreign = foreignObjects(*connection_, schema_, target);
        if (!foreign.empty())
            throw EngineError(ErrorKind::Schema,
                              "O esquema do alias tem o que o programa não fez (" +
                                  namesForMessage(foreign) + "): " + location());
        // 2. The owners and rights of the alias's schema and tables, on the fresh ones.
        const std::string me = schemaOwner.text(0, 1);
        if (schemaOwner.text(0, 0) != me)
            sql += "ALTER SCHEMA " + fresh + " OWNER TO " +
                   quoteIdentifier(schemaOwner.text(0, 0)) + "; ";
        const Result schemaRights = connection_->read(
            "SELECT CASE WHEN a.grantee = 0 THEN NULL ELSE pg_catalog.pg_get_userbyid(a.grantee) "
            "END, a.privilege_type, a.is_grantable FROM pg_catalog.pg_namespace n CROSS JOIN "
            "LATERAL pg_catalog.aclexplode(n.nspacl) a WHERE n.nspname = $1 AND "
            "a.grantee <> n.nspowner",
            {schema_}, target);
        for (int row = 0; row < schemaRights.rows(); ++row)
            sql += grantsOf(schemaRights, row, 0, "SCHEMA " + fresh);
        const Result tables = connection_->read(
            "SELECT c.relname, pg_catalog.pg_get_userbyid(c.relowner), CASE WHEN a.grantee = 0 "
            "THEN NULL ELSE pg_catalog.pg_get_userbyid(a.grantee) END, a.privilege_type, "
            "a.is_grantable FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
            "n.oid = c.relnamespace LEFT JOIN LATERAL pg_catalog.aclexplode(c.relacl) a ON "
            "a.grantee <> c.relowner WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')",
            {schema_}, target);
        std::set<std::string> replaced;
        const std::vector<std::string> names = programTables(schemas_);
        for (int row = 0; row < tables.rows(); ++row) {
            const std::optional<std::string> ours = nameWithoutCase(names, tables.text(row, 0));
            if (!ours) continue;  // not the program's: the schema cannot go, and says so below
            const std::string object = "TABLE " + qualified(fresh_, *ours);
            if (replaced.insert(tables.text(row, 0)).second && tables.text(row, 1) != me)
                sql +=
                    "ALTER " + object + " OWNER TO " + quoteIdentifier(tables.text(row, 1)) + "; ";
            sql += grantsOf(tables, row, 2, object);
        }
        // 3. The swap. The alias's tables and domain go by name and their schema only when
        //    empty then: anything elsewhere that depends on them stops the restore.
        const std::string old = quoteIdentifier("quorvane_antes_" + hexOf(schemaHash(schema_)));
        sql += "ALTER SCHEMA " + live + " RENAME TO " + old + "; ";
        if (!replaced.empty()) {
            sql += "DROP TABLE ";
            for (auto table = replaced.begin(); table != replaced.end(); ++table)
                sql +=
                    (table == replaced.begin() ? "" : ", ") + old + "." + quoteIdentifier(*table);
            sql += "; ";
        }
        sql += "DROP DOMAIN IF EXISTS " + old + "." + quoteIdentifier(kMoneyType) +
               "; DROP SCHEMA " + old + "; ";
    }
    sql +=
        "ALTER SCHEMA " + fresh + " RENAME TO " + live + "; COMMENT ON SCHEMA " + live + " IS NULL";
    connection_->command(sql, target);
    // 4. Everything at once.
    connection_->commitWork();
    swapped_ = true;
}

}  // namespace engine::postgres
