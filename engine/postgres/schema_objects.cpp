/*
 * Tells the objects the program makes in an alias's schema from those that others put there, by
 * asking the server's catalogs. The table names a query needs go out as one text[] parameter, and
 * its rows come back as short Portuguese descriptions that can be cut to fit an error message.
 * SchemaRestore::swap relies on this: it refuses to replace a schema for which the list of foreign
 * objects is not empty. The list of kept tables is shared with the restore, which also takes from
 * it the names it may drop and whose owners and rights it carries over. The check of schema names
 * stands apart and needs no connection.
 */
#include "engine/postgres/schema_objects.h"

#include "engine/table_rules.h"

namespace engine::postgres {
namespace {

// How many names a message lists before it says how many more there are.
constexpr std::size_t kNamesShown = 5;

// `names` as a text[] parameter.
Parameter textArray(const std::vector<std::string>& names) {
    // No names give "{}", an empty array, which = ANY matches with nothing.
    std::string array = "{";
    for (const std::string& name : names) {
        // A length above 1 means an element already follows the brace; even an empty name adds its
        // two quotes, so the comma is never missed.
        if (array.size() > 1) array += ',';
        array += '"';
        for (char character : name) {
            // Inside the quotes commas, braces and spaces are plain text, and only the quote and
            // the backslash need escaping: the names a"b and c give {"a\"b","c"}.
            if (character == '"' || character == '\\') array += '\\';
            array += character;
        }
        array += '"';
    }
    return array + "}";
}

// Expects three columns: kind, name, and the table the object is on or NULL. A trigger t1 on
// clientes reads: gatilho "t1" da tabela "clientes". The query for foreign objects selects NULL
// third, so its rows end after the name. The query's order is kept.
std::vector<std::string> namedRows(const Result& result) {
    std::vector<std::string> names;
    for (int row = 0; row < result.rows(); ++row)
        names.push_back(
            result.text(row, 0) + " \"" + result.text(row, 1) + "\"" +
            (result.isNull(row, 2) ? "" : " da tabela \"" + result.text(row, 2) + "\""));
    return names;
}

// The program's own relations in the schema ($1): the tables of the table files (both
// invisible columns) and the kept tables ($2), their indexes and the sequences of their identity
// columns. Every other relation, type, function and operator of the schema is listed with its
// kind; types that go with a relation (its row type) or with another type (arrays) go with it.
// The money type ($3) is the program's own.
const std::string kForeignObjects =
    "WITH namespace AS (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = $1), "
    "own_tables AS (SELECT c.oid FROM pg_catalog.pg_class c WHERE c.relnamespace = "
    "(SELECT oid FROM namespace) AND c.relkind IN ('r', 'p') AND (c.relname = ANY ($2::text[]) "
    "OR (SELECT count(*) FROM pg_catalog.pg_attribute a WHERE a.attrelid = c.oid AND a.attnum "
    "> 0 AND NOT a.attisdropped AND a.attname IN ('" +
    kIdColumn + "', '" + kOrderColumn +
    "')) = 2)), "
    "own AS (SELECT oid FROM own_tables UNION SELECT i.indexrelid FROM pg_catalog.pg_index i "
    "WHERE i.indrelid IN (SELECT oid FROM own_tables) UNION SELECT d.objid FROM "
    "pg_catalog.pg_depend d WHERE d.classid = 'pg_catalog.pg_class'::pg_catalog.regclass AND "
    "d.refclassid = 'pg_catalog.pg_class'::pg_catalog.regclass AND d.deptype IN ('a', 'i') AND "
    "d.refobjid IN (SELECT oid FROM own_tables)) "
    "SELECT kind, name, NULL FROM ("
    "SELECT CASE c.relkind WHEN 'v' THEN 'visão' WHEN 'm' THEN 'visão materializada' WHEN 'i' "
    "THEN 'índice' WHEN 'I' THEN 'índice' WHEN 'S' THEN 'sequência' WHEN 'f' THEN 'tabela "
    "externa' WHEN 'c' THEN 'tipo' ELSE 'tabela' END AS kind, c.relname::text AS name FROM "
    "pg_catalog.pg_class c WHERE c.relnamespace = (SELECT oid FROM namespace) AND c.oid NOT IN "
    "(SELECT oid FROM own) "
    "UNION ALL SELECT CASE t.typtype WHEN 'd' THEN 'domínio' ELSE 'tipo' END, t.typname::text "
    "FROM pg_catalog.pg_type t WHERE t.typnamespace = (SELECT oid FROM namespace) AND "
    "t.typrelid = 0 AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type e WHERE e.typarray = "
    "t.oid) AND NOT (t.typtype = 'd' AND t.typname = $3) "
    "UNION ALL SELECT 'função', p.proname::text FROM pg_catalog.pg_proc p WHERE p.pronamespace "
    "= (SELECT oid FROM namespace) "
    "UNION ALL SELECT 'operador', o.oprname::text FROM pg_catalog.pg_operator o WHERE "
    "o.oprnamespace = (SELECT oid FROM namespace)"
    ") AS foreign_objects ORDER BY 1, 2";

// The triggers (but those the server makes for constraints) and rules on the tables ($2) of
// the schema ($1).
const std::string kTriggersAndRules =
    "SELECT 'gatilho', t.tgname::text, c.relname::text FROM pg_catalog.pg_trigger t JOIN "
    "pg_catalog.pg_class c ON c.oid = t.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = "
    "c.relnamespace WHERE n.nspname = $1 AND c.relname = ANY ($2::text[]) AND NOT "
    "t.tgisinternal "
    "UNION ALL SELECT 'regra', r.rulename::text, c.relname::text FROM pg_catalog.pg_rewrite r "
    "JOIN pg_catalog.pg_class c ON c.oid = r.ev_class JOIN pg_catalog.pg_namespace n ON n.oid = "
    "c.relnamespace WHERE n.nspname = $1 AND c.relname = ANY ($2::text[]) AND r.rulename <> "
    "'_RETURN' ORDER BY 3, 1, 2";

}  // namespace

// Relies on the table of saves being the first entry of keptTables, so another kept table must be
// added after it.
const KeptTable& savesTable() {
    return keptTables().front();
}

const std::vector<KeptTable>& keptTables() {
    // Built on the first call and kept until the program ends, so the references handed out here
    // and by savesTable stay valid.
    static const std::vector<KeptTable> tables{
        {"quorvane_saves",
         "quorvane_save uuid PRIMARY KEY, quorvane_stored timestamptz NOT NULL DEFAULT "
         "pg_catalog.now()",
         "a identidade de cada gravação, para que uma gravação interrompida pela perda da "
         "conexão nunca seja gravada duas vezes"},
    };
    return tables;
}

// The comparisons heed case, so the name must come already in lower case, as aliasSchema passes
// it.
void requireAliasSchemaName(const std::string& schema, bool publicAllowed) {
    // rfind from position 0 can match only at the start: "pg_dados" is refused, "meu_pg_dados" is
    // not.
    const bool system = schema.rfind("pg_", 0) == 0 || schema == "information_schema";
    if (system)
        throw EngineError(ErrorKind::Config,
                          "O alias \"" + schema +
                              "\" tem o nome de um esquema do próprio servidor PostgreSQL, onde "
                              "as tabelas de um alias não podem ficar: dê ao alias outro nome "
                              "no aliases.ini");
    // Reached only by names that are not the server's, so publicAllowed never lets one of those
    // through.
    if (schema == "public" && !publicAllowed)
        throw EngineError(ErrorKind::Config,
                          "O alias \"public\" poria as tabelas no esquema \"public\" do banco, "
                          "onde costumam ficar as de outros programas: dê ao alias outro nome "
                          "no aliases.ini, ou escreva nele \"public_schema = yes\" se esse "
                          "esquema é só do QUORVANE");
}

// Table files' tables are known by their two invisible columns, so only the kept tables are passed
// by name. A schema that does not exist gives an empty list too, because its oid is then NULL and
// equals nothing.
std::vector<std::string> foreignObjects(Connection& connection, const std::string& schema,
                                        const Target& target) {
    std::vector<std::string> names;
    for (const KeptTable& table : keptTables()) names.push_back(table.name);
    return namedRows(
        connection.read(kForeignObjects, {schema, textArray(names), kMoneyType}, target));
}

// The names in `tables` must be spelled as the server stores them, since the query compares them
// exactly; with none, nothing is found. Rows come grouped by table, then by kind and name.
std::vector<std::string> triggersAndRules(Connection& connection, const std::string& schema,
                                          const std::vector<std::string>& tables,
                                          const Target& target) {
    return namedRows(connection.read(kTriggersAndRules, {schema, textArray(tables)}, target));
}

// Seven names give the first five and " e mais 2"; exactly five give no tail, and none give an
// empty text.
std::string namesForMessage(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        text += (i ? ", " : "") + names[i];
    if (names.size() > kNamesShown) text += " e mais " + std::to_string(names.size() - kNamesShown);
    return text;
}

}  // namespace engine::postgres
