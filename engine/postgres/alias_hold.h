#pragma once

// The hold on an alias's schema that a server keeps for a session: every program that opens the
// alias holds it shared for as long as its session lasts, so that a restore, which needs it
// alone, never swaps the tables under a program that has them open. The server lets go of it
// when the session ends, however it ends. Internal to the PostgreSQL driver and its backups.

#include <cstdint>
#include <string>

namespace engine::postgres {

// A schema's name hashed (32-bit FNV-1a): the key of its hold, and the mark of the names of the
// schemas a restore of it makes beside it.
std::uint32_t schemaHash(const std::string& schema);

// The statement that takes the shared hold of `schema`, waiting for a restore under way no longer
// than the session's lock timeout; it gives back one row.
std::string sharedHoldStatement(const std::string& schema);

// The statement that takes the hold of `schema` alone, waiting for the sessions that hold it no
// longer than the session's lock timeout (a program just closed may still be ending its own);
// it gives back one row.
std::string exclusiveHoldStatement(const std::string& schema);

}  // namespace engine::postgres
