#pragma once

// Backups of a PostgreSQL alias, taken and put back by the server's own programs: pg_dump of the
// alias's schema as of one moment into an archive of the same kind as a directory's, and a
// restore that loads the dump's rows (read by pg_restore) into fresh tables swapped in at once.

#include <ostream>
#include <string>

#include "data/admin.h"
#include "engine/alias.h"

namespace backup {

// The member of an archive that holds the dump of the alias's schema.
extern const char* const kDumpName;

// As backupAlias, for a PostgreSQL alias: the four tables as of one moment, while clerks save,
// dumped by pg_dump (custom format), checked by pg_restore and packed with their rows counted.
data::AdminStatus backupPostgresAlias(const engine::AliasConfig& alias,
                                      const std::string& archivePath, std::ostream& out,
                                      std::ostream& problems);

// As restoreAlias, for a PostgreSQL alias: once the archive passes its checks, its rows go into
// tables made afresh beside the alias's, and those take the place of the alias's tables in one
// transaction with the rows counted as the manifest counts them; only while no program has the
// alias open. On any refusal nothing changes.
data::AdminStatus restorePostgresAlias(const engine::AliasConfig& alias,
                                       const std::string& archivePath, std::ostream& out,
                                       std::ostream& problems);

}  // namespace backup
