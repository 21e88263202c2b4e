#pragma once

// The SQLite driver: each table file is one SQLite 3 database file in the alias directory.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/driver.h"

namespace engine::sqlite {

struct DriverOptions {
    // How long a write waits for another program's write to end before failing with Locked.
    std::chrono::milliseconds busyTimeout{5000};
    // Opens every file for reading only, as a write-protected file is: writes fail with
    // ReadOnly and create is refused. For checking tools, and for tests run as root.
    bool readOnly = false;
    // Caps every opened file at this many pages (no smaller than it already is), as a full
    // disk would: a write that needs more room fails with DiskFull. For tests.
    std::optional<std::int64_t> maxPageCount;
};

// Opens the driver over the alias directory `directory`, which need not exist yet.
std::unique_ptr<Driver> openDriver(const std::string& directory, const DriverOptions& options = {});

}  // namespace engine::sqlite
