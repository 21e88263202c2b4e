#pragma once

// Copies of table files for backups, the check of a file's every page, and putting checked
// copies in place of the alias's files. Internal to the SQLite driver.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/sqlite/connection.h"

namespace engine::sqlite {

// Copies the attached `files`, as they all stand at one moment, to `targets` (one path each) with
// SQLite's online backup: one read transaction over every file while each is copied, taken when
// no program writes any of them. The caller closes the alias's write gate first, so that only
// writes under way can be in the way, and other programs' saves wait only for those and the
// copying itself.
// Throws EngineError (Locked when the files never stood still through the busy timeout); a target
// may then be left half made.
void copyAtOneMoment(Connection& connection, const std::vector<const AttachedFile*>& files,
                     const std::vector<std::string>& targets);

// A checked copy to put at `targetPath` in the alias directory, whose table must hold `rows`.
struct PlannedReplacement {
    std::string targetPath;  // the file it replaces, or the file it makes when there is none
    std::string sourcePath;
    std::size_t rows = 0;
    std::optional<TableSchema> declared;  // the schema the program keeps in it, when declared
};

// Puts the copies in place in the alias directory `directory` as Driver::replaceFiles says; the
// caller holds the directory's lock exclusively.
void replaceTableFiles(const std::string& directory,
                       const std::vector<PlannedReplacement>& replacements,
                       std::chrono::milliseconds busyTimeout);

}  // namespace engine::sqlite
