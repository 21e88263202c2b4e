#include "engine/sqlite/file_state.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "engine/regular_file.h"
#include "engine/sqlite/connection.h"
#include "engine/sqlite/lookups.h"

namespace engine::sqlite {
namespace {

namespace fs = std::filesystem;

// The 100-byte header that opens every SQLite 3 database file.
constexpr std::size_t kHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3";  // and its terminating zero byte
constexpr std::size_t kWriteVersion = 18;
constexpr std::size_t kReadVersion = 19;
constexpr std::size_t kApplicationIdAt = 68;
constexpr unsigned char kWalVersion = 2;

// The files SQLite keeps beside a database while a write is under way or in WAL mode; a copy
// takes them along.
const char* const kJournalSuffixes[] = {"-journal", "-wal"};

bool exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

// Whether this process may write `path`, as the kernel decides it for its effective user.
int writeAccessError(const std::string& path, int mode) {
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

// Removes a file and the journal SQLite may have left beside it.
void removeWithJournal(const std::string& path) {
    std::error_code ignored;
    fs::remove(path + "-journal", ignored);
    fs::remove(path, ignored);
}

// The refusal of a rename or a sync that the system call failed with `error`.
EngineError systemFailure(const std::string& path, int error, const std::string& what) {
    if (error == ENOSPC || error == EDQUOT)
        return EngineError(ErrorKind::DiskFull, "Disco cheio ao gravar em " + path);
    if (error == EACCES || error == EPERM || error == EROFS)
        if (std::optional<EngineError> refusal = writeRefusal(path)) return *refusal;
    return EngineError(ErrorKind::Other, what + " " + path + ": " + std::strerror(error));
}

EngineError copyFailure(const std::string& path, const std::error_code& error) {
    const int code = error.value();
    if (code == ENOSPC || code == EDQUOT)
        return EngineError(ErrorKind::DiskFull,
                           "Disco cheio ao verificar " + path + " (na pasta temporária)");
    return EngineError(ErrorKind::Other, "Não foi possível ler " + path + ": " + error.message());
}

}  // namespace

FileHeader readHeader(const std::string& path) {
    FileHeader header;
    const ReadableFile file(path);
    if (!file.opened()) {
        header.readError = file.error();
        header.kind = !file.kind().empty()     ? FileHeader::Kind::NotRegular
                      : file.error() == ENOENT ? FileHeader::Kind::Missing
                                               : FileHeader::Kind::Unreadable;
        header.irregularPath = path;
        header.irregularKind = file.kind();
        return header;
    }
    // SQLite opens the journal or WAL file beside a database as soon as it reads it.
    for (const char* suffix : kJournalSuffixes) {
        const std::string kind = irregularKind(path + suffix);
        if (kind.empty()) continue;
        header.kind = FileHeader::Kind::NotRegular;
        header.irregularPath = path + suffix;
        header.irregularKind = kind;
        return header;
    }
    const int descriptor = file.descriptor();
    std::array<unsigned char, kHeaderSize> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) header.readError = errno;
        if (count <= 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (header.readError != 0) {
        header.kind = FileHeader::Kind::Unreadable;
    } else if (filled == 0) {
        header.kind = FileHeader::Kind::Empty;
    } else if (filled < bytes.size() || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        header.kind = FileHeader::Kind::NotADatabase;
    } else {
        header.kind = FileHeader::Kind::Database;
        for (std::size_t at = kApplicationIdAt; at < kApplicationIdAt + 4; ++at)
            header.applicationId = header.applicationId << 8 | bytes[at];
        header.walMode = bytes[kWriteVersion] == kWalVersion || bytes[kReadVersion] == kWalVersion;
    }
    return header;
}

EngineError damagedFile(const std::string& path, const std::string& detail) {
    const std::string what = detail.empty()
                                 ? "Arquivo danificado ou não é um arquivo de tabela: " + path
                                 : "Arquivo danificado: " + path + " (" + detail + ")";
    return EngineError(ErrorKind::Corrupt, what + "; restaure uma cópia de segurança dele");
}

bool needsPuttingBack(const std::string& path) {
    if (!exists(path + "-journal")) return false;
    sqlite3* database = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(database, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    const bool hotJournal = sqlite3_extended_errcode(database) == SQLITE_READONLY_ROLLBACK;
    sqlite3_close_v2(database);
    return hotJournal;
}

void putBackAndClear(const std::string& path) {
    sqlite3* database = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &database,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
    if (code == SQLITE_OK)
        code = sqlite3_exec(database, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        const EngineError error = fileError(code, database, path);
        sqlite3_close_v2(database);
        throw error;
    }
    sqlite3_close_v2(database);
    std::error_code ignored;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(path + suffix, ignored);
}

void makeDatabaseFile(const std::string& path, const std::string& scratch, const std::string& sql,
                      bool replace, std::chrono::milliseconds busyTimeout) {
    // 1. Built whole under the scratch name, where a crash leaves nothing the program reads.
    removeWithJournal(scratch);
    sqlite3* database = nullptr;
    int code = sqlite3_open_v2(scratch.c_str(), &database,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE,
                               nullptr);
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(database, static_cast<int>(busyTimeout.count()));
        // What fills the lookups from the rows there runs here too.
        addFilterFunctions(database);
        const std::string transaction =
            "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; "
            "BEGIN IMMEDIATE; " +
            sql + " COMMIT;";
        code = sqlite3_exec(database, transaction.c_str(), nullptr, nullptr, nullptr);
    }
    if (code == SQLITE_OK) {
        code = sqlite3_close(database);
        database = nullptr;
    }
    if (code != SQLITE_OK) {
        const EngineError error = fileError(code, database, path);
        sqlite3_close_v2(database);
        removeWithJournal(scratch);
        throw error;
    }
    // 2. Put in place by one rename, which never replaces a file that appeared meanwhile
    //    unless asked to (a file system that cannot promise that gets a look first).
    int result =
        replace ? ::rename(scratch.c_str(), path.c_str())
                : ::renameat2(AT_FDCWD, scratch.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (result != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        errno = EEXIST;
        result = exists(path) ? -1 : ::rename(scratch.c_str(), path.c_str());
    }
    if (result != 0) {
        const int error = errno;
        removeWithJournal(scratch);
        if (error == EEXIST)
            throw EngineError(ErrorKind::Other, "Arquivo de tabela já existe: " + path);
        throw systemFailure(path, error, "Não foi possível pôr no lugar");
    }
    // 3. The rename itself reaches the disk.
    syncDirectory(fs::path(path).parent_path().string());
}

std::optional<EngineError> writeRefusal(const std::string& path) {
    const fs::path file(path);
    std::error_code ignored;
    if (fs::is_directory(file, ignored)) return std::nullopt;
    const std::string directory = file.parent_path().string();
    const std::string name = file.filename().string();
    const std::string saveAgain = "; depois tente de novo";
    struct statvfs volume {};
    const bool readOnlyVolume =
        statvfs(directory.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
    const int fileError = writeAccessError(path, W_OK);
    if (readOnlyVolume || fileError == EROFS)
        return EngineError(ErrorKind::ReadOnly,
                           "O disco de " + directory +
                               " está montado somente para leitura: peça ao administrador que o "
                               "monte para gravação" +
                               saveAgain);
    // The kernel refuses every write to an immutable file, even the administrator's.
    if (fileError == EPERM)
        return EngineError(ErrorKind::ReadOnly,
                           "Arquivo protegido contra alterações (imutável): " + path +
                               ": peça ao administrador que retire a proteção (chattr -i)" +
                               saveAgain);
    if (fileError == EACCES)
        return EngineError(ErrorKind::ReadOnly, "Sem permissão de gravação no arquivo " + path +
                                                    ": peça ao administrador essa permissão" +
                                                    saveAgain);
    // SQLite writes a journal beside the file for every write, and a new file is made there.
    const int directoryError = writeAccessError(directory, W_OK | X_OK);
    if ((fileError == 0 || fileError == ENOENT) &&
        (directoryError == EACCES || directoryError == EPERM))
        return EngineError(ErrorKind::ReadOnly,
                           "Sem permissão de gravação no diretório " + directory + ", onde ficam " +
                               name +
                               " e o diário de cada gravação: peça ao administrador permissão de "
                               "gravação no diretório" +
                               saveAgain);
    return std::nullopt;
}

RecoveredCopy::RecoveredCopy(const std::string& path) {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "quorvane-check-XXXXXX").string();
    if (error || !mkdtemp(pattern.data()))
        throw copyFailure(path, error ? error : std::error_code(errno, std::generic_category()));
    directory_ = pattern;
    copy_ = directory_ / fs::path(path).filename();
    // The journal goes first: a writer puts a page's old content in it before changing the
    // page, so the copied file never holds a change that the copied journal cannot undo.
    const auto copyOne = [&](const std::string& from, const fs::path& to) {
        fs::copy_file(from, to, error);
        // The copy is put back by writing to it, whatever the rights of the file.
        if (!error)
            fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, error);
        if (error) {
            const EngineError failure = copyFailure(path, error);
            fs::remove_all(directory_, error);
            throw failure;
        }
    };
    for (const char* suffix : kJournalSuffixes)
        if (exists(path + suffix)) copyOne(path + suffix, copy_.string() + suffix);
    copyOne(path, copy_);
}

RecoveredCopy::~RecoveredCopy() {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

void syncDirectory(const std::string& directory) {
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int failure = descriptor < 0 ? errno : 0;
    if (descriptor >= 0) {
        if (::fsync(descriptor) != 0) failure = errno;
        ::close(descriptor);
    }
    // Some file systems cannot sync a directory; their renames are as durable as they get.
    if (failure == 0 || failure == EINVAL || failure == ENOTSUP) return;
    throw systemFailure(directory, failure, "Não foi possível gravar em disco o diretório");
}

}  // namespace engine::sqlite
