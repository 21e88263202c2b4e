#pragma once

// Where a case's time goes, statement by statement. With QUORVANE_BENCH_PROFILE_SQL set, every
// sqlite3_step of this program inside profiledMillisecondsOf is timed and summed under its
// statement's text (the function below stands in front of SQLite's own), as are the PostgreSQL
// statements that libpq_counter.h sees; a StatementProfile prints the costliest statements of the
// timed work done while it lived.
// Include it in one source file of a benchmark only.

#include <dlfcn.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct StatementCost {
    double milliseconds = 0;
    long calls = 0;
};

inline bool profilingStatements() {
    static const bool profiling = std::getenv("QUORVANE_BENCH_PROFILE_SQL") != nullptr;
    return profiling;
}

inline std::mutex statementCostsMutex;
inline std::map<std::string, StatementCost> statementCosts;
inline std::atomic<bool> gatheringStatements{false};

inline void noteStatementTime(const std::string& sql, double milliseconds) {
    if (!gatheringStatements) return;
    const std::lock_guard<std::mutex> lock(statementCostsMutex);
    StatementCost& cost = statementCosts[sql];
    cost.milliseconds += milliseconds;
    ++cost.calls;
}

// While it lives, the statements' costs are gathered; when it ends, the costliest are printed
// under `name`, as "profile NAME total_ms calls SQL".
class StatementProfile {
public:
    explicit StatementProfile(std::string name) : name_(std::move(name)) {
        if (!profilingStatements()) return;
        const std::lock_guard<std::mutex> lock(statementCostsMutex);
        statementCosts.clear();
    }
    ~StatementProfile() {
        if (!profilingStatements()) return;
        std::vector<std::pair<std::string, StatementCost>> costs;
        {
            const std::lock_guard<std::mutex> lock(statementCostsMutex);
            costs.assign(statementCosts.begin(), statementCosts.end());
        }
        std::sort(costs.begin(), costs.end(), [](const auto& first, const auto& second) {
            return first.second.milliseconds > second.second.milliseconds;
        });
        for (std::size_t index = 0; index < std::min<std::size_t>(costs.size(), 8); ++index)
            std::printf("profile %s %.3f %ld %s\n", name_.c_str(), costs[index].second.milliseconds,
                        costs[index].second.calls, costs[index].first.substr(0, 400).c_str());
        std::fflush(stdout);
    }
    StatementProfile(const StatementProfile&) = delete;
    StatementProfile& operator=(const StatementProfile&) = delete;

private:
    std::string name_;
};

// The time `work` takes in milliseconds, its statements gathered into the living profile: the
// timed part of a case, without what readies it.
inline double profiledMillisecondsOf(const std::function<void()>& work) {
    gatheringStatements = true;
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    gatheringStatements = false;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace bench

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    static auto* const next =
        reinterpret_cast<int (*)(sqlite3_stmt*)>(dlsym(RTLD_NEXT, "sqlite3_step"));
    if (!bench::profilingStatements() || !bench::gatheringStatements) return next(statement);
    const auto start = std::chrono::steady_clock::now();
    const int code = next(statement);
    const char* sql = sqlite3_sql(statement);
    bench::noteStatementTime(sql ? sql : "?", std::chrono::duration<double, std::milli>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
    return code;
}
