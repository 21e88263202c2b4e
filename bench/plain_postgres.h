#pragma once

// What the benchmarks need of a PostgreSQL server: where it is, a schema of their own on it that
// they remove again, and tables filled in one stream of rows.

#include <libpq-fe.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/schema.h"
#include "engine/driver.h"
#include "engine/order_key.h"
#include "engine/postgres/postgres_driver.h"
#include "plain_sqlite.h"

namespace bench {

// The server to measure against: QUORVANE_BENCH_POSTGRES, else the test server that
// scripts/postgres_cluster.sh starts; empty when neither is set.
inline std::string benchServer() {
    for (const char* variable : {"QUORVANE_BENCH_POSTGRES", "QUORVANE_TEST_POSTGRES"})
        if (const char* conninfo = std::getenv(variable); conninfo && *conninfo) return conninfo;
    return "";
}

// A plain connection to the server, for filling and removing what a run made.
class PlainServer {
public:
    explicit PlainServer(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(connection_) != CONNECTION_OK)
            throw std::runtime_error(std::string("server: ") + PQerrorMessage(connection_));
        execute("SET client_min_messages = warning");
    }
    ~PlainServer() { PQfinish(connection_); }
    PlainServer(const PlainServer&) = delete;
    PlainServer& operator=(const PlainServer&) = delete;

    void execute(const std::string& sql) {
        PGresult* result = PQexec(connection_, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(sql + ": " + PQerrorMessage(connection_));
    }

    // Appends `rows` rows to `table` ("schema"."table", quoted) in one COPY: the order key, then
    // the values that `row` gives for `columns`, keys made as appends make them.
    void copyRows(const std::string& table, const std::vector<engine::ColumnSpec>& columns,
                  std::size_t rows,
                  const std::function<std::vector<engine::Value>(std::size_t)>& row) {
        std::string sql = "COPY " + table + " (quorvane_order";
        for (const engine::ColumnSpec& column : columns) sql += ", \"" + column.name + "\"";
        PGresult* started = PQexec(connection_, (sql + ") FROM STDIN").c_str());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!copying) throw std::runtime_error(sql + ": " + PQerrorMessage(connection_));
        std::optional<std::string> key;
        std::string line;
        for (std::size_t index = 0; index < rows; ++index) {
            key = engine::order_key::between(key, std::nullopt);
            line = *key;
            for (const engine::Value& value : row(index)) {
                line += '\t';
                if (const auto* text = std::get_if<std::string>(&value)) {
                    line += *text;
                } else if (const auto* number = std::get_if<double>(&value)) {
                    char buffer[32];
                    line.append(buffer, std::to_chars(buffer, buffer + 32, *number).ptr);
                } else {
                    line += "\\N";
                }
            }
            line += '\n';
            if (PQputCopyData(connection_, line.data(), static_cast<int>(line.size())) != 1)
                throw std::runtime_error(std::string("copy: ") + PQerrorMessage(connection_));
        }
        PQputCopyEnd(connection_, nullptr);
        PGresult* ended = PQgetResult(connection_);
        const bool stored = PQresultStatus(ended) == PGRES_COMMAND_OK;
        PQclear(ended);
        while (PGresult* rest = PQgetResult(connection_)) PQclear(rest);
        if (!stored) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(connection_));
        execute("ANALYZE " + table);
    }

    // Prepares `sql` under `name` on this connection, once, as a driver would.
    void prepare(const std::string& name, const std::string& sql) {
        PGresult* result = PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr);
        const bool prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!prepared) throw std::runtime_error(sql + ": " + PQerrorMessage(connection_));
    }

    // Runs the statement prepared as `name` in one round trip and copies out every value of its
    // rows, as a driver does.
    std::vector<std::vector<std::string>> runPrepared(const std::string& name,
                                                      const std::vector<std::string>& parameters) {
        std::vector<const char*> values;
        for (const std::string& parameter : parameters) values.push_back(parameter.c_str());
        PGresult* result =
            PQexecPrepared(connection_, name.c_str(), static_cast<int>(values.size()),
                           values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            PQclear(result);
            throw std::runtime_error(name + ": " + PQerrorMessage(connection_));
        }
        std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(PQntuples(result)));
        for (std::size_t row = 0; row < rows.size(); ++row)
            for (int column = 0; column < PQnfields(result); ++column)
                rows[row].emplace_back(
                    PQgetvalue(result, static_cast<int>(row), column),
                    static_cast<std::size_t>(PQgetlength(result, static_cast<int>(row), column)));
        PQclear(result);
        return rows;
    }

private:
    PGconn* connection_;
};

// A schema of the run's own on the server, named as an alias names its schema, removed with all
// it holds; kept for a look afterwards when QUORVANE_BENCH_KEEP_SCHEMA is set.
class ScratchSchema {
public:
    ScratchSchema(const std::string& conninfo, const std::string& purpose)
        : conninfo_(conninfo), name_("bench_" + purpose + "_" + std::to_string(getpid())) {
        PlainServer(conninfo_).execute("DROP SCHEMA IF EXISTS \"" + name_ + "\" CASCADE");
    }
    ~ScratchSchema() {
        if (std::getenv("QUORVANE_BENCH_KEEP_SCHEMA")) return;
        try {
            PlainServer(conninfo_).execute("DROP SCHEMA IF EXISTS \"" + name_ + "\" CASCADE");
        } catch (const std::exception&) {
        }
    }
    ScratchSchema(const ScratchSchema&) = delete;
    ScratchSchema& operator=(const ScratchSchema&) = delete;
    const std::string& name() const { return name_; }
    const std::string& conninfo() const { return conninfo_; }
    // The table of `fileName` in this schema, quoted.
    std::string table(const std::string& fileName) const {
        return "\"" + name_ + "\".\"" + fileName.substr(0, fileName.rfind('.')) + "\"";
    }

private:
    std::string conninfo_;
    std::string name_;
};

// The "SELECT" of every column of a table in `schema` on the server, as the driver reads them.
inline std::string selectServerRows(const ScratchSchema& schema, const engine::TableSchema& table) {
    std::string sql = std::string("SELECT ") + kIdColumn + ", " + kOrderColumn;
    for (const engine::ColumnSpec& column : table.columns) sql += ", " + quoted(column.name);
    return sql + " FROM " + schema.table(table.fileName);
}

// Makes the alias's four tables in `schema` on the server with `rows` rows each, the rows that
// makeFilledAlias puts in the files, each table in one COPY.
inline void makeFilledSchema(const ScratchSchema& schema, std::size_t rows) {
    PlainServer(schema.conninfo())
        .execute("DROP SCHEMA IF EXISTS \"" + schema.name() + "\" CASCADE");
    auto driver = engine::postgres::openDriver(schema.conninfo(), schema.name());
    PlainServer server(schema.conninfo());
    for (const engine::TableSchema& table : data::tableSchemas()) {
        driver->create(table);
        server.copyRows(schema.table(table.fileName), table.columns, rows,
                        [&](std::size_t row) { return filledRow(table, row); });
    }
}

}  // namespace bench
