#include "engine/sqlite/file_copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <future>
#include <thread>

#include "engine/sqlite/file_state.h"
#include "engine/sqlite/table_check.h"
#include "engine/sqlite/table_format.h"

namespace engine::sqlite {
namespace {

namespace fs = std::filesystem;

// The files that SQLite keeps beside a table file while it is written; they go with the file.
const char* const kCompanions[] = {"", "-journal", "-wal", "-shm"};
const char* const kKeptSuffix = ".before-restore";

// A connection of its own to one database file, closed when it goes.
class FileConnection {
public:
    FileConnection(const std::string& path, int flags, std::chrono::milliseconds busyTimeout)
        : path_(path) {
        const int code =
            sqlite3_open_v2(path.c_str(), &database_, flags | SQLITE_OPEN_EXRESCODE, nullptr);
        if (code != SQLITE_OK) {
            const EngineError error = fileError(code, database_, path);
            sqlite3_close_v2(database_);
            throw error;
        }
        sqlite3_busy_timeout(database_, static_cast<int>(busyTimeout.count()));
    }
    ~FileConnection() { sqlite3_close_v2(database_); }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;

    sqlite3* get() const { return database_; }

    // The first column of every row of `sql` as text, with `parameter` bound to ?1 when given.
    std::vector<std::string> column(const std::string& sql, const char* parameter = nullptr) {
        sqlite3_stmt* statement = nullptr;
        int code = sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr);
        std::vector<std::string> values;
        if (code == SQLITE_OK && parameter)
            code = sqlite3_bind_text(statement, 1, parameter, -1, SQLITE_TRANSIENT);
        while (code == SQLITE_OK || code == SQLITE_ROW) {
            code = sqlite3_step(statement);
            if (code != SQLITE_ROW) break;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            values.emplace_back(text ? text : "");
        }
        if (code != SQLITE_DONE) {
            const EngineError error = fileError(code, database_, path_);
            sqlite3_finalize(statement);
            throw error;
        }
        sqlite3_finalize(statement);
        return values;
    }

    // Runs statements that return nothing the caller needs.
    void execute(const char* sql) {
        const int code = sqlite3_exec(database_, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) throw fileError(code, database_, path_);
    }

private:
    std::string path_;
    sqlite3* database_ = nullptr;
};

// One read transaction over every attached file, begun at a moment when no program writes any
// of them, so that each file is copied as it stood then. Other programs' commits wait for it.
// With the alias's write gate closed, only writes begun before can be in the way, and they end.
class OneMoment {
public:
    OneMoment(Connection& connection, const std::vector<const AttachedFile*>& files)
        : database_(connection.handle()), busyTimeout_(connection.settings().busyTimeout) {
        // Waiting for one file while holding another could hold up a program that commits to
        // both, so no lock is waited for: the whole set is let go and asked for again.
        sqlite3_busy_timeout(database_, 0);
        const auto deadline = std::chrono::steady_clock::now() + busyTimeout_;
        std::chrono::milliseconds pause{1};
        for (;;) {
            const AttachedFile* refused = nullptr;
            const int code = tryBegin(files, refused);
            if (code == SQLITE_OK) return;
            end();
            const int primary = code & 0xff;
            if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED) {
                restoreTimeout();
                throw fileError(code, database_, refused ? refused->path : connection.location());
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                restoreTimeout();
                throw EngineError(ErrorKind::Locked,
                                  "Arquivo em uso por outro programa durante toda a espera: " +
                                      (refused ? refused->path : connection.location()));
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
    ~OneMoment() {
        end();
        restoreTimeout();
    }
    OneMoment(const OneMoment&) = delete;
    OneMoment& operator=(const OneMoment&) = delete;

private:
    int tryBegin(const std::vector<const AttachedFile*>& files, const AttachedFile*& refused) {
        int code = sqlite3_exec(database_, "BEGIN", nullptr, nullptr, nullptr);
        for (const AttachedFile* file : files) {
            if (code != SQLITE_OK) break;
            refused = file;
            // Reading the schema takes the file's shared lock, held until the transaction ends.
            const std::string sql =
                "SELECT count(*) FROM " + quoteIdentifier(file->schema) + ".sqlite_schema";
            code = sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr);
        }
        return code == SQLITE_OK ? code : sqlite3_extended_errcode(database_);
    }
    void end() noexcept {
        if (!sqlite3_get_autocommit(database_))
            sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void restoreTimeout() noexcept {
        sqlite3_busy_timeout(database_, static_cast<int>(busyTimeout_.count()));
    }

    sqlite3* database_;
    std::chrono::milliseconds busyTimeout_;
};

// Copies one attached file, as the open read transaction sees it, to a new file at `target`. The
// copy is written without a journal or syncs: it is a scratch file until it is packed.
void copyFile(sqlite3* source, const AttachedFile& file, const std::string& target) {
    FileConnection copy(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        std::chrono::milliseconds(0));
    copy.execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source, file.schema.c_str());
    if (!backup) throw fileError(sqlite3_extended_errcode(copy.get()), copy.get(), file.path);
    int code = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (code == SQLITE_DONE) code = finished;
    if (code != SQLITE_OK) throw fileError(code, copy.get(), file.path);
}

[[noreturn]] void fileSystemFailure(const std::string& what, const std::error_code& error) {
    const int code = error.value();
    const ErrorKind kind = code == ENOSPC || code == EDQUOT                   ? ErrorKind::DiskFull
                           : code == EACCES || code == EPERM || code == EROFS ? ErrorKind::ReadOnly
                                                                              : ErrorKind::Other;
    throw EngineError(kind, what + ": " + error.message());
}

void syncPath(const std::string& path, int flags) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) return;
    const int result = ::fsync(descriptor);
    const int failure = errno;
    ::close(descriptor);
    if (result != 0)
        fileSystemFailure("Não foi possível gravar em disco " + path,
                          std::error_code(failure, std::generic_category()));
}

void renameFile(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) fileSystemFailure("Não foi possível renomear " + from + " para " + to, error);
}

// Brings a copy into the alias directory: moved when it lies on the same file system, copied
// otherwise; synced either way, since the files it replaces go once it is in place.
void bringIn(const std::string& source, const std::string& target) {
    std::error_code error;
    fs::rename(source, target, error);
    if (error) {
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
        if (error)
            fileSystemFailure("Não foi possível copiar " + source + " para " + target, error);
    }
    syncPath(target, O_RDONLY);
}

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

void copyAtOneMoment(Connection& connection, const std::vector<const AttachedFile*>& files,
                     const std::vector<std::string>& targets) {
    if (files.empty()) return;
    if (connection.inWork())
        throw EngineError(ErrorKind::Other, "Cópia dos arquivos durante uma gravação em andamento");
    OneMoment moment(connection, files);
    for (std::size_t index = 0; index < files.size(); ++index)
        copyFile(connection.handle(), *files[index], targets[index]);
}

void replaceTableFiles(const std::string& directory,
                       const std::vector<PlannedReplacement>& replacements,
                       std::chrono::milliseconds busyTimeout) {
    // 1. What an earlier restore kept is never overwritten: it may be the only copy of something.
    for (const PlannedReplacement& replacement : replacements) {
        for (const char* companion : kCompanions) {
            const std::string kept = replacement.targetPath + kKeptSuffix + companion;
            if (exists(kept))
                throw EngineError(ErrorKind::Other,
                                  "Uma restauração anterior não terminou: " + kept +
                                      " ainda existe; guarde-o em outro lugar antes de restaurar");
        }
    }

    // 2. The copies come into the directory under names of their own, so that putting each in
    // place is a rename.
    std::vector<std::string> incoming;
    const auto removeIncoming = [&]() noexcept {
        std::error_code ignored;
        for (const std::string& path : incoming) fs::remove(path, ignored);
    };
    try {
        for (const PlannedReplacement& replacement : replacements) {
            incoming.push_back(
                (fs::path(directory) /
                 (".restoring-" + fs::path(replacement.targetPath).filename().string()))
                    .string());
            std::error_code ignored;
            fs::remove(incoming.back(), ignored);
            bringIn(replacement.sourcePath, incoming.back());
        }
        syncDirectory(directory);
    } catch (...) {
        removeIncoming();
        throw;
    }

    // 3. Each file goes aside with its journals, which belong to it and not to its replacement;
    // then the replacement takes its name. 4. Every replacement is checked where it now lies.
    std::vector<std::vector<const char*>> keptCompanions(replacements.size());
    std::vector<bool> placed(replacements.size(), false);
    try {
        for (std::size_t index = 0; index < replacements.size(); ++index) {
            const std::string& target = replacements[index].targetPath;
            for (const char* companion : kCompanions) {
                if (!exists(target + companion)) continue;
                renameFile(target + companion, target + kKeptSuffix + companion);
                keptCompanions[index].push_back(companion);
            }
            renameFile(incoming[index], target);
            placed[index] = true;
        }
        syncDirectory(directory);
        // The files are checked all at once, each on a thread and a connection of its own.
        std::vector<std::future<FileCheck>> checks;
        for (const PlannedReplacement& replacement : replacements)
            checks.push_back(std::async(std::launch::async, [&replacement, busyTimeout] {
                return checkTableFile(replacement.targetPath,
                                      fs::path(replacement.targetPath).filename().string(),
                                      PageCheck::Quick, busyTimeout,
                                      replacement.declared ? &*replacement.declared : nullptr);
            }));
        for (std::size_t index = 0; index < replacements.size(); ++index) {
            const PlannedReplacement& replacement = replacements[index];
            const std::size_t rows = checks[index].get().rows;
            if (rows != replacement.rows)
                throw EngineError(ErrorKind::Corrupt,
                                  replacement.targetPath + " tem " + std::to_string(rows) +
                                      " registros no lugar de " + std::to_string(replacement.rows));
        }
    } catch (...) {
        // The replaced files are put back as they were.
        std::error_code ignored;
        for (std::size_t index = replacements.size(); index-- > 0;) {
            const std::string& target = replacements[index].targetPath;
            if (placed[index])
                for (const char* companion : kCompanions) fs::remove(target + companion, ignored);
            for (const char* companion : keptCompanions[index])
                fs::rename(target + kKeptSuffix + companion, target + companion, ignored);
        }
        removeIncoming();
        try {
            syncDirectory(directory);
        } catch (const EngineError&) {
        }
        throw;
    }

    // 5. With every replacement sound, the replaced files go.
    std::error_code ignored;
    for (std::size_t index = 0; index < replacements.size(); ++index)
        for (const char* companion : keptCompanions[index])
            fs::remove(replacements[index].targetPath + kKeptSuffix + companion, ignored);
    syncDirectory(directory);
}

}  // namespace engine::sqlite
