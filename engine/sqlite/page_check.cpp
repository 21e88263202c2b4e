#include "engine/sqlite/page_check.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "engine/sqlite/connection.h"
#include "engine/sqlite/file_state.h"
#include "engine/table_rules.h"

namespace engine::sqlite {
namespace {

// The checks running now, so that they can be stopped: by their owner, and before the process
// forks, since a child would find SQLite's locks as a check's thread held them at that moment.
struct RunningChecks {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;  // threads between their first and their last use of SQLite
    bool forking = false;
    std::map<const PageCheckBeside*, sqlite3*> connections;
    std::set<const PageCheckBeside*> stopping;
};

RunningChecks& runningChecks() {
    static RunningChecks checks;
    return checks;
}

// Stops every check and keeps new ones from touching SQLite until the fork is done; a check
// stopped so is left undecided, and the first write to its file makes it.
void prepareFork() {
    RunningChecks& checks = runningChecks();
    std::unique_lock lock(checks.mutex);
    checks.forking = true;
    for (const auto& [check, connection] : checks.connections) sqlite3_interrupt(connection);
    checks.idle.wait(lock, [&] { return checks.running == 0; });
    lock.release();
}

void finishFork() {
    RunningChecks& checks = runningChecks();
    checks.forking = false;
    checks.mutex.unlock();
}

}  // namespace

std::optional<EngineError> pageDamage(sqlite3* database, const std::string& schema,
                                      const std::string& path, PageCheck depth) {
    const char* pragma = depth == PageCheck::Full ? "integrity_check" : "quick_check";
    const std::string sql = "PRAGMA " + quoteIdentifier(schema) + "." + pragma + "(1)";
    sqlite3_stmt* query = nullptr;
    int code = sqlite3_prepare_v2(database, sql.c_str(), -1, &query, nullptr);
    std::string answer;
    if (code == SQLITE_OK) code = sqlite3_step(query);
    if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        answer = text ? text : "";
    } else if (code != SQLITE_DONE) {
        const EngineError error = fileError(code, database, path);
        sqlite3_finalize(query);
        throw error;
    }
    sqlite3_finalize(query);
    // The answer opens with the schema that it concerns, on a line of its own.
    if (answer.rfind("*** ", 0) == 0) answer.erase(0, answer.find('\n') + 1);
    std::replace(answer.begin(), answer.end(), '\n', ' ');
    if (answer == "ok") return std::nullopt;
    return damagedFile(path,
                       std::string(pragma) + ": " + (answer.empty() ? "sem resposta" : answer));
}

PageCheckBeside::PageCheckBeside(std::string path, std::chrono::milliseconds busyTimeout)
    : path_(std::move(path)), busyTimeout_(busyTimeout) {
    static const bool forkSafe = pthread_atfork(prepareFork, finishFork, finishFork) == 0;
    (void)forkSafe;
    thread_ = std::thread([this] { run(); });
}

PageCheckBeside::~PageCheckBeside() {
    RunningChecks& checks = runningChecks();
    {
        std::lock_guard lock(checks.mutex);
        checks.stopping.insert(this);
        if (const auto found = checks.connections.find(this); found != checks.connections.end())
            sqlite3_interrupt(found->second);
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(checks.mutex);
    checks.stopping.erase(this);
}

PageCheckBeside::Outcome PageCheckBeside::wait(std::optional<EngineError>& damage) {
    if (thread_.joinable()) thread_.join();
    damage = damage_;
    return outcome_;
}

void PageCheckBeside::run() {
    RunningChecks& checks = runningChecks();
    const auto stopped = [&] { return checks.forking || checks.stopping.count(this) > 0; };
    {
        std::lock_guard lock(checks.mutex);
        if (stopped()) return;
        ++checks.running;
    }
    // 1. A connection of its own that only reads, and runs nothing of the file's schema.
    sqlite3* database = nullptr;
    const int code = sqlite3_open_v2(path_.c_str(), &database,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_EXRESCODE, nullptr);
    bool started = false;
    if (code == SQLITE_OK) {
        sqlite3_busy_timeout(database, static_cast<int>(busyTimeout_.count()));
        sqlite3_db_config(database, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(database, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        std::lock_guard lock(checks.mutex);
        started = !stopped();
        if (started) checks.connections[this] = database;
    }
    // 2. The check; one stopped halfway decides nothing.
    if (started) {
        try {
            damage_ = pageDamage(database, "main", path_, PageCheck::Quick);
            outcome_ = damage_ ? Outcome::Damaged : Outcome::Sound;
        } catch (const EngineError& error) {
            if (error.kind() == ErrorKind::Corrupt) {
                damage_ = error;
                outcome_ = Outcome::Damaged;
            }
        }
        std::lock_guard lock(checks.mutex);
        checks.connections.erase(this);
        if (stopped()) {
            outcome_ = Outcome::Undecided;
            damage_.reset();
        }
    }
    sqlite3_close_v2(database);
    {
        std::lock_guard lock(checks.mutex);
        --checks.running;
    }
    checks.idle.notify_all();
}

}  // namespace engine::sqlite
