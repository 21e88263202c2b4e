#pragma once

// What the program keeps in an alias's schema, all named here: the money type, the tables of the
// table files (known by their two invisible columns) with their indexes and identity sequences,
// and the tables the driver keeps beside them for itself. Anything else in the schema is
// another's: a schema that holds such objects is not made an alias, and the triggers and rules
// on the alias's tables, of which the program makes none, are named by the check. Internal to
// the PostgreSQL driver.

#include <string>
#include <vector>

#include "engine/postgres/connection.h"

namespace engine::postgres {

// The type that tells a money column from a plain number: a double under its own name.
inline const std::string kMoneyType = "quorvane_money";

// A table that the driver keeps in the schema for itself, besides the table files.
struct KeptTable {
    std::string name;
    std::string columns;  // the column list of its CREATE TABLE
    std::string purpose;  // what it keeps, as a message says it
};

// The identities of the saves stored (one row per unit of work, written in the unit), by which
// a save whose commit lost its connection is asked about before it is stored again.
const KeptTable& savesTable();

// Every table the driver keeps in the schema.
const std::vector<KeptTable>& keptTables();

// Throws EngineError(Config) when `schema`, the schema an alias names, is one of the server's
// own (pg_..., information_schema) or the database's "public" schema while `publicAllowed` is
// not set.
void requireAliasSchemaName(const std::string& schema, bool publicAllowed);

// The objects that `schema` holds and that the program did not make, each as a message names
// it ("tabela \"clientes\"", "função \"f\""), in order; empty when the schema holds only the
// program's own or does not exist.
std::vector<std::string> foreignObjects(Connection& connection, const std::string& schema,
                                        const Target& target);

// The triggers and rules on the tables `tables` of `schema`, each as a message names it
// ("gatilho \"t\" da tabela \"tabela2\""), in order: the program makes none.
std::vector<std::string> triggersAndRules(Connection& connection, const std::string& schema,
                                          const std::vector<std::string>& tables,
                                          const Target& target);

// A few names of a list for a message: the first ones, then how many more there are.
std::string namesForMessage(const std::vector<std::string>& names);

}  // namespace engine::postgres
