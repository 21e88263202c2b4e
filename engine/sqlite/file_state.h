#pragma once

// What a file in the alias directory is and why it cannot be written, found without changing it
// or anything beside it, and a readable stand-in for a file whose interrupted write SQLite has
// not put back yet. Internal to the SQLite driver.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/errors.h"

namespace engine::sqlite {

// What the first bytes of a file say it is; no SQLite call reads them.
struct FileHeader {
    enum class Kind { Missing, Unreadable, NotRegular, Empty, NotADatabase, Database };
    Kind kind = Kind::Missing;
    int readError = 0;  // errno, for Unreadable
    // NotRegular: the file, or the journal or WAL file beside it, that is no regular file (SQLite
    // would wait on a named pipe forever), and what it is.
    std::string irregularPath;
    std::string irregularKind;
    std::int64_t applicationId = 0;  // Database: who made the file, 0 when nobody said
    bool walMode = false;            // Database: made in WAL mode
};

// Reads the header of the file at `path`, never waiting on a file that is no regular file.
FileHeader readHeader(const std::string& path);

// Why the file at `path` in the alias directory cannot be written now, said for the clerk and
// the administrator: the file system, the file's immutable flag or rights, or the directory's
// rights (SQLite writes a journal beside the file). Empty when nothing stands in the way.
std::optional<EngineError> writeRefusal(const std::string& path);

// A file as SQLite will read it once an interrupted write is put back, read without changing
// anything beside the file: a copy of it and its journal or WAL file in a private temporary
// directory, put back there. Removed with the object.
class RecoveredCopy {
public:
    // Copies the file at `path` and what lies beside it; throws EngineError naming `path`.
    explicit RecoveredCopy(const std::string& path);
    ~RecoveredCopy();
    RecoveredCopy(const RecoveredCopy&) = delete;
    RecoveredCopy& operator=(const RecoveredCopy&) = delete;

    // Where the copy lies, under the file's own name.
    std::string path() const { return copy_.string(); }

private:
    std::filesystem::path directory_;
    std::filesystem::path copy_;
};

// The refusal of a file that is damaged or no database at all; `detail` says what is wrong.
EngineError damagedFile(const std::string& path, const std::string& detail = {});

// True when the file at `path` cannot be read until SQLite puts back a write that a crash
// interrupted, which needs a connection that may write to it.
bool needsPuttingBack(const std::string& path);

// Lets SQLite put back an interrupted write of the file at `path` (its journal or WAL file beside
// it) and removes what then lies beside it. For a file about to be replaced.
void putBackAndClear(const std::string& path);

// Makes a new database file at `path` whole or not at all: it is built at `scratch`, one
// transaction of `sql` with full syncs, and renamed to `path`; a file at `path` is replaced only
// when `replace`. Messages name `path`. Throws EngineError; nothing is left at `scratch` then.
void makeDatabaseFile(const std::string& path, const std::string& scratch, const std::string& sql,
                      bool replace, std::chrono::milliseconds busyTimeout);

// Makes the directory entry of a file just renamed or removed in `directory` durable. Throws
// EngineError when the directory cannot be synced.
void syncDirectory(const std::string& directory);

}  // namespace engine::sqlite
