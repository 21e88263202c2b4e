#pragma once

// Table files for benchmarks: plain SQLite connections opened as the driver opens them, and files
// filled with many rows in one transaction, faster than the engine's one transaction per row.

#include <sqlite3.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/schema.h"
#include "engine/driver.h"
#include "engine/order_key.h"

namespace bench {

using engine::ColumnKind;

inline const engine::TableSchema& schemaOf(const std::string& fileName) {
    for (const engine::TableSchema& schema : data::tableSchemas())
        if (data::sameFileName(schema.fileName, fileName)) return schema;
    throw std::runtime_error("no schema for " + fileName);
}

// The on-disk names the SQLite driver gives its two invisible columns.
const char* const kIdColumn = "quorvane_id";
const char* const kOrderColumn = "quorvane_order";

inline std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}
inline std::string stemOf(const std::string& fileName) {
    return fileName.substr(0, fileName.rfind('.'));
}

inline void check(int code, sqlite3* database, const char* what) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(database));
}

// A plain connection opened as the driver opens one: WAL, synchronous=FULL, busy timeout.
class PlainConnection {
public:
    explicit PlainConnection(const std::string& path) {
        check(sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr), database_,
              "open");
        sqlite3_busy_timeout(database_, 5000);
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=FULL");
    }
    ~PlainConnection() {
        for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
        sqlite3_close_v2(database_);
    }
    PlainConnection(const PlainConnection&) = delete;
    PlainConnection& operator=(const PlainConnection&) = delete;

    void execute(const char* sql) {
        check(sqlite3_exec(database_, sql, nullptr, nullptr, nullptr), database_, sql);
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v3(database_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                 nullptr),
              database_, sql.c_str());
        statements_.push_back(statement);
        return statement;
    }
    sqlite3* handle() const { return database_; }

private:
    sqlite3* database_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// Fills a new file with `rows` rows in one transaction, keys made as appends make them.
inline void fillFile(const std::string& path, const engine::TableSchema& schema, std::size_t rows) {
    PlainConnection connection(path);
    std::string sql = "INSERT INTO " + quoted(stemOf(schema.fileName)) + " (" + kOrderColumn;
    std::string parameters = "?1";
    for (std::size_t i = 0; i < schema.columns.size(); ++i) {
        sql += ", " + quoted(schema.columns[i].name);
        parameters += ", ?" + std::to_string(i + 2);
    }
    sqlite3_stmt* insert = connection.prepare(sql + ") VALUES (" + parameters + ")");
    connection.execute("BEGIN");
    std::optional<std::string> key;
    for (std::size_t row = 0; row < rows; ++row) {
        key = engine::order_key::between(key, std::nullopt);
        sqlite3_bind_text(insert, 1, key->c_str(), -1, SQLITE_TRANSIENT);
        for (std::size_t i = 0; i < schema.columns.size(); ++i) {
            const engine::ColumnSpec& column = schema.columns[i];
            const int index = static_cast<int>(i + 2);
            if (column.kind == ColumnKind::Text) {
                std::string text =
                    column.name == "Data" ? "21/12/2026" : "Produto " + std::to_string(row % 997);
                text.resize(std::min(text.size(), static_cast<std::size_t>(column.width)));
                sqlite3_bind_text(insert, index, text.c_str(), -1, SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_double(insert, index, static_cast<double>(row % 1000) * 1.25 + 0.5);
            }
        }
        check(sqlite3_step(insert), connection.handle(), "fill");
        sqlite3_reset(insert);
    }
    connection.execute("COMMIT");
}

// A fresh directory for a benchmark's files under `parent` (the system's temporary directory when
// null); empty, with the reason on standard error, when it cannot be made.
inline std::filesystem::path makeWorkDirectory(const char* parent) {
    const std::filesystem::path under =
        parent ? std::filesystem::path(parent) : std::filesystem::temp_directory_path();
    std::string pattern = (under / "quorvane-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return {};
    }
    return pattern;
}

}  // namespace bench
