/*
 * Gives a test an alias of its own, a temporary directory for SQLite or a schema on the test
 * server for PostgreSQL, and lets the test act on it past the engine through separate connections.
 * place_ holds the directory or the schema name, and kind_ decides which branch a method takes. A
 * file name stands for a file holding a table named by engine::stemOf on SQLite, and for that
 * table alone on PostgreSQL. Methods that return a Hold set up an obstacle that goes when the Hold
 * is destroyed; one that runs SQL through the alias must go before the alias does.
 */
#include "support/test_store.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

#include "engine/order_key.h"
#include "engine/postgres/postgres_driver.h"
#include "engine/sqlite/sqlite_driver.h"
#include "engine/table_rules.h"

namespace test_store {
namespace {

namespace fs = std::filesystem;

// A hold that lets go by running `release`.
class ReleasingHold : public Hold {
public:
    explicit ReleasingHold(std::function<void()> release) : release_(std::move(release)) {}
    ~ReleasingHold() override { release_(); }

private:
    std::function<void()> release_;
};

// A plain SQLite connection to one file of the alias, as another program opens it.
sqlite3* openFile(const std::string& path) {
    // The caller closes the connection. Statements on it wait up to 5 seconds for a lock that
    // another connection holds.
    sqlite3* database = nullptr;
    if (sqlite3_open(path.c_str(), &database) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(database, 5000);
    return database;
}

void executeOn(sqlite3* database, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << (message ? message : "");
    sqlite3_free(message);
}

// searchPath must be quoted already. The schema need not exist: PostgreSQL accepts the setting,
// and unqualified names find the schema once it is there.
PGconn* connectToServer(const std::string& searchPath) {
    PGconn* connection = PQconnectdb(testServer().c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("the test server (QUORVANE_TEST_POSTGRES) does not answer: " +
                                 message);
    }
    PQclear(PQexec(connection, "SET client_min_messages = warning"));
    PQclear(PQexec(connection, ("SET search_path = " + searchPath).c_str()));
    return connection;
}

void executeOn(PGconn* connection, const std::string& sql) {
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        ADD_FAILURE() << sql << ": " << PQerrorMessage(connection);
    PQclear(result);
}

std::string uniqueSchema() {
    static std::atomic<int> counter{0};
    std::random_device random;
    // Gives names such as qt_4711_1_80213. The process id separates test programs that share the
    // server, the counter separates the aliases of one program, and the random part makes it
    // unlikely to meet a schema left by an earlier process with the same id.
    return "qt_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
           std::to_string(random() % 100000);
}

}  // namespace

// Doubles each single quote, so it's becomes 'it''s'. Backslashes stay as they are, which suits
// SQLite and PostgreSQL's standard_conforming_strings.
std::string quoteLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char character : text) {
        if (character == '\'') quoted += '\'';
        quoted += character;
    }
    return quoted + "'";
}

// The alias's lasting connection. Members outlive the body of a destructor, so empty can still
// drop the schema through it.
struct TestAlias::ServerSession {
    explicit ServerSession(const std::string& schema)
        : connection(connectToServer(engine::quoteIdentifier(schema))) {}
    ~ServerSession() { PQfinish(connection); }
    PGconn* connection;
};

const std::vector<DriverKind>& everyDriver() {
    static const std::vector<DriverKind> kinds{DriverKind::Sqlite, DriverKind::Postgresql};
    return kinds;
}

std::string driverName(DriverKind kind) {
    return kind == DriverKind::Sqlite ? "sqlite" : "postgresql";
}

std::string nameOfDriver(const testing::TestParamInfo<DriverKind>& info) {
    return driverName(info.param);
}

std::string testServer() {
    const char* conninfo = std::getenv("QUORVANE_TEST_POSTGRES");
    return conninfo ? conninfo : "";
}

std::optional<std::string> unavailable(DriverKind kind) {
    if (kind == DriverKind::Postgresql && testServer().empty())
        return "no PostgreSQL test server: ./test starts one, or set QUORVANE_TEST_POSTGRES";
    return std::nullopt;
}

TestAlias::TestAlias(DriverKind kind) : kind_(kind) {
    if (kind_ == DriverKind::Sqlite) {
        std::string pattern = (fs::temp_directory_path() / "quorvane-alias-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        place_ = pattern;
        return;
    }
    // Only a name is chosen here; the schema is not created. On SQLite session_ is left unset.
    place_ = uniqueSchema();
    session_ = std::make_unique<ServerSession>(place_);
}

TestAlias::~TestAlias() {
    if (kind_ == DriverKind::Sqlite) {
        std::error_code ignored;
        // A directory whose owner bits a test has taken away could not be emptied, so they are put
        // back first.
        fs::permissions(place_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(place_, ignored);
        return;
    }
    empty();
}

engine::AliasConfig TestAlias::config() const {
    if (kind_ == DriverKind::Sqlite) return {"contabil", "sqlite", place_};
    return {place_, "postgresql", "", testServer()};
}

std::unique_ptr<engine::Driver> TestAlias::open(std::chrono::milliseconds waitForLocks) const {
    if (kind_ == DriverKind::Sqlite) {
        engine::sqlite::DriverOptions options;
        options.busyTimeout = waitForLocks;
        return engine::sqlite::openDriver(place_, options);
    }
    engine::postgres::DriverOptions options;
    options.lockTimeout = waitForLocks;
    return engine::postgres::openDriver(testServer(), place_, options);
}

// On PostgreSQL fileName is ignored and the calls share one session; on SQLite each call opens and
// closes the file, so no lock outlasts it.
void TestAlias::otherProgram(const std::string& fileName, const std::string& sql) const {
    if (kind_ == DriverKind::Postgresql) return executeOn(session_->connection, sql);
    sqlite3* database = openFile((fs::path(place_) / fileName).string());
    executeOn(database, sql);
    sqlite3_close(database);
}

void TestAlias::appendRows(const std::string& fileName, const std::string& column,
                           const std::vector<std::string>& texts, bool shuffled) const {
    if (texts.empty()) return;
    const std::string table = engine::quoteIdentifier(engine::stemOf(fileName));
    const std::string last =
        otherProgramText(fileName, "SELECT max(" + engine::kOrderColumn + ") FROM " + table);
    std::vector<std::string> rows;
    // max gives NULL for an empty table, which arrives here as empty text; the first key is then
    // made with no lower bound. Each later key is made with the one before as its lower bound.
    std::optional<std::string> key = last.empty() ? std::nullopt : std::optional(last);
    for (const std::string& text : texts) {
        key = engine::order_key::between(key, std::nullopt);
        rows.push_back("(" + quoteLiteral(*key) + ", " + quoteLiteral(text) + ")");
    }
    // The keys are already assigned, so shuffling changes only the order of insertion, not which
    // key a text has; the fixed seed repeats the same order on each run.
    if (shuffled) std::shuffle(rows.begin(), rows.end(), std::mt19937(7));
    std::string sql = "INSERT INTO " + table + " (" + engine::kOrderColumn + ", " +
                      engine::quoteIdentifier(column) + ") VALUES ";
    for (std::size_t row = 0; row < rows.size(); ++row) sql += (row ? ", " : "") + rows[row];
    otherProgram(fileName, sql);
}

std::string TestAlias::crowdAfter(const std::string& fileName, const std::string& lowerKey,
                                  std::int64_t id) const {
    // Pads lowerKey with zeros and a final 1 to exactly kLongestKey characters: were that 8, a5
    // would give a5000001. lowerKey must be shorter than kLongestKey, or the unsigned count of
    // zeros wraps round and the string constructor throws.
    const std::string key =
        lowerKey + std::string(engine::order_key::kLongestKey - lowerKey.size() - 1, '0') + "1";
    otherProgram(fileName, "UPDATE " + engine::quoteIdentifier(engine::stemOf(fileName)) + " SET " +
                               engine::kOrderColumn + " = '" + key + "' WHERE " +
                               engine::kIdColumn + " = " + std::to_string(id));
    return key;
}

// Returns the first column of the first row. No row and a NULL both give empty text, so a caller
// cannot tell them apart.
std::string TestAlias::otherProgramText(const std::string& fileName, const std::string& sql) const {
    std::string text;
    if (kind_ == DriverKind::Postgresql) {
        PGresult* result = PQexec(session_->connection, sql.c_str());
        if (PQresultStatus(result) != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql << ": " << PQerrorMessage(session_->connection);
        else if (PQntuples(result) > 0)
            text = PQgetvalue(result, 0, 0);
        PQclear(result);
        return text;
    }
    sqlite3* database = openFile((fs::path(place_) / fileName).string());
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(database);
    else if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return text;
}

std::unique_ptr<Hold> TestAlias::refuseNewRows(const std::string& fileName,
                                               const std::string& message) const {
    const std::string table = engine::quoteIdentifier(engine::stemOf(fileName));
    const std::string rule = engine::quoteIdentifier("refuse_" + engine::stemOf(fileName));
    if (kind_ == DriverKind::Sqlite) {
        // The trigger is stored in the file, so it also stops inserts from connections that are
        // already open; ABORT undoes the failing statement but leaves its transaction open.
        otherProgram(fileName, "CREATE TRIGGER " + rule + " BEFORE INSERT ON " + table +
                                   " BEGIN SELECT RAISE(ABORT, " + quoteLiteral(message) +
                                   "); END");
        return std::make_unique<ReleasingHold>(
            [this, fileName, rule] { otherProgram(fileName, "DROP TRIGGER " + rule); });
    }
    // The message goes in through '%' so that a percent sign in it is not taken as a placeholder.
    // It must not contain $$, which would end the function body.
    otherProgram(fileName, "CREATE FUNCTION " + rule +
                               "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION " +
                               "'%', " + quoteLiteral(message) + "; END$$; CREATE TRIGGER " + rule +
                               " BEFORE INSERT ON " + table + " FOR EACH ROW EXECUTE FUNCTION " +
                               rule + "()");
    return std::make_unique<ReleasingHold>([this, fileName, rule, table] {
        otherProgram(fileName, "DROP TRIGGER " + rule + " ON " + table + "; DROP FUNCTION " + rule);
    });
}

std::unique_ptr<Hold> TestAlias::holdRows(const std::string& fileName) const {
    if (kind_ == DriverKind::Sqlite) {
        sqlite3* other = openFile((fs::path(place_) / fileName).string());
        // IMMEDIATE takes the write lock at once, without a write; a plain BEGIN would take no
        // lock until a later statement needs one.
        executeOn(other, "BEGIN IMMEDIATE");
        return std::make_unique<ReleasingHold>([other] {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
    }
    // Reads go on; every write of the table waits, as under the write lock of a SQLite file.
    PGconn* other = connectToServer(engine::quoteIdentifier(place_));
    // A table lock lasts until its transaction ends, so this connection stays inside one, apart
    // from session_, which can go on with other statements. Closing the connection makes the
    // server roll back and let go.
    executeOn(other, "BEGIN; LOCK TABLE " + engine::quoteIdentifier(engine::stemOf(fileName)) +
                         " IN EXCLUSIVE MODE");
    return std::make_unique<ReleasingHold>([other] { PQfinish(other); });
}

std::unique_ptr<Hold> TestAlias::refuseCommits(const std::string& fileName) const {
    if (kind_ == DriverKind::Sqlite) {
        // A reader halfway through the file keeps a commit from writing it.
        sqlite3* reader = openFile((fs::path(place_) / fileName).string());
        sqlite3_stmt* reading = nullptr;
        const std::string sql =
            "SELECT * FROM " + engine::quoteIdentifier(engine::stemOf(fileName));
        // One step leaves the statement open on its row and the read lock held. An empty table
        // would finish the statement and let the lock go, hence the failure when there is no row.
        if (sqlite3_prepare_v2(reader, sql.c_str(), -1, &reading, nullptr) != SQLITE_OK ||
            sqlite3_step(reading) != SQLITE_ROW)
            ADD_FAILURE() << "the reader found no row to stop on in " << fileName;
        return std::make_unique<ReleasingHold>([reader, reading] {
            sqlite3_finalize(reading);
            sqlite3_close(reader);
        });
    }
    // A rule checked only when the transaction commits.
    const std::string table = engine::quoteIdentifier(engine::stemOf(fileName));
    const std::string rule = engine::quoteIdentifier("refuse_commit_" + engine::stemOf(fileName));
    // Only a constraint trigger can be deferred, and it has to be AFTER and FOR EACH ROW. The
    // insert, update or delete itself succeeds and COMMIT raises the error; a transaction that
    // changes no row of the table still commits.
    otherProgram(fileName, "CREATE FUNCTION " + rule +
                               "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION "
                               "'gravação recusada ao concluir'; END$$; CREATE CONSTRAINT "
                               "TRIGGER " +
                               rule + " AFTER INSERT OR UPDATE OR DELETE ON " + table +
                               " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION " +
                               rule + "()");
    return std::make_unique<ReleasingHold>([this, fileName, rule, table] {
        otherProgram(fileName, "DROP TRIGGER " + rule + " ON " + table + "; DROP FUNCTION " + rule);
    });
}

void TestAlias::replaceWithForeign(const std::string& fileName) const {
    const std::string table = engine::quoteIdentifier(engine::stemOf(fileName));
    if (kind_ == DriverKind::Sqlite) {
        std::error_code ignored;
        fs::remove(fs::path(place_) / fileName, ignored);
    } else {
        otherProgram(fileName, "DROP TABLE " + table);
    }
    // On SQLite this also creates the file anew, because sqlite3_open in openFile makes one that
    // is missing.
    otherProgram(fileName, "CREATE TABLE " + table + " (\"Nome\" varchar(40))");
}

// On SQLite the directory itself stays; on PostgreSQL the whole schema goes and is not created
// again. IF EXISTS covers an alias whose schema was never created.
void TestAlias::empty() const {
    if (kind_ == DriverKind::Postgresql) {
        executeOn(session_->connection,
                  "DROP SCHEMA IF EXISTS " + engine::quoteIdentifier(place_) + " CASCADE");
        return;
    }
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(place_, ignored))
        fs::remove_all(entry.path(), ignored);
}

}  // namespace test_store
