#pragma once

// SQLite's check of every page of a table file, and that check run beside the program's start on
// a thread and a read-only connection of its own, so that a large file does not hold the start
// up: the first write to the file waits for it, and a damaged file is never written into.
// Internal to the SQLite driver.

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/driver.h"

namespace engine::sqlite {

// The damage that the page check `depth` of schema `schema` ("main", "file2", ...) on `database`
// finds in the file at `path`, worded as the admin tool's check words it (Corrupt, saying to
// restore a backup); empty when every page is sound. Throws EngineError when the check cannot be
// made (the file held by another program's write, unreadable).
std::optional<EngineError> pageDamage(sqlite3* database, const std::string& schema,
                                      const std::string& path, PageCheck depth);

// The quick check of one file, running on a thread of its own from construction.
class PageCheckBeside {
public:
    enum class Outcome {
        Sound,
        Damaged,
        Undecided,  // the check could not be made there (the file held, the check stopped)
    };

    // Starts the quick check of the file at `path`, waiting for another program's write no
    // longer than `busyTimeout`.
    PageCheckBeside(std::string path, std::chrono::milliseconds busyTimeout);
    // Stops the check when it still runs and waits for its thread.
    ~PageCheckBeside();
    PageCheckBeside(const PageCheckBeside&) = delete;
    PageCheckBeside& operator=(const PageCheckBeside&) = delete;

    // Waits for the check to end; its outcome, and for Damaged the refusal it words.
    Outcome wait(std::optional<EngineError>& damage);

private:
    void run();

    std::string path_;
    std::chrono::milliseconds busyTimeout_;
    Outcome outcome_ = Outcome::Undecided;
    std::optional<EngineError> damage_;
    std::thread thread_;
};

}  // namespace engine::sqlite
