#pragma once

// One open SQLite database file with its cached statements, its write transactions and the
// translation of SQLite's failures into engine errors. Internal to the SQLite driver.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/driver.h"

namespace engine::sqlite {

// Quotes an identifier for SQL: "C.U." stays "C.U.", a quote inside is doubled.
std::string quoteIdentifier(const std::string& name);

// How a file is opened; the two test settings imitate a write-protected file and a full disk.
struct ConnectionSettings {
    std::chrono::milliseconds busyTimeout{5000};
    bool readOnly = false;
    std::optional<std::int64_t> maxPageCount;
};

class Connection {
public:
    enum class OpenMode { Existing, CreateNew };
    // Opens the database file at `path` (named `fileName` in row messages), or creates it.
    // Throws EngineError when the file cannot be opened or is not a database.
    Connection(std::string path, std::string fileName, const ConnectionSettings& settings,
               OpenMode mode = OpenMode::Existing);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& path() const { return path_; }
    const std::string& fileName() const { return fileName_; }
    sqlite3* handle() const { return database_; }
    bool readOnly() const { return readOnly_; }

    // A prepared statement for `sql`, kept for the life of the connection, reset and unbound.
    sqlite3_stmt* statement(const std::string& sql);
    // Runs one statement that returns no rows.
    void execute(const char* sql);
    // Steps `statement`; returns true on a row, false when done; throws on failure.
    bool step(sqlite3_stmt* statement);

    // Throws the engine error that stands for SQLite result `code` on this file.
    [[noreturn]] void fail(int code) const;
    // Throws ReadOnly before a write when the file was opened for reading only.
    void requireWritable() const;

private:
    void configure(const ConnectionSettings& settings, bool creating);

    std::string path_;
    std::string fileName_;
    sqlite3* database_ = nullptr;
    bool readOnly_ = false;
    std::map<std::string, sqlite3_stmt*> statements_;
};

// Resets and unbinds a cached statement when leaving a scope, so that it holds no read lock.
class StatementUse {
public:
    StatementUse(Connection& connection, const std::string& sql)
        : statement_(connection.statement(sql)) {}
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

// One write transaction (BEGIN IMMEDIATE); rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    // Makes the writes durable; throws (and rolls back) when the file refuses.
    void commit();

private:
    Connection& connection_;
    bool finished_ = false;
};

// Binds a stored value to parameter `index` (1-based).
void bindValue(Connection& connection, sqlite3_stmt* statement, int index, const Value& value);
// Binds a text to parameter `index` (1-based).
void bindText(Connection& connection, sqlite3_stmt* statement, int index, const std::string& text);

}  // namespace engine::sqlite
