#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/driver.h"

namespace engine {

// Where an alias keeps its files, as read from the configuration.
struct AliasConfig {
    std::string name;           // "contabil"
    std::string driver;         // "sqlite" (default) or "postgresql"
    std::string path;           // sqlite: the directory
    std::string conninfo = {};  // postgresql: the libpq connection string; never a password
    // postgresql: an alias named "public" may keep its tables in the database's public schema
    // ("public_schema = yes").
    bool publicSchema = false;
    // What report headings name instead of the alias ("empresa", "cnpj"); empty when not set.
    // The CNPJ is kept as written: the reports read and check its digits.
    std::string company = {};
    std::string cnpj = {};
    // postgresql: the directory of pg_dump and pg_restore ("pg_bin"); empty: found on the PATH.
    std::string postgresTools = {};
};

// The configuration file: ${XDG_CONFIG_HOME:-~/.config}/quorvane/aliases.ini.
std::string aliasConfigPath();

// Resolves an alias from the configuration file, falling back for "contabil" to SQLite in
// ${XDG_DATA_HOME:-~/.local/share}/quorvane/contabil. Throws EngineError(Config) for an alias
// that is not defined or names an unknown driver. "postgres" is read as "postgresql".
AliasConfig resolveAlias(const std::string& alias);

// Whether a driver may write the files it opens; a checking tool only reads them.
enum class Access { ReadWrite, ReadOnly };

// Opens the driver of an alias. The directory of a SQLite alias need not exist yet: opening a
// file then fails with Missing, and Driver::create makes the directory. With ReadOnly, every
// write and create of a SQLite alias is refused. A PostgreSQL alias connects to its server at
// once and keeps its tables in the schema named after the alias, which Driver::create makes;
// throws EngineError(Config) for a connection string that holds a password or does not read,
// and Unreachable when the server cannot be reached.
std::unique_ptr<Driver> openAlias(const AliasConfig& config, Access access = Access::ReadWrite);

}  // namespace engine
