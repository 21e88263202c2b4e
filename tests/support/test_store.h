#pragma once

// Aliases on every driver for the tests: a temporary directory for SQLite, a schema of its own on
// the test server for PostgreSQL (QUORVANE_TEST_POSTGRES, a libpq connection string that ./test
// sets to a throwaway cluster); and what another program does to their tables meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/alias.h"
#include "engine/driver.h"

namespace test_store {

enum class DriverKind { Sqlite, Postgresql };

// The drivers that the engine and view tests run on, in the order the test names list them.
const std::vector<DriverKind>& everyDriver();

// "sqlite" or "postgresql", as test names and the alias configuration name the driver.
std::string driverName(DriverKind kind);

// Names a test case of a suite parametrised over the drivers after its driver.
std::string nameOfDriver(const testing::TestParamInfo<DriverKind>& info);

// `text` as an SQL string literal, in single quotes.
std::string quoteLiteral(const std::string& text);

// The test server's connection string; empty when none is set.
std::string testServer();

// Why tests on `kind` cannot run here; empty when they can. Only a missing test server is a
// reason: a server that is set and does not answer fails the tests that need it.
std::optional<std::string> unavailable(DriverKind kind);

// Something another program holds on the alias until it lets go (the destructor).
class Hold {
public:
    virtual ~Hold() = default;
};

class TestAlias {
public:
    // A fresh alias with no table file yet: the directory exists and is empty, the schema does
    // not exist.
    explicit TestAlias(DriverKind kind);
    // Removes the directory or the schema with everything in it.
    ~TestAlias();
    TestAlias(const TestAlias&) = delete;
    TestAlias& operator=(const TestAlias&) = delete;

    DriverKind kind() const { return kind_; }
    // The alias as the configuration would give it to engine::openAlias.
    engine::AliasConfig config() const;
    // The alias directory (SQLite) or the schema (PostgreSQL).
    const std::string& place() const { return place_; }

    // A driver over the alias as a program opens it; each one is another program. A write
    // waits `waitForLocks` for another program's lock before it fails with Locked.
    std::unique_ptr<engine::Driver> open(
        std::chrono::milliseconds waitForLocks = std::chrono::milliseconds(5000)) const;

    // Runs SQL on the table of `fileName` as another program would: on that file for SQLite,
    // with the alias's schema as the search path for PostgreSQL. Fails the test on an error.
    void otherProgram(const std::string& fileName, const std::string& sql) const;
    // The first column of the first row that another program's query gives, as text; "" for
    // none or NULL.
    std::string otherProgramText(const std::string& fileName, const std::string& sql) const;

    // A rule of another program that refuses every new row of `fileName`'s table with
    // `message`, until the hold is let go.
    std::unique_ptr<Hold> refuseNewRows(const std::string& fileName,
                                        const std::string& message) const;
    // Another program that keeps every row of `fileName`'s table from being written (SQLite:
    // the whole file) until the hold is let go.
    std::unique_ptr<Hold> holdRows(const std::string& fileName) const;
    // Another program that keeps the next commit of a unit of work that wrote `fileName` from
    // storing anything, until the hold is let go.
    std::unique_ptr<Hold> refuseCommits(const std::string& fileName) const;

    // Puts in place of `fileName` a table of the same name that another program made: it lacks
    // the invisible id and order.
    void replaceWithForeign(const std::string& fileName) const;

    // Gives row `id` of `fileName`, as an earlier version may have left it, the order key
    // `lowerKey` followed by zeros and a one, as long as the longest key a row is given: no short
    // key is then left between that row and the row of `lowerKey`, and a row placed between them
    // gives both new keys. Returns the key.
    std::string crowdAfter(const std::string& fileName, const std::string& lowerKey,
                           std::int64_t id) const;

    // Stores, as another program, one row per text of `texts` after the last row of `fileName`,
    // the text in column `column` and the other columns empty, all in one statement: thousands
    // of rows at once. With `shuffled`, the rows take their ids in an order of their own, as rows
    // placed anywhere over the years have them; else in the order of the rows.
    void appendRows(const std::string& fileName, const std::string& column,
                    const std::vector<std::string>& texts, bool shuffled = false) const;

    // Removes every table file: the alias is as new, with no file.
    void empty() const;

private:
    struct ServerSession;
    DriverKind kind_;
    std::string place_;
    std::unique_ptr<ServerSession> session_;  // PostgreSQL: another program's connection
};

}  // namespace test_store
