#include "engine/sqlite/connection.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>

#include "engine/sqlite/file_state.h"
#include "engine/sqlite/lookups.h"
#include "engine/sqlite/super_journals.h"

namespace engine::sqlite {
namespace {

const char* const kSavepoint = "quorvane_write";

// Whether SQLite's result says that a write was refused on the way to the file, for a reason
// that the file and its directory can tell.
bool refusedByFileSystem(int code, int systemError) {
    switch (code & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            return true;
        case SQLITE_IOERR:
            return systemError != ENOSPC && systemError != EDQUOT && systemError != EFBIG;
        default:
            return false;
    }
}

// Attaches the file at `path` to `database` as `schema`; SQLite's result.
int attachFile(sqlite3* database, const std::string& path, const std::string& schema) {
    sqlite3_stmt* attaching = nullptr;
    const std::string sql = "ATTACH DATABASE ?1 AS " + quoteIdentifier(schema);
    int code = sqlite3_prepare_v2(database, sql.c_str(), -1, &attaching, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_bind_text(attaching, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        code = sqlite3_step(attaching);
        if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    sqlite3_finalize(attaching);
    return code;
}

}  // namespace

// File-level messages name the full path, so that the clerk or the administrator can find the
// file; row-level messages (conflicts) name the file as the program names it.
EngineError fileError(int code, sqlite3* database, const std::string& path) {
    // Read before anything else can change it: SQLite does not keep the errno of a failed write.
    const int callError = errno;
    const int systemError = database ? sqlite3_system_errno(database) : 0;
    // A write, a growing truncate or a grown shared-memory file beyond the process's file-size
    // limit fails with EFBIG; the clerk meets it as a full disk.
    const bool beyondFileSizeLimit =
        systemError == EFBIG ||
        (callError == EFBIG && (code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_TRUNCATE ||
                                code == SQLITE_IOERR_SHMSIZE));
    // SQLite's own words blame the file ("readonly database") or nothing ("disk I/O error")
    // when the directory, the file system or the file's immutable flag refused the write.
    if (!beyondFileSizeLimit && refusedByFileSystem(code, systemError))
        if (std::optional<EngineError> refusal = writeRefusal(path)) return *refusal;
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EngineError(ErrorKind::Locked, "Arquivo em uso por outro programa: " + path);
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return EngineError(ErrorKind::ReadOnly, "Arquivo somente leitura: " + path);
        case SQLITE_FULL:
            return EngineError(ErrorKind::DiskFull, "Disco cheio ao gravar em " + path);
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return damagedFile(path);
        case SQLITE_CANTOPEN: {
            std::error_code ignored;
            if (!std::filesystem::exists(path, ignored))
                return EngineError(ErrorKind::Missing, "Arquivo de tabela não encontrado: " + path);
            if (systemError == EACCES || systemError == EROFS || systemError == EPERM ||
                ::access(path.c_str(), W_OK) != 0)
                return EngineError(ErrorKind::ReadOnly, "Arquivo somente leitura: " + path);
            break;
        }
        case SQLITE_IOERR:
            if (systemError == ENOSPC || systemError == EDQUOT || beyondFileSizeLimit)
                return EngineError(ErrorKind::DiskFull, "Disco cheio ao gravar em " + path);
            if (systemError == EROFS || systemError == EACCES || systemError == EPERM)
                return EngineError(ErrorKind::ReadOnly, "Arquivo somente leitura: " + path);
            break;
        default:
            break;
    }
    const char* detail = database ? sqlite3_errmsg(database) : sqlite3_errstr(code);
    return EngineError(ErrorKind::Other, "Erro ao acessar " + path + ": " + detail);
}

Connection::Connection(std::string location, const ConnectionSettings& settings)
    : location_(std::move(location)),
      settings_(settings),
      aliasLock_(location_, !settings.readOnly) {}

Connection::~Connection() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    if (database_) sqlite3_close_v2(database_);
}

sqlite3* Connection::openMain(const std::string& path, const std::string& readFrom) const {
    sqlite3* database = nullptr;
    const int flags =
        SQLITE_OPEN_EXRESCODE | (settings_.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    const int code = sqlite3_open_v2(readFrom.empty() ? path.c_str() : readFrom.c_str(), &database,
                                     flags, nullptr);
    if (code != SQLITE_OK) {
        const EngineError error = fileError(code, database, path);
        sqlite3_close_v2(database);
        throw error;
    }
    sqlite3_busy_timeout(database, static_cast<int>(settings_.busyTimeout.count()));
    // Nothing of a file's schema that the program never makes is of use to it: no view, and no
    // way around SQLite's own guard of its schema and of the shadow tables of its indexes.
    sqlite3_db_config(database, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(database, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    if (!settings_.holdsAliasLock)
        sqlite3_db_config(database, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Every cell read is checked to lie inside its page, so that a damaged page read is met as
    // damage, never as rows that are not there.
    sqlite3_exec(database, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    addFilterFunctions(database);
    return database;
}

AttachedFile Connection::attach(const std::string& path, const std::string& fileName,
                                const std::string& tableName, const std::string& readFrom) {
    AttachedFile file{database_ ? "file" + std::to_string(nextSchemaNumber_) : "main", path,
                      fileName, ""};
    file.table = quoteIdentifier(file.schema) + "." + quoteIdentifier(tableName);
    if (inWork_)
        throw EngineError(ErrorKind::Other,
                          "Arquivo de tabela aberto durante uma gravação em andamento: " + path);
    if (!database_) {
        if (settings_.holdsAliasLock) aliasLock_.holdShared(settings_.busyTimeout);
        database_ = openMain(path, readFrom);
    } else {
        const int code = attachFile(database_, readFrom.empty() ? path : readFrom, file.schema);
        if (code != SQLITE_OK) throw fileError(code, database_, path);
        ++nextSchemaNumber_;
    }
    files_.push_back(file);
    try {
        // Reading the header first makes a file that is no database fail here, at open.
        execute("PRAGMA " + quoteIdentifier(file.schema) + ".schema_version", file);
    } catch (...) {
        detach(file);
        throw;
    }
    return file;
}

void Connection::detach(const AttachedFile& file) noexcept {
    pageChecks_.erase(file.schema);
    std::erase_if(files_, [&](const AttachedFile& held) { return held.schema == file.schema; });
    if (file.schema != "main") {
        const std::string sql = "DETACH DATABASE " + quoteIdentifier(file.schema);
        executeRaw(sql.c_str());
        return;
    }
    // The main file is the first one; without it the connection starts afresh.
    pageChecks_.clear();
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    files_.clear();
    sqlite3_close_v2(database_);
    database_ = nullptr;
    nextSchemaNumber_ = 2;
}

void Connection::configure(const AttachedFile& file) {
    const std::string schema = quoteIdentifier(file.schema);
    if (sqlite3_db_readonly(database_, file.schema.c_str()) != 1) {
        // The rollback journal is what makes a unit of work atomic across files; a file once
        // made in WAL mode is switched back here (its owner was checked before).
        sqlite3_stmt* query = nullptr;
        const std::string sql = "PRAGMA " + schema + ".journal_mode=DELETE";
        int code = sqlite3_prepare_v2(database_, sql.c_str(), -1, &query, nullptr);
        std::string mode;
        if (code == SQLITE_OK) code = sqlite3_step(query);
        if (code == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            mode = text ? lowerAscii(text) : "";
            code = SQLITE_OK;
        }
        const EngineError error = fileError(code, database_, file.path);
        sqlite3_finalize(query);
        if (code != SQLITE_OK) throw error;
        if (mode != "delete")
            throw EngineError(ErrorKind::Locked, "Arquivo em uso por outro programa: " + file.path);
    }
    execute("PRAGMA " + schema + ".synchronous=FULL", file);
    if (settings_.maxPageCount)
        execute("PRAGMA " + schema + ".max_page_count=" + std::to_string(*settings_.maxPageCount),
                file);
}

sqlite3_stmt* Connection::statement(const std::string& sql, const AttachedFile& file) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* prepared = nullptr;
    const int code = sqlite3_prepare_v3(database_, sql.c_str(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (code != SQLITE_OK) fail(code, file);
    statements_.emplace(sql, prepared);
    return prepared;
}

void Connection::execute(const std::string& sql, const AttachedFile& file) {
    sqlite3_stmt* prepared = nullptr;
    int code = sqlite3_prepare_v2(database_, sql.c_str(), -1, &prepared, nullptr);
    if (code == SQLITE_OK) {
        do {
            code = sqlite3_step(prepared);
        } while (code == SQLITE_ROW);
        if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    if (code != SQLITE_OK) {
        // Keep the message of the failing step, which finalize would clear.
        const EngineError error = fileError(code, database_, file.path);
        sqlite3_finalize(prepared);
        throw error;
    }
    sqlite3_finalize(prepared);
}

void Connection::run(const std::string& sql, const AttachedFile& file) {
    StatementUse use(*this, sql, file);
    step(use.get(), file);
}

void Connection::executeRaw(const char* sql) noexcept {
    if (database_) sqlite3_exec(database_, sql, nullptr, nullptr, nullptr);
}

bool Connection::step(sqlite3_stmt* statement, const AttachedFile& file) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    fail(code, file);
}

void Connection::fail(int code, const AttachedFile& file) const {
    throw fileError(code, database_, file.path);
}

void Connection::requireWritable(const AttachedFile& file) {
    if (sqlite3_db_readonly(database_, file.schema.c_str()) != 1) return;
    // SQLite decides once, when it opens a file, whether it may write it; the administrator
    // may have given the rights since, so a refused write looks again.
    if (reopenWritable() && sqlite3_db_readonly(database_, file.schema.c_str()) != 1) return;
    fail(SQLITE_READONLY, file);
}

bool Connection::reopenWritable() {
    // 1. Only when a file opened read-only can be written now; SQLite opens any other one
    //    read-only again.
    const bool anyWritableNow = std::any_of(files_.begin(), files_.end(), [&](const auto& file) {
        return sqlite3_db_readonly(database_, file.schema.c_str()) == 1 && !writeRefusal(file.path);
    });
    if (settings_.readOnly || inWork_ || !anyWritableNow || files_.front().schema != "main")
        return false;
    // 2. A new connection holding every file under its schema name; the present one stays as
    //    it is until the new one is whole.
    sqlite3* fresh = nullptr;
    try {
        fresh = openMain(files_.front().path, {});
    } catch (const EngineError&) {
        return false;
    }
    for (std::size_t index = 1; index < files_.size(); ++index) {
        if (attachFile(fresh, files_[index].path, files_[index].schema) != SQLITE_OK) {
            sqlite3_close_v2(fresh);
            return false;
        }
    }
    // 3. The new connection takes the place of the old one, each file set up as before.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    sqlite3_close_v2(database_);
    database_ = fresh;
    ++generation_;
    for (const AttachedFile& file : files_) configure(file);
    return true;
}

void Connection::checkPagesBeside(const AttachedFile& file) {
    pageChecks_[file.schema].running =
        std::make_unique<PageCheckBeside>(file.path, settings_.busyTimeout);
}

bool Connection::passed(PageJudgement& judgement) {
    if (!judgement.running) return false;
    const PageCheckBeside::Outcome outcome = judgement.running->wait(judgement.damage);
    judgement.running.reset();
    return outcome == PageCheckBeside::Outcome::Sound;
}

void Connection::requireSoundPages(const AttachedFile& file) {
    const auto found = pageChecks_.find(file.schema);
    if (found == pageChecks_.end()) return;
    PageJudgement& judgement = found->second;
    bool sound = passed(judgement);
    if (!sound && !judgement.damage) {
        // Not decided beside the start (the file was held meanwhile): decided now, before the
        // write; a check that cannot be made now refuses this write, and the next one makes it.
        judgement.damage = pageDamage(database_, file.schema, file.path, PageCheck::Quick);
        sound = !judgement.damage;
    }
    if (!sound) throw *judgement.damage;
    pageChecks_.erase(found);
}

void Connection::lockForWriting(const AttachedFile& file) {
    // A write statement that changes nothing takes the lock as the first thing the transaction
    // does, which is the one moment at which SQLite waits for the lock instead of refusing.
    StatementUse lock(*this, "DELETE FROM " + file.table + " WHERE 0", file);
    step(lock.get(), file);
}

void Connection::failUnit(int code) const {
    EngineError cause = fileError(code, database_, location_);
    // The unit spans every file: the one that refuses writes is named.
    if (refusedByFileSystem(code, sqlite3_system_errno(database_)))
        for (const AttachedFile& file : files_)
            if (std::optional<EngineError> refusal = writeRefusal(file.path)) {
                cause = *refusal;
                break;
            }
    throw EngineError(cause.kind(),
                      std::string("Gravação não concluída, nada foi gravado: ") + cause.what());
}

void Connection::failLostUnit() const {
    throw EngineError(
        ErrorKind::Other,
        "Gravação interrompida por uma falha anterior, nada foi gravado em " + location_);
}

void Connection::beginWork() {
    if (inWork_)
        throw EngineError(ErrorKind::Other, "Já há uma gravação em andamento em " + location_);
    if (database_) {
        // The unit waits for the page checks still running before it takes any lock; each write
        // of it then refuses a file that failed its check.
        for (auto check = pageChecks_.begin(); check != pageChecks_.end();)
            check = passed(check->second) ? pageChecks_.erase(check) : std::next(check);
        aliasLock_.passWriteGate(settings_.busyTimeout);
        // A file write-protected when it was opened may take this unit's writes by now.
        reopenWritable();
        if (const int code = sqlite3_exec(database_, "BEGIN", nullptr, nullptr, nullptr))
            failUnit(code);
        // One order for every program, so that two saves never wait for each other's locks.
        std::vector<const AttachedFile*> order;
        for (const AttachedFile& file : files_) order.push_back(&file);
        std::sort(order.begin(), order.end(), [](const AttachedFile* a, const AttachedFile* b) {
            return lowerAscii(a->fileName) < lowerAscii(b->fileName);
        });
        std::vector<std::string> locked;
        try {
            for (const AttachedFile* file : order)
                if (sqlite3_db_readonly(database_, file->schema.c_str()) != 1) {
                    lockForWriting(*file);
                    locked.push_back(file->path);
                }
        } catch (...) {
            executeRaw("ROLLBACK");
            throw;
        }
        // Holding every write lock, the first unit of the run clears what killed saves across
        // these files left behind.
        if (!superJournalsCleared_ && settings_.holdsAliasLock) {
            removeOrphanSuperJournals(location_, locked);
            superJournalsCleared_ = true;
        }
    }
    inWork_ = true;
}

void Connection::commitWork() {
    if (!inWork_)
        throw EngineError(ErrorKind::Other, "Nenhuma gravação em andamento em " + location_);
    inWork_ = false;
    if (!database_) return;
    // An I/O failure or a full disk inside the unit may have rolled it back already.
    if (sqlite3_get_autocommit(database_)) failLostUnit();
    if (const int code = sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr)) {
        const int extended = sqlite3_extended_errcode(database_);
        if (!sqlite3_get_autocommit(database_)) executeRaw("ROLLBACK");
        failUnit(extended ? extended : code);
    }
}

void Connection::rollbackWork() noexcept {
    if (!inWork_) return;
    inWork_ = false;
    if (database_ && !sqlite3_get_autocommit(database_)) executeRaw("ROLLBACK");
}

WriteScope::WriteScope(Connection& connection, const AttachedFile& file)
    : connection_(connection), file_(file), insideUnit_(connection.inWork()) {
    connection_.requireWritable(file_);
    connection_.requireSoundPages(file_);
    if (insideUnit_) {
        if (sqlite3_get_autocommit(connection_.database_)) connection_.failLostUnit();
        connection_.run(std::string("SAVEPOINT ") + kSavepoint, file_);
        return;
    }
    connection_.aliasLock_.passWriteGate(connection_.settings_.busyTimeout);
    connection_.run("BEGIN", file_);
    try {
        connection_.lockForWriting(file_);
    } catch (...) {
        connection_.executeRaw("ROLLBACK");
        throw;
    }
}

WriteScope::~WriteScope() {
    if (finished_ || sqlite3_get_autocommit(connection_.database_)) return;
    if (insideUnit_) {
        const std::string undo =
            std::string("ROLLBACK TO ") + kSavepoint + "; RELEASE " + kSavepoint;
        connection_.executeRaw(undo.c_str());
    } else {
        connection_.executeRaw("ROLLBACK");
    }
}

void WriteScope::commit() {
    connection_.run(insideUnit_ ? std::string("RELEASE ") + kSavepoint : "COMMIT", file_);
    finished_ = true;
}

void bindValue(Connection& connection, const AttachedFile& file, sqlite3_stmt* statement, int index,
               const Value& value, bool lent) {
    int code = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&value)) {
        code = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                 lent ? SQLITE_STATIC : SQLITE_TRANSIENT);
    } else if (const auto* number = std::get_if<double>(&value)) {
        code = sqlite3_bind_double(statement, index, *number);
    } else {
        code = sqlite3_bind_null(statement, index);
    }
    if (code != SQLITE_OK) connection.fail(code, file);
}

void bindText(Connection& connection, const AttachedFile& file, sqlite3_stmt* statement, int index,
              const std::string& text) {
    bindValue(connection, file, statement, index, Value(text));
}

std::int64_t asParameter(std::size_t value) {
    return static_cast<std::int64_t>(
        std::min<std::size_t>(value, std::numeric_limits<std::int64_t>::max()));
}

std::string textAt(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string(text ? text : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

}  // namespace engine::sqlite
