#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/driver.h"

namespace engine {

// Where an alias keeps its files, as read from the configuration.
struct AliasConfig {
    std::string name;    // "contabil"
    std::string driver;  // "sqlite" (default) or "postgres"
    std::string path;    // sqlite: the directory; postgres: a libpq connection string
};

// The configuration file: ${XDG_CONFIG_HOME:-~/.config}/quorvane/aliases.ini.
std::string aliasConfigPath();

// Resolves an alias from the configuration file, falling back for "contabil" to SQLite in
// ${XDG_DATA_HOME:-~/.local/share}/quorvane/contabil. Throws EngineError(Config) for an alias
// that is not defined or names an unknown driver.
AliasConfig resolveAlias(const std::string& alias);

// Whether a driver may write the files it opens; a checking tool only reads them.
enum class Access { ReadWrite, ReadOnly };

// Opens the driver of an alias. The directory of a SQLite alias need not exist yet: opening a
// file then fails with Missing, and Driver::create makes the directory. With ReadOnly, every
// write and create is refused.
std::unique_ptr<Driver> openAlias(const AliasConfig& config, Access access = Access::ReadWrite);

}  // namespace engine
