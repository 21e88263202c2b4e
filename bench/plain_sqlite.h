#pragma once

// What the benchmarks share: table files filled through plain sqlite3, plain statements to read
// them beside the program, and timing.

#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/schema.h"
#include "engine/driver.h"
#include "engine/order_key.h"
#include "engine/sqlite/lookups.h"
#include "engine/sqlite/sqlite_driver.h"

namespace bench {

using engine::ColumnKind;
using Clock = std::chrono::steady_clock;

inline const engine::TableSchema& schemaOf(const std::string& fileName) {
    for (const engine::TableSchema& schema : data::tableSchemas())
        if (data::sameFileName(schema.fileName, fileName)) return schema;
    throw std::runtime_error("no schema for " + fileName);
}

// The on-disk names the SQLite driver gives its two invisible columns.
inline const char* const kIdColumn = "quorvane_id";
inline const char* const kOrderColumn = "quorvane_order";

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

// A plain connection opened as the driver opens one: the rollback journal, synchronous=FULL,
// busy timeout.
class PlainConnection {
public:
    explicit PlainConnection(const std::string& path) {
        check(sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr), database_,
              "open");
        sqlite3_busy_timeout(database_, 5000);
        execute("PRAGMA journal_mode=DELETE");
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

// Copies a row's columns out of a statement, as a view keeps the rows it reads.
inline std::size_t takeRow(sqlite3_stmt* statement, std::vector<engine::Value>& values) {
    const int count = sqlite3_column_count(statement);
    values.clear();
    for (int column = 0; column < count; ++column) {
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_NULL:
                values.emplace_back(std::monostate{});
                break;
            case SQLITE_TEXT:
                values.emplace_back(std::string(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                    static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                break;
            default:
                values.emplace_back(sqlite3_column_double(statement, column));
        }
    }
    return values.size();
}

// The values of row `row` of a filled file, one per column of `schema`: the date, a product of
// 997, and a number that the row's place gives.
inline std::vector<engine::Value> filledRow(const engine::TableSchema& schema, std::size_t row) {
    std::vector<engine::Value> values;
    for (const engine::ColumnSpec& column : schema.columns) {
        if (column.kind == ColumnKind::Text) {
            std::string text =
                column.name == "Data" ? "21/12/2026" : "Produto " + std::to_string(row % 997);
            text.resize(std::min(text.size(), static_cast<std::size_t>(column.width)));
            values.emplace_back(std::move(text));
        } else {
            values.emplace_back(static_cast<double>(row % 1000) * 1.25 + 0.5);
        }
    }
    return values;
}

// Binds `values`, texts and numbers, to the parameters of `statement` from `first` on.
inline void bindValues(sqlite3_stmt* statement, int first,
                       const std::vector<engine::Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = first + static_cast<int>(i);
        if (const auto* text = std::get_if<std::string>(&values[i]))
            sqlite3_bind_text(statement, index, text->c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_double(statement, index, std::get<double>(values[i]));
    }
}

// Fills the new file at `path` through `insertRows` in one transaction: the file's lookups (the
// indexes, the trigram table and the short grams with the triggers that the driver keeps for them)
// are dropped first and made again over the rows at the end, with the driver's own statements and
// functions, so that a million rows take seconds instead of an update of the lookups per row.
inline void fillInOneTransaction(const std::string& path, const engine::TableSchema& schema,
                                 const std::function<void(PlainConnection&)>& insertRows) {
    PlainConnection connection(path);
    engine::sqlite::addFilterFunctions(connection.handle());
    connection.execute("BEGIN");
    for (const engine::ColumnLookup& lookup : schema.lookups)
        for (const std::string& sql :
             engine::sqlite::dropLookupStatements("main", lookup.column, lookup.lookup))
            connection.execute(sql.c_str());
    insertRows(connection);
    for (const engine::ColumnLookup& lookup : schema.lookups)
        for (const std::string& sql : engine::sqlite::lookupStatements(
                 "main", stemOf(schema.fileName), lookup.column, lookup.lookup))
            connection.execute(sql.c_str());
    connection.execute("COMMIT");
}

// Fills a new file with `rows` rows in one transaction, keys made as appends make them.
inline void fillFile(const std::string& path, const engine::TableSchema& schema, std::size_t rows) {
    fillInOneTransaction(path, schema, [&](PlainConnection& connection) {
        std::string sql = "INSERT INTO " + quoted(stemOf(schema.fileName)) + " (" + kOrderColumn;
        std::string parameters = "?1";
        for (std::size_t i = 0; i < schema.columns.size(); ++i) {
            sql += ", " + quoted(schema.columns[i].name);
            parameters += ", ?" + std::to_string(i + 2);
        }
        sqlite3_stmt* insert = connection.prepare(sql + ") VALUES (" + parameters + ")");
        std::optional<std::string> key;
        for (std::size_t row = 0; row < rows; ++row) {
            key = engine::order_key::between(key, std::nullopt);
            sqlite3_bind_text(insert, 1, key->c_str(), -1, SQLITE_TRANSIENT);
            bindValues(insert, 2, filledRow(schema, row));
            check(sqlite3_step(insert), connection.handle(), "fill");
            sqlite3_reset(insert);
        }
    });
}

inline double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time the calling thread has spent, in milliseconds: what the window's own thread
// costs, whatever else the machine runs meanwhile.
inline double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The calling thread's processor time and the wall time that `work` takes, in milliseconds.
inline std::pair<double, double> cpuAndWallMillisecondsOf(const std::function<void()>& work) {
    const double cpuStart = threadCpuMilliseconds();
    const double wall = millisecondsOf(work);
    return {threadCpuMilliseconds() - cpuStart, wall};
}

// The median of several runs, so that one disturbed run does not decide the figure.
inline double medianOf(int runs, const std::function<double()>& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(run());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The medians of several runs of two measurements taken in turns, so that a disk that is slow for
// a while slows both alike: for writes that wait for fsyncs.
inline std::pair<double, double> mediansInTurns(int runs, const std::function<double()>& first,
                                                const std::function<double()>& second) {
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    for (int i = 0; i < runs; ++i) {
        firstTimes.push_back(first());
        secondTimes.push_back(second());
    }
    std::sort(firstTimes.begin(), firstTimes.end());
    std::sort(secondTimes.begin(), secondTimes.end());
    return {firstTimes[firstTimes.size() / 2], secondTimes[secondTimes.size() / 2]};
}

struct Figure {
    std::string name;
    std::size_t rows;
    double ours;
    double baseline;
    // What the case sent to a PostgreSQL server, when it was counted.
    long statements = -1;
    long roundTrips = -1;
    double ratio() const { return baseline > 0 ? ours / baseline : 0; }
};

// The heading of the lines that printFigure prints.
inline void printFigureHeading() {
    std::printf("case rows ours_ms raw_ms ratio\n");
    std::fflush(stdout);
}

// Prints `figure` as "case rows ours_ms raw_ms ratio", the case named after `prefix` when given
// ("sqlite/first_x100"), then what it sent to the server when counted, at once, so that a long
// run shows its figures as they come.
inline void printFigure(const Figure& figure, const std::string& prefix = {}) {
    std::printf("%s%s %zu %.3f %.3f %.2f", prefix.empty() ? "" : (prefix + "/").c_str(),
                figure.name.c_str(), figure.rows, figure.ours, figure.baseline, figure.ratio());
    if (figure.statements >= 0)
        std::printf(" statements=%ld round_trips=%ld", figure.statements, figure.roundTrips);
    std::printf("\n");
    std::fflush(stdout);
}

// What a benchmark is run with: the row counts to measure, as whole numbers among its arguments
// ("bench_views 1000 100000 1000000"), and the directory to make its files in, the first other
// argument.
struct Arguments {
    std::vector<std::size_t> rowCounts;
    std::filesystem::path parent;
};

// Reads the arguments; `defaults` are the row counts when none is given, and the files go to the
// system's temporary directory when no directory is given.
inline Arguments readArguments(int argc, char** argv, std::vector<std::size_t> defaults) {
    Arguments arguments;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (!argument.empty() && argument.find_first_not_of("0123456789") == std::string::npos)
            arguments.rowCounts.push_back(std::stoul(argument));
        else if (arguments.parent.empty())
            arguments.parent = argument;
        else
            throw std::runtime_error("unexpected argument " + argument);
    }
    if (arguments.rowCounts.empty()) arguments.rowCounts = std::move(defaults);
    if (arguments.parent.empty()) arguments.parent = std::filesystem::temp_directory_path();
    return arguments;
}

inline std::string selectRows(const engine::TableSchema& schema) {
    std::string sql = std::string("SELECT ") + kIdColumn + ", " + kOrderColumn;
    for (const engine::ColumnSpec& column : schema.columns) sql += ", " + quoted(column.name);
    return sql + " FROM " + quoted(stemOf(schema.fileName));
}

// A fresh directory under `parent` for the table files of a run, removed with all it holds.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::filesystem::path& parent) {
        std::string pattern = (parent / "quorvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a directory in " + parent.string());
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs each of `works` in a thread of its own and waits for all: files filled side by side, each
// through its own connection. Throws the first failure, once all have ended.
inline void inParallel(const std::vector<std::function<void()>>& works) {
    std::vector<std::exception_ptr> failures(works.size());
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < works.size(); ++index)
        threads.emplace_back([&, index] {
            try {
                works[index]();
            } catch (...) {
                failures[index] = std::current_exception();
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// Makes the alias directory `directory` with the four table files holding `rows` rows each.
inline void makeFilledAlias(const std::filesystem::path& directory, std::size_t rows) {
    auto driver = engine::sqlite::openDriver(directory.string());
    std::vector<std::function<void()>> fills;
    for (const engine::TableSchema& schema : data::tableSchemas()) {
        driver->create(schema);
        fills.push_back([&directory, &schema, rows] {
            fillFile((directory / schema.fileName).string(), schema, rows);
        });
    }
    driver.reset();
    inParallel(fills);
}

}  // namespace bench
