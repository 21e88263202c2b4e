#pragma once

// How the server's own programs (pg_dump, pg_restore) reach the database of a connection
// string: its options in libpq's environment variables, never on a command line and never
// through a shell.

#include <string>
#include <utility>
#include <vector>

namespace engine::postgres {

struct ClientEnvironment {
    // The variables to set ("PGHOST", "/srv/socket"), one per option that has one.
    std::vector<std::pair<std::string, std::string>> variables;
    // The options that have no variable, as a connection string for the program's --dbname;
    // empty when there are none. Never a password.
    std::string conninfo;
};

// The environment that reaches what `conninfo` names. A password is never passed on: it is
// refused in aliases.ini, and libpq's password file or the caller's own PGPASSWORD serve. Throws
// EngineError(Config) for a connection string that does not read.
ClientEnvironment clientEnvironment(const std::string& conninfo);

}  // namespace engine::postgres
