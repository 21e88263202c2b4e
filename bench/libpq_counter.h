#pragma once

// Counts what this program sends to a PostgreSQL server: the functions below stand in front of
// libpq's sending functions, so the driver's calls land here first, are counted, and go on to
// libpq's own. Include it in one source file of a benchmark only.
//
// A statement is every query, prepare or describe sent. A round trip is every wait for the
// server: each synchronous call, each query sent outside pipeline mode, and each pipeline sync.
// With QUORVANE_BENCH_TRACE_SQL set, each statement's text (or prepared name) goes to standard
// error as it is sent, and each synchronous prepared run's time and values after it. With
// QUORVANE_BENCH_PROFILE_SQL set, each synchronous call's time goes to the statement profile
// (statement_profile.h), under its statement's text.

#include <dlfcn.h>
#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "statement_profile.h"

namespace bench {

struct SentToServer {
    long statements = 0;
    long roundTrips = 0;
    long prepares = 0;
};

inline std::atomic<long> sentStatements{0};
inline std::atomic<long> sentRoundTrips{0};
inline std::atomic<long> sentPrepares{0};
// The same, counting only what the timed parts of cases sent (profiledMillisecondsOf).
inline SentToServer sentWhileTimed;

// What was sent so far; the difference of two readings is what the work between them sent.
inline SentToServer sentToServer() {
    return {sentStatements.load(), sentRoundTrips.load(), sentPrepares.load()};
}

// What the timed parts of cases sent so far.
inline SentToServer sentToServerWhileTimed() {
    return sentWhileTimed;
}

inline SentToServer operator-(const SentToServer& after, const SentToServer& before) {
    return {after.statements - before.statements, after.roundTrips - before.roundTrips,
            after.prepares - before.prepares};
}

// libpq's own function of that name, found past this program's stand-in.
template <typename Function>
Function* libpqFunction(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "libpq_counter: no %s in libpq\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(found);
}

// libpq's synchronous calls send through its own sending functions, which land here too: only
// the outermost call of a thread counts.
inline thread_local int callDepth = 0;

struct OutermostCall {
    OutermostCall() { ++callDepth; }
    ~OutermostCall() { --callDepth; }
    OutermostCall(const OutermostCall&) = delete;
    OutermostCall& operator=(const OutermostCall&) = delete;
    bool outermost() const { return callDepth == 1; }
};

inline bool tracingStatements() {
    static const bool tracing = std::getenv("QUORVANE_BENCH_TRACE_SQL") != nullptr;
    return tracing;
}

inline void noteSent(const OutermostCall& call, PGconn* connection, const char* kind,
                     const char* text, bool waits) {
    if (!call.outermost()) return;
    const bool prepare = std::string_view(kind).find("prepare") != std::string_view::npos;
    const bool roundTrip = waits || PQpipelineStatus(connection) == PQ_PIPELINE_OFF;
    ++sentStatements;
    if (prepare) ++sentPrepares;
    if (roundTrip) ++sentRoundTrips;
    if (gatheringStatements) {
        ++sentWhileTimed.statements;
        if (prepare) ++sentWhileTimed.prepares;
        if (roundTrip) ++sentWhileTimed.roundTrips;
    }
    if (tracingStatements()) std::fprintf(stderr, "sql %s: %s\n", kind, text ? text : "");
}

// The texts of the statements prepared so far, by connection and name.
inline std::map<std::pair<const PGconn*, std::string>, std::string> preparedTexts;

// Runs `send`, libpq's own call, timed under `text` when statements are profiled.
template <typename Send>
auto timedCall(const OutermostCall& call, const char* text, const Send& send) {
    if (!call.outermost() || !profilingStatements()) return send();
    const auto start = std::chrono::steady_clock::now();
    auto result = send();
    noteStatementTime(text ? text : "?", std::chrono::duration<double, std::milli>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
    return result;
}

// With QUORVANE_BENCH_TRACE_SQL set, how long a prepared statement's run took since `start` and
// the values it ran with, on the line after its text: a plan that the server makes afresh for
// each run shows there.
inline void traceRun(std::chrono::steady_clock::time_point start, int count,
                     const char* const* values) {
    if (!tracingStatements()) return;
    std::fprintf(stderr, "  %.3f ms with",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    for (int i = 0; i < count; ++i) std::fprintf(stderr, " [%s]", values[i] ? values[i] : "NULL");
    std::fprintf(stderr, "\n");
}

inline const char* preparedText(const PGconn* connection, const char* name) {
    const auto found = preparedTexts.find({connection, name ? name : ""});
    return found == preparedTexts.end() ? name : found->second.c_str();
}

}  // namespace bench

extern "C" {

PGresult* PQexec(PGconn* connection, const char* query) {
    static auto* const next = bench::libpqFunction<decltype(PQexec)>("PQexec");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "exec", query, true);
    return bench::timedCall(call, query, [&] { return next(connection, query); });
}

PGresult* PQexecParams(PGconn* connection, const char* command, int count, const Oid* types,
                       const char* const* values, const int* lengths, const int* formats,
                       int resultFormat) {
    static auto* const next = bench::libpqFunction<decltype(PQexecParams)>("PQexecParams");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "params", command, true);
    return bench::timedCall(call, command, [&] {
        return next(connection, command, count, types, values, lengths, formats, resultFormat);
    });
}

PGresult* PQprepare(PGconn* connection, const char* name, const char* query, int count,
                    const Oid* types) {
    static auto* const next = bench::libpqFunction<decltype(PQprepare)>("PQprepare");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "prepare", query, true);
    if (name && query) bench::preparedTexts[{connection, name}] = query;
    return bench::timedCall(call, query,
                            [&] { return next(connection, name, query, count, types); });
}

PGresult* PQexecPrepared(PGconn* connection, const char* name, int count, const char* const* values,
                         const int* lengths, const int* formats, int resultFormat) {
    static auto* const next = bench::libpqFunction<decltype(PQexecPrepared)>("PQexecPrepared");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "prepared", bench::preparedText(connection, name), true);
    const auto start = std::chrono::steady_clock::now();
    PGresult* result = bench::timedCall(call, bench::preparedText(connection, name), [&] {
        return next(connection, name, count, values, lengths, formats, resultFormat);
    });
    if (call.outermost()) bench::traceRun(start, count, values);
    return result;
}

PGresult* PQdescribePrepared(PGconn* connection, const char* name) {
    static auto* const next =
        bench::libpqFunction<decltype(PQdescribePrepared)>("PQdescribePrepared");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "describe", name, true);
    return next(connection, name);
}

int PQsendQuery(PGconn* connection, const char* query) {
    static auto* const next = bench::libpqFunction<decltype(PQsendQuery)>("PQsendQuery");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "send", query, false);
    return next(connection, query);
}

int PQsendQueryParams(PGconn* connection, const char* command, int count, const Oid* types,
                      const char* const* values, const int* lengths, const int* formats,
                      int resultFormat) {
    static auto* const next =
        bench::libpqFunction<decltype(PQsendQueryParams)>("PQsendQueryParams");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "send params", command, false);
    return next(connection, command, count, types, values, lengths, formats, resultFormat);
}

int PQsendPrepare(PGconn* connection, const char* name, const char* query, int count,
                  const Oid* types) {
    static auto* const next = bench::libpqFunction<decltype(PQsendPrepare)>("PQsendPrepare");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "send prepare", query, false);
    if (name && query) bench::preparedTexts[{connection, name}] = query;
    return next(connection, name, query, count, types);
}

int PQsendQueryPrepared(PGconn* connection, const char* name, int count, const char* const* values,
                        const int* lengths, const int* formats, int resultFormat) {
    static auto* const next =
        bench::libpqFunction<decltype(PQsendQueryPrepared)>("PQsendQueryPrepared");
    const bench::OutermostCall call;
    bench::noteSent(call, connection, "send prepared", bench::preparedText(connection, name),
                    false);
    return next(connection, name, count, values, lengths, formats, resultFormat);
}

int PQpipelineSync(PGconn* connection) {
    static auto* const next = bench::libpqFunction<decltype(PQpipelineSync)>("PQpipelineSync");
    const bench::OutermostCall call;
    if (call.outermost()) ++bench::sentRoundTrips;
    if (call.outermost() && bench::gatheringStatements) ++bench::sentWhileTimed.roundTrips;
    return next(connection);
}

}  // extern "C"
