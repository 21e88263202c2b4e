#pragma once

// The PostgreSQL driver: the table files of an alias are tables in one schema, named after the
// alias, of a database on a server that several clerks share.

#include <chrono>
#include <memory>
#include <string>

#include "engine/driver.h"

namespace engine::postgres {

struct DriverOptions {
    // How long a write waits for a row that another clerk's unsaved write holds before it fails
    // with Locked.
    std::chrono::milliseconds lockTimeout{5000};
    // The alias may be named "public" and keep its tables in the database's public schema.
    bool publicSchemaAllowed = false;
};

// Connects to the server that the libpq connection string `conninfo` names and opens the driver
// over the schema named after `alias` (its ASCII letters in lower case), which need not exist
// yet: Driver::create makes it. Throws EngineError: Config for a connection string that holds a
// password or does not read, or an alias named like a schema of the server's own (pg_...,
// information_schema) or, unless allowed, "public"; Unreachable when the server cannot be
// reached.
std::unique_ptr<Driver> openDriver(const std::string& conninfo, const std::string& alias,
                                   const DriverOptions& options = {});

}  // namespace engine::postgres
