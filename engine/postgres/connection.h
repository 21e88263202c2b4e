#pragma once

// The one libpq connection of a PostgreSQL driver: connecting and connecting again after the
// server went away, statements with bound parameters kept prepared, the unit of work as one
// transaction with a savepoint around each write, and the translation of the server's refusals
// into engine errors. Internal to the PostgreSQL driver.

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver.h"

namespace engine::postgres {

struct ConnectionSettings {
    // How long a write waits for a row that another program's unsaved write holds before it
    // fails with Locked.
    std::chrono::milliseconds lockTimeout{5000};
    // The statement that takes the alias's hold (alias_hold.h), run on every new session; empty
    // for a connection that holds no alias open.
    std::string sessionHold = {};
};

// One bound parameter, sent as text; empty for NULL.
using Parameter = std::optional<std::string>;

// The parameter a stored value is bound as: a text as it is, a number in the shortest text that
// reads back as the same double ("NaN" and "Infinity" as the server spells them).
Parameter parameterOf(const Value& value);

// The number a column of the server's text output reads as (its "NaN" and "Infinity" too).
double numberOf(const char* text, int length);

// A statement's rows, freed with it.
class Result {
public:
    explicit Result(PGresult* result = nullptr) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    PGresult* get() const { return result_; }
    int rows() const { return PQntuples(result_); }
    bool isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    std::string text(int row, int column) const;
    double number(int row, int column) const;
    std::int64_t integer(int row, int column) const;

private:
    PGresult* result_;
};

// What a statement works on, as its refusals name it.
struct Target {
    std::string fileName;  // as the program names the file ("tabela2.db"), for row-level messages
    std::string table;     // the table and where it lies, for every other message
};

class Connection {
public:
    // Connects with the libpq connection string `conninfo`. Throws EngineError: Config when it
    // holds a password or does not read, Unreachable when the server cannot be reached (naming
    // the server, port and database tried), Other when the server is too old.
    Connection(const std::string& conninfo, const ConnectionSettings& settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Where the connection goes, for messages: "servidor H, porta P, banco D".
    const std::string& server() const { return server_; }

    // Runs a statement that changes nothing. Found lost before it runs, outside a unit of work,
    // the connection is made again first; lost while it runs, the statement runs once more on a
    // new connection, which a read can afford. Throws the refusal as an EngineError.
    Result read(const std::string& sql, const std::vector<Parameter>& parameters,
                const Target& target);
    // As read, but planned afresh for its parameters each time instead of prepared once: for a
    // statement whose best plan depends on them (a text looked for through an index or by a
    // scan).
    Result readPlannedAfresh(const std::string& sql, const std::vector<Parameter>& parameters,
                             const Target& target);
    // Runs a statement that changes rows; never runs it twice. Throws the refusal.
    Result write(const std::string& sql, const std::vector<Parameter>& parameters,
                 const Target& target);
    // As write, but gives nothing back when a unique key refused the row, so that the caller
    // can try another key (inside a unit of work only within a WriteScope).
    std::optional<Result> writeUnlessDuplicate(const std::string& sql,
                                               const std::vector<Parameter>& parameters,
                                               const Target& target);
    // Runs statements without parameters (making schemas and tables) in one round trip.
    void command(const std::string& sql, const Target& target);
    // Runs `sql`, a COPY ... FROM STDIN, inside the unit of work, sending the rows `nextRows`
    // gives in COPY's text form until it answers false. Throws the refusal (connection_copy.cpp).
    void copyIn(const std::string& sql, const std::function<bool(std::string& rows)>& nextRows,
                const Target& target);

    // Begins the unit of work: one transaction. Throws Other when one is already open, or the
    // refusal (Unreachable, ...); no unit is open then.
    void beginWork();
    // What became of a commit.
    enum class Commit {
        Stored,
        LostWhileConcluding,  // the connection went while the server concluded it: unknown
    };
    // Runs `closing` (a write with its parameters, on `target`) as the unit's last statement,
    // then commits the unit; the unit is over either way. On a refusal, or a connection lost
    // before the commit was under way, nothing of it is stored and it throws.
    Commit commitWork(const std::string& closing, const std::vector<Parameter>& parameters,
                      const Target& target);
    // Commits the unit as it stands; the unit is over either way. On a refusal nothing of it is
    // stored and it throws; a connection lost while the commit is under way throws Unreachable
    // saying that whether it was stored is not known.
    void commitWork();
    // Drops the unit's writes; nothing when no unit is open.
    void rollbackWork() noexcept;
    bool inWork() const { return inWork_; }

private:
    friend class WriteScope;
    // How a statement runs: prepared once and kept, or planned each time for its parameters
    // (statements without parameters may be several); run again on a new connection when the
    // connection is lost under it; a duplicate key given back instead of thrown.
    struct Manner {
        bool prepared = true;
        bool runAgainWhenLost = false;
        bool duplicateAllowed = false;
    };

    void connect();
    void prepareSession();
    // Reads what the server left waiting without waiting for more, so that a connection that the
    // server closed (stopped, restarted or ended this session) shows as lost.
    void pollInput();
    // Makes sure that a statement can run now: outside a unit, connects again when the server
    // closed the connection; inside one, throws when the unit is lost or broken.
    void requireUsable(const Target& target);
    bool lost() const;
    PGresult* execute(const std::string& sql, const std::vector<Parameter>& parameters,
                      bool prepared);
    // Runs a statement; gives back an empty result for a duplicate key when allowed.
    Result run(const std::string& sql, const std::vector<Parameter>& parameters,
               const Target& target, Manner manner, bool& duplicate);
    void executeRaw(const char* sql) noexcept;
    // The engine error of a refused statement; `writing` tells a write from a read.
    EngineError refusal(const PGresult* result, const Target& target, bool writing) const;
    EngineError lostConnection(const std::string& detail) const;
    [[noreturn]] void failLostUnit() const;
    [[noreturn]] void failBrokenUnit(const Target& target) const;

    std::string conninfo_;
    ConnectionSettings settings_;
    PGconn* connection_ = nullptr;
    std::string server_;
    bool inWork_ = false;
    std::map<std::string, std::string> prepared_;  // SQL to the name of its prepared statement
};

// One write: inside a unit of work a savepoint, so that a refused statement leaves the rest of
// the unit standing; outside one nothing, as each statement is a transaction of its own. Undone
// unless committed.
class WriteScope {
public:
    WriteScope(Connection& connection, const Target& target);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
    // Keeps the write: with the unit inside one, at once outside.
    void commit();

private:
    Connection& connection_;
    const Target& target_;
    bool insideUnit_ = false;
    bool finished_ = false;
};

}  // namespace engine::postgres
