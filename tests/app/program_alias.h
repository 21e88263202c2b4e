#pragma once

// The alias "contabil" of the programs that a test starts, under a temporary home that the
// test's environment points them to, and its table files read as an administrator would.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QTemporaryDir>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/schema.h"
#include "engine/alias.h"
#include "support/file_snapshot.h"
#include "support/run_program.h"

namespace program_test {

using Rows = std::vector<std::vector<std::string>>;

// The programs of this system.
inline const std::string kProgram = QUORVANE_BINARY_DIR "/quorvane";
inline const std::string kAdminTool = QUORVANE_BINARY_DIR "/quorvane-db";
inline const std::string kClerk = QUORVANE_BINARY_DIR "/clerk";

// A table file opened for reading and writing on a plain SQLite connection; SQLite puts back
// what a killed program left half written when the file is first read.
class StoredFile {
public:
    explicit StoredFile(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~StoredFile() { sqlite3_close(database_); }
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;

    // Every row of a query, each column as text ("" for NULL).
    Rows rows(const std::string& sql) {
        Rows result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database_);
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const auto* text = sqlite3_column_text(statement, column);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* database_ = nullptr;
};

// One row to store: its file and the values of the fields it names.
using SeedRow = std::pair<std::string, std::map<std::string, engine::Value>>;

class ProgramAlias : public testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        setenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8().constData(), 1);
        setenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8().constData(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        alias_ = engine::resolveAlias("contabil").path;
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    const std::string& alias() const { return alias_; }
    std::string file(const std::string& name) const { return alias_ + "/" + name; }

    // The alias with its four files made and `rows` stored, each after the last of its file.
    void makeAlias(const std::vector<SeedRow>& rows) {
        auto driver = engine::openAlias(engine::resolveAlias("contabil"));
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
        for (const auto& [fileName, fields] : rows) {
            auto table = driver->open(fileName);
            std::vector<engine::Value> values(table->columns().size());
            for (std::size_t column = 0; column < values.size(); ++column) {
                const auto found = fields.find(table->columns()[column].name);
                if (found != fields.end()) values[column] = found->second;
            }
            table->insert(std::nullopt, values);
        }
    }

    // Runs a program of this system to its end, as a script runs it, and expects it to leave
    // every file of the alias directory as it was, bytes and times, and to add none.
    test_support::ProgramRun runChangingNothing(const std::string& program,
                                                const std::vector<std::string>& arguments) {
        const bool made = std::filesystem::exists(alias_);
        const auto before =
            made ? test_support::snapshotDirectory(alias_) : test_support::DirectorySnapshot{};
        test_support::ProgramRun run = test_support::runProgram(program, arguments);
        if (made) {
            EXPECT_EQ(test_support::snapshotDirectory(alias_), before)
                << program << " changed a file: " << run.standardOutput << run.standardError;
        }
        return run;
    }

protected:
    QTemporaryDir home_;
    std::string alias_;
};

}  // namespace program_test
