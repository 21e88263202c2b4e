#pragma once

// Backups of an alias: its four table files, as they all stood at one moment, in one archive
// (backup/archive.h), and those files put back in place of the alias's own.

#include <ostream>
#include <string>

#include "data/admin.h"
#include "engine/alias.h"

namespace backup {

// Writes a backup of the alias's four table files into the archive at `archivePath`, while
// programs may be using the alias and saving: the files as of one moment, each checked page by
// page, packed and renamed into place when complete. Prints what it stored to `out`; on a refusal
// prints why to `problems`, leaves no archive and any file it would replace as it was.
data::AdminStatus backupAlias(const engine::AliasConfig& alias, const std::string& archivePath,
                              std::ostream& out, std::ostream& problems);

// Puts the four table files of the archive at `archivePath` in place of the alias's, once the
// archive passes its checks (the manifest, the size and checksum of each file, every page, the
// rows the manifest counts and the fields the views declare) and only while no program has the
// alias open; the replaced files are put back when a restored one fails its check in place.
// Prints what it restored to `out`; on a refusal prints why to `problems` and changes nothing.
data::AdminStatus restoreAlias(const engine::AliasConfig& alias, const std::string& archivePath,
                               std::ostream& out, std::ostream& problems);

}  // namespace backup
