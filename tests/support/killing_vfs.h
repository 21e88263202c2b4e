#pragma once

// A SQLite VFS over the system's own that kills this process with SIGKILL at the file operation
// a rule picks, as a kill -9 or a power cut stops a program at one exact moment of a save. For
// work in a forked child (test_support::runInChild): the test process itself goes on.

#include <functional>
#include <string>

namespace test_support {

// One write or sync that SQLite is about to make.
struct FileOperation {
    enum class Kind { Write, Sync };
    Kind kind;
    std::string path;  // the file as SQLite opened it
    int openFlags;     // SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_MAIN_JOURNAL, SQLITE_OPEN_SUPER_JOURNAL..
};

// Makes the killing VFS the default one of this process: every SQLite connection opened from now
// on passes its writes and syncs to `killsNow` first, and the process dies at the first one for
// which it answers true, before that operation is made.
void killAtFileOperation(std::function<bool(const FileOperation&)> killsNow);

}  // namespace test_support
