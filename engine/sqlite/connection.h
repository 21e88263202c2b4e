#pragma once

// The one SQLite connection of a driver: the alias's table files attached to it, its cached
// statements, its write transactions and units of work, and the translation of SQLite's failures
// into engine errors. Internal to the SQLite driver.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/sqlite/alias_lock.h"
#include "engine/sqlite/page_check.h"
#include "engine/table_rules.h"

namespace engine::sqlite {

// The engine error that stands for SQLite result `code` on the file at `path`.
EngineError fileError(int code, sqlite3* database, const std::string& path);

// How files are opened; the two test settings imitate a write-protected file and a full disk.
struct ConnectionSettings {
    std::chrono::milliseconds busyTimeout{5000};
    bool readOnly = false;  // nor is the alias's lock file made
    std::optional<std::int64_t> maxPageCount;
    // A connection of its own that only reads one file for a check holds no lock of the alias,
    // and runs nothing of the file's schema (trusted_schema off), whatever the file holds.
    bool holdsAliasLock = true;
};

// One table file as the connection holds it.
struct AttachedFile {
    std::string schema;    // "main" for the first file opened, "file2", "file3", ... after it
    std::string path;      // the full path, named in messages about the file
    std::string fileName;  // as the directory names it, named in messages about its rows
    std::string table;     // the file's table, schema-qualified and quoted
};

class Connection {
public:
    // A connection holding no file yet; `location` names the alias in messages that concern
    // every file at once.
    Connection(std::string location, const ConnectionSettings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the database file at `path` on this connection: the first one as the main schema,
    // every later one attached beside it. Throws EngineError when it cannot be opened, is no
    // database, or a unit of work is open. `readFrom`, when given, is opened in its place (a
    // recovered copy of it), while messages still name `path`.
    AttachedFile attach(const std::string& path, const std::string& fileName,
                        const std::string& tableName, const std::string& readFrom = {});
    // Lets go of a file that failed its checks; it is as if it had never been attached.
    void detach(const AttachedFile& file) noexcept;
    // Puts a checked file on the rollback journal (switching it from WAL when it was made so)
    // with full syncs, so that a unit of work commits atomically across the files.
    void configure(const AttachedFile& file);

    // The SQLite connection itself; empty before the first file is attached.
    sqlite3* handle() const { return database_; }
    const ConnectionSettings& settings() const { return settings_; }
    // The alias directory, named in messages about every file at once.
    const std::string& location() const { return location_; }
    // The alias directory's lock, held shared from the first file attached for the connection's
    // life.
    AliasLock& aliasLock() { return aliasLock_; }

    // A prepared statement for `sql`, kept for the life of the connection, reset and unbound.
    sqlite3_stmt* statement(const std::string& sql, const AttachedFile& file);
    // Runs one statement that returns no rows; failures name `file`.
    void execute(const std::string& sql, const AttachedFile& file);
    // As execute, for a statement run again and again (a transaction's begin and end): prepared
    // once and kept.
    void run(const std::string& sql, const AttachedFile& file);
    // Steps `statement`; returns true on a row, false when done; throws on failure.
    bool step(sqlite3_stmt* statement, const AttachedFile& file);

    // Throws the engine error that stands for SQLite result `code` on `file`.
    [[noreturn]] void fail(int code, const AttachedFile& file) const;
    // Throws ReadOnly, saying why, when the file cannot be written (opened for reading or
    // write-protected). A file that was write-protected when it was opened is looked at again
    // outside a unit of work: when it can be written now, the files are opened afresh.
    void requireWritable(const AttachedFile& file);
    // Counts the times the files were opened afresh; what was learned about them before may
    // no longer hold.
    int generation() const { return generation_; }

    // Starts the check of every page of `file`, attached and set up, beside whatever the program
    // does next; the first write to the file waits for it.
    void checkPagesBeside(const AttachedFile& file);
    // Waits for the page check of `file` (made now when it could not be made beside) and throws
    // the damage it found, Corrupt and worded as the admin tool's check words it, for this write
    // and every later one. Nothing once the file has passed, or for a file never checked.
    void requireSoundPages(const AttachedFile& file);

    // Begins a unit of work: takes the write lock of every writable file, in a fixed order, so
    // that the unit never waits for a lock halfway. Throws Locked naming the file held by another
    // program, or Other when a unit is already open.
    void beginWork();
    // Commits the unit, durably and atomically across its files; on a refusal nothing of it is
    // stored, the unit is over and throws.
    void commitWork();
    // Drops the unit's writes; nothing when no unit is open.
    void rollbackWork() noexcept;
    bool inWork() const { return inWork_; }

private:
    friend class WriteScope;
    // Takes `file`'s write lock for the transaction now open, waiting for another program's write
    // through the busy timeout: the lock is asked for before anything of the file is read.
    void lockForWriting(const AttachedFile& file);
    void executeRaw(const char* sql) noexcept;
    // Opens every file afresh on a new SQLite connection, in place of the present one, once a
    // file opened read-only can be written now; every kept statement is prepared again then.
    // False, with nothing changed, otherwise or inside a unit of work.
    bool reopenWritable();
    // Opens the file that becomes the main schema of a new SQLite connection.
    sqlite3* openMain(const std::string& path, const std::string& readFrom) const;
    [[noreturn]] void failUnit(int code) const;
    [[noreturn]] void failLostUnit() const;

    // What the page check of one file found, until the file has passed it.
    struct PageJudgement {
        std::unique_ptr<PageCheckBeside> running;  // empty once it has ended
        std::optional<EngineError> damage;
    };
    // Waits for the check of `judgement` to end; true when the file passed it.
    static bool passed(PageJudgement& judgement);

    std::string location_;
    ConnectionSettings settings_;
    AliasLock aliasLock_;
    sqlite3* database_ = nullptr;
    std::vector<AttachedFile> files_;
    int nextSchemaNumber_ = 2;
    int generation_ = 0;
    bool inWork_ = false;
    bool superJournalsCleared_ = false;
    std::map<std::string, sqlite3_stmt*> statements_;
    // By schema, the files that have not passed their page check yet. Last, so that the checks
    // stop before anything else of the connection goes.
    std::map<std::string, PageJudgement> pageChecks_;
};

// Resets and unbinds a cached statement when leaving a scope, so that it holds no read lock.
class StatementUse {
public:
    StatementUse(Connection& connection, const std::string& sql, const AttachedFile& file)
        : statement_(connection.statement(sql, file)) {}
    // A statement the connection keeps, prepared once by the caller for many uses.
    explicit StatementUse(sqlite3_stmt* kept) : statement_(kept) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_;
};

// While it lives, the connection runs nothing that a file's schema could hold of its own: no
// function that is not innocuous and no virtual table from a trigger, a view or a column's
// default (SQLite's trusted_schema off), so that a file is read before it is judged.
class UntrustedSchema {
public:
    explicit UntrustedSchema(sqlite3* database) : database_(database) {
        sqlite3_db_config(database_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &previous_);
        sqlite3_db_config(database_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    }
    ~UntrustedSchema() {
        sqlite3_db_config(database_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, previous_, nullptr);
    }
    UntrustedSchema(const UntrustedSchema&) = delete;
    UntrustedSchema& operator=(const UntrustedSchema&) = delete;

private:
    sqlite3* database_;
    int previous_ = 1;
};

// One write to one file: a transaction of its own outside a unit of work, a savepoint inside
// one. Undone unless committed.
class WriteScope {
public:
    WriteScope(Connection& connection, const AttachedFile& file);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    // Keeps the write: durable at once outside a unit, with the unit inside one. Throws (and
    // undoes the write) when the file refuses.
    void commit();

private:
    Connection& connection_;
    const AttachedFile& file_;
    bool insideUnit_ = false;
    bool finished_ = false;
};

// Binds a stored value to parameter `index` (1-based). A text is copied unless `lent`: then it
// must live until the statement is reset.
void bindValue(Connection& connection, const AttachedFile& file, sqlite3_stmt* statement, int index,
               const Value& value, bool lent = false);
// Binds a text to parameter `index` (1-based).
void bindText(Connection& connection, const AttachedFile& file, sqlite3_stmt* statement, int index,
              const std::string& text);
// A count or a limit as a parameter, the largest one for any beyond it.
std::int64_t asParameter(std::size_t value);
// A column of a row read as text, its length as stored; empty for NULL.
std::string textAt(sqlite3_stmt* statement, int column);

}  // namespace engine::sqlite
