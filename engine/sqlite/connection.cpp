#include "engine/sqlite/connection.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace engine::sqlite {
namespace {

// File-level messages name the full path, so that the clerk or the administrator can find the
// file; row-level messages (conflicts) name the file as the program names it.
EngineError errorFor(int code, sqlite3* database, const std::string& path) {
    // Read before anything else can change it: SQLite does not keep the errno of a failed write.
    const int callError = errno;
    const int systemError = database ? sqlite3_system_errno(database) : 0;
    // A write, a growing truncate or a grown shared-memory file beyond the process's file-size
    // limit fails with EFBIG; the clerk meets it as a full disk.
    const bool beyondFileSizeLimit =
        systemError == EFBIG ||
        (callError == EFBIG && (code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_TRUNCATE ||
                                code == SQLITE_IOERR_SHMSIZE));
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
            return EngineError(ErrorKind::Corrupt,
                               "Arquivo danificado ou não é um arquivo de tabela: " + path);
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

}  // namespace

std::string quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char character : name) {
        if (character == '"') quoted += '"';
        quoted += character;
    }
    return quoted + '"';
}

Connection::Connection(std::string path, std::string fileName, const ConnectionSettings& settings,
                       OpenMode mode)
    : path_(std::move(path)), fileName_(std::move(fileName)) {
    int flags = SQLITE_OPEN_EXRESCODE;
    if (mode == OpenMode::CreateNew)
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    else
        flags |= settings.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int code = sqlite3_open_v2(path_.c_str(), &database_, flags, nullptr);
    try {
        if (code != SQLITE_OK) fail(code);
        configure(settings, mode == OpenMode::CreateNew);
    } catch (...) {
        sqlite3_close_v2(database_);
        database_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(database_);
}

void Connection::configure(const ConnectionSettings& settings, bool creating) {
    sqlite3_busy_timeout(database_, static_cast<int>(settings.busyTimeout.count()));
    // Reading the header first makes a file that is no database fail here, at open.
    execute("PRAGMA schema_version");
    readOnly_ = sqlite3_db_readonly(database_, "main") == 1;
    if (!readOnly_) {
        execute("PRAGMA journal_mode=WAL");
    } else if (creating) {
        fail(SQLITE_READONLY);
    }
    execute("PRAGMA synchronous=FULL");
    if (settings.maxPageCount) {
        const std::string pragma =
            "PRAGMA max_page_count=" + std::to_string(*settings.maxPageCount);
        execute(pragma.c_str());
    }
}

sqlite3_stmt* Connection::statement(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* prepared = nullptr;
    const int code = sqlite3_prepare_v3(database_, sql.c_str(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    if (code != SQLITE_OK) fail(code);
    statements_.emplace(sql, prepared);
    return prepared;
}

void Connection::execute(const char* sql) {
    sqlite3_stmt* prepared = nullptr;
    int code = sqlite3_prepare_v2(database_, sql, -1, &prepared, nullptr);
    if (code == SQLITE_OK) {
        do {
            code = sqlite3_step(prepared);
        } while (code == SQLITE_ROW);
        if (code == SQLITE_DONE) code = SQLITE_OK;
    }
    if (code != SQLITE_OK) {
        // Keep the message of the failing step, which finalize would clear.
        const EngineError error = errorFor(code, database_, path_);
        sqlite3_finalize(prepared);
        throw error;
    }
    sqlite3_finalize(prepared);
}

bool Connection::step(sqlite3_stmt* statement) {
    const int code = sqlite3_step(statement);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    fail(code);
}

void Connection::fail(int code) const {
    throw errorFor(code, database_, path_);
}

void Connection::requireWritable() const {
    if (readOnly_) fail(SQLITE_READONLY);
}

WriteTransaction::WriteTransaction(Connection& connection) : connection_(connection) {
    connection_.requireWritable();
    connection_.execute("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
    if (!finished_ && !sqlite3_get_autocommit(connection_.handle()))
        sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
    connection_.execute("COMMIT");
    finished_ = true;
}

void bindValue(Connection& connection, sqlite3_stmt* statement, int index, const Value& value) {
    int code = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&value)) {
        code = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                 SQLITE_TRANSIENT);
    } else if (const auto* number = std::get_if<double>(&value)) {
        code = sqlite3_bind_double(statement, index, *number);
    } else {
        code = sqlite3_bind_null(statement, index);
    }
    if (code != SQLITE_OK) connection.fail(code);
}

void bindText(Connection& connection, sqlite3_stmt* statement, int index, const std::string& text) {
    bindValue(connection, statement, index, Value(text));
}

}  // namespace engine::sqlite
