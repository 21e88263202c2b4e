#pragma once

// What a backup writes beside its archive while it works, under names of its own: the copies of
// the table files in ".NAME.parts-XXXXXX/" and the archive itself in ".NAME.tmp-XXXXXX", each
// locked while its backup lives. A backup that was killed leaves them, unlocked; the next backup
// to the same place removes them. A restore extracts into such a directory in the alias's, and
// the next restore into that alias removes what a killed one left.

#include <string>

namespace backup {

// The beginning of the names of the scratch directory and of the temporary archive that a
// backup into `archiveName` writes beside it; mkdtemp and mkstemp add six letters or digits.
std::string partsPrefix(const std::string& archiveName);
std::string temporaryPrefix(const std::string& archiveName);

// Marks the scratch directory or temporary archive open as `descriptor` as that of a backup at
// work, for as long as the descriptor stays open.
void markInUse(int descriptor);

// Removes from `directory` the scratch directories and temporary archives that earlier backups
// into `archiveName` left when they were killed: only entries of exactly those names, of this
// user, of their kind (a directory, a regular file), that no backup at work holds; in a scratch
// directory only its regular files, and the directory when it is then empty.
void removeLeftovers(const std::string& directory, const std::string& archiveName);

}  // namespace backup
