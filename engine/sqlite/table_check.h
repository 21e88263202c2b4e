#pragma once

// The check of a table file that changes nothing: the one behind Driver::checkFile, and the one
// that a restore asks of each file it puts in place. Internal to the SQLite driver.

#include <chrono>
#include <string>

#include "engine/driver.h"

namespace engine::sqlite {

// Checks the table file at `path`, named `fileName` in its alias directory, as Driver::checkFile
// says: without writing to it or beside it, its pages as `depth` asks, its table and columns, and
// that it holds nothing but what the program makes for it (for `declared`, when given).
FileCheck checkTableFile(const std::string& path, const std::string& fileName, PageCheck depth,
                         std::chrono::milliseconds busyTimeout, const TableSchema* declared);

}  // namespace engine::sqlite
