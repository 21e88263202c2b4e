#pragma once

// The server's side of the backups of a PostgreSQL alias: the moment a dump is taken of, and a
// restore that loads a dump's rows into fresh tables and puts them in the place of the alias's
// at once. The programs that read and write the dump (pg_dump, pg_restore) are run above.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver.h"

namespace engine::postgres {

class Connection;

// The alias's tables as they all stand at one moment, held while pg_dump reads them: a read-only
// transaction whose snapshot pg_dump takes over, so that it dumps what was counted here, while
// the clerks go on saving.
class SchemaSnapshot {
public:
    // Connects and begins the transaction. Throws EngineError (Config for a schema no alias may
    // have, Unreachable, ...).
    SchemaSnapshot(const std::string& conninfo, const std::string& alias, bool publicSchemaAllowed);
    // Ends the transaction: the snapshot is gone, for pg_dump too once it has ended.
    ~SchemaSnapshot();
    SchemaSnapshot(const SchemaSnapshot&) = delete;
    SchemaSnapshot& operator=(const SchemaSnapshot&) = delete;

    // The snapshot's name, for pg_dump --snapshot.
    const std::string& name() const { return name_; }
    // The schema that holds the alias's tables.
    const std::string& schema() const { return schema_; }
    // Where the tables are, for messages: "servidor H, porta P, banco D, esquema "contabil"".
    std::string location() const;
    // The rows the table of `table` (a table file's name, or a side table's) held at the
    // moment; empty when the schema has no such table.
    std::optional<std::size_t> rows(const std::string& table);

private:
    std::string schema_;
    std::unique_ptr<Connection> connection_;
    std::string name_;
};

// A restore into a fresh schema beside the alias's: its tables made as the program makes them,
// loaded with the rows of a dump, then put in the place of the alias's tables in the one
// transaction that loaded them, so that every clerk finds either the old tables or the restored
// ones, whole. Holds the alias alone for as long as it lives.
class SchemaRestore {
public:
    // Connects and holds the alias alone; throws Locked while another program has it open, and
    // Config for an alias in a schema of the server's or the database's public schema. Removes
    // what an interrupted restore of this alias left (its fresh schema, marked so).
    SchemaRestore(const std::string& conninfo, const std::string& alias);
    // Removes the fresh schema unless it took the alias's place.
    ~SchemaRestore();
    SchemaRestore(const SchemaRestore&) = delete;
    SchemaRestore& operator=(const SchemaRestore&) = delete;

    // Where the alias's tables are, for messages.
    std::string location() const;
    // Makes the fresh schema with the empty tables of `schemas`, their side tables included, and
    // begins the transaction that loads them.
    void prepare(const std::vector<TableSchema>& schemas);
    // Loads the rows that `nextRows` gives, in COPY's text form, into the fresh table of `table`
    // (a table file's name, or a side table's), each row holding the columns `columns` names:
    // the table's own, its identity and its order included, each once. Answers the rows the
    // table holds then. Throws Schema when `columns` names a column the table lacks or misses one
    // it has, and the server's refusal of a row.
    std::size_t load(const std::string& table, const std::vector<std::string>& columns,
                     const std::function<bool(std::string& rows)>& nextRows);
    // Puts the fresh tables in the place of the alias's, with the owners and the rights granted
    // on the alias's schema and tables, and commits the whole restore. Refused (and nothing
    // changed) when the alias's schema holds anything the program did not make, or anything
    // elsewhere depends on its tables. The identities of saves kept for the clerks' retries
    // start empty.
    void swap();

private:
    // Takes the alias's hold alone; throws Locked while a program has the alias open.
    void holdAlone();

    std::string schema_;
    std::string fresh_;
    std::string conninfo_;
    std::unique_ptr<Connection> connection_;
    std::vector<TableSchema> schemas_;
    bool made_ = false;
    bool swapped_ = false;
};

}  // namespace engine::postgres
