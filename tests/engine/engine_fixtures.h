#pragma once

// Temporary alias directories, environment settings and raw SQLite access for engine tests.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/driver.h"

namespace engine_test {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Sets (or, with no value, unsets) an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        if (value)
            setenv(name_.c_str(), value->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ~ScopedEnvironment() {
        if (previous_)
            setenv(name_.c_str(), previous_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A plain SQLite connection, as another program or an administrator would open the file.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path) {
        if (sqlite3_open(path.c_str(), &database_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~RawDatabase() { sqlite3_close(database_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Runs statements; fails the test on an error.
    void execute(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (message ? message : "");
            sqlite3_free(message);
        }
    }
    // The first column of the first row as text ("" when none or NULL).
    std::string text(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database_);
            return result;
        }
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* database_ = nullptr;
};

// The engine error an operation throws; fails the test when it throws none.
template <typename Operation>
engine::EngineError errorOf(Operation operation) {
    try {
        operation();
    } catch (const engine::EngineError& error) {
        return error;
    }
    ADD_FAILURE() << "no engine error";
    return engine::EngineError(engine::ErrorKind::Other, "");
}

// A supplier file as the program keeps it, small enough to read in a test.
inline engine::TableSchema supplierSchema(const std::string& fileName = "tabela.db") {
    using engine::ColumnKind;
    return {fileName,
            {{"Nome", ColumnKind::Text, 40},
             {"Endereço", ColumnKind::Text, 40},
             {"CNPJ", ColumnKind::Number, 0},
             {"C.U.", ColumnKind::Money, 0}}};
}

// A row of supplierSchema(): the name, and the CNPJ when given.
inline std::vector<engine::Value> supplier(const std::string& name,
                                           engine::Value cnpj = std::monostate{}) {
    return {name, std::monostate{}, cnpj, std::monostate{}};
}

inline std::string nameOf(const engine::Row& row) {
    return std::get<std::string>(row.values[0]);
}

// The names of every row of a supplier file in order, read in small windows as a view moves.
inline std::vector<std::string> namesForward(engine::TableFile& file) {
    std::vector<std::string> names;
    std::optional<std::string> after;
    for (;;) {
        const auto window = file.readForward(after, 7);
        for (const engine::Row& row : window) names.push_back(nameOf(row));
        if (window.size() < 7) return names;
        after = window.back().orderKey;
    }
}

inline std::vector<std::string> namesBackward(engine::TableFile& file) {
    std::vector<std::string> names;
    std::optional<std::string> before;
    for (;;) {
        const auto window = file.readBackward(before, 7);
        for (const engine::Row& row : window) names.push_back(nameOf(row));
        if (window.size() < 7) return names;
        before = window.back().orderKey;
    }
}

}  // namespace engine_test
