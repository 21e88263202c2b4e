#pragma once

// The lock file of an alias directory, with two locks in it.
//
// The alias lock: every driver that opens or creates a table file holds it shared for as long as
// its connection lives; replacing the files holds it exclusively, so that files are never
// replaced under a running program and no program opens them halfway through.
//
// The write gate: every write passes it before it begins, and a backup closes it while it takes
// its copies, so that a program saving again and again still leaves the files one moment at
// which none of them is being written. Writes already begun go on; new ones wait.
//
// Internal to the SQLite driver.

#include <chrono>
#include <string>

namespace engine::sqlite {

class AliasLock {
public:
    // The locks of the alias directory `directory`; holds nothing yet. Without `makesFile` the
    // lock file is only ever opened for reading, never made: a driver that only reads changes
    // nothing in the directory.
    explicit AliasLock(std::string directory, bool makesFile = true);
    ~AliasLock();
    AliasLock(const AliasLock&) = delete;
    AliasLock& operator=(const AliasLock&) = delete;

    // Holds the alias lock shared, waiting up to `timeout` while the files are being replaced;
    // nothing when any hold is taken already. A directory where no lock file can be made
    // (write-protected, missing) is left unlocked: nothing can replace files there either.
    // Throws EngineError (Locked) when the replacing goes on past the timeout.
    void holdShared(std::chrono::milliseconds timeout);
    // Holds the alias lock exclusively without waiting, making the lock file when there is none;
    // false, holding what it held before, when another driver holds it. Throws EngineError when
    // the lock file cannot be made or locked.
    bool tryHoldExclusive();
    // Lets go of the alias lock.
    void release() noexcept;

    // Passes the write gate, waiting up to `timeout` while a backup keeps it closed; nothing
    // without a lock file. Throws EngineError (Locked) when the backup goes on past the timeout.
    void passWriteGate(std::chrono::milliseconds timeout);
    // Closes the write gate until reopenWriteGate, waiting up to `timeout` for a write passing
    // it. Throws EngineError (Locked, or ReadOnly when the lock file cannot be locked).
    void closeWriteGate(std::chrono::milliseconds timeout);
    void reopenWriteGate() noexcept;

    // The lock file's name inside the alias directory.
    static const char* const kFileName;

private:
    enum class Hold { None, Shared, Exclusive };
    // Opens the lock file, making it when there is none; false when that cannot be done.
    bool openFile();

    std::string directory_;
    std::string path_;
    bool makesFile_ = true;
    int descriptor_ = -1;
    bool writable_ = false;
    Hold hold_ = Hold::None;
    bool gateClosed_ = false;
};

// Keeps the write gate of an alias closed for its life.
class ClosedWriteGate {
public:
    // Closes the gate as AliasLock::closeWriteGate does.
    ClosedWriteGate(AliasLock& lock, std::chrono::milliseconds timeout) : lock_(lock) {
        lock_.closeWriteGate(timeout);
    }
    ~ClosedWriteGate() { lock_.reopenWriteGate(); }
    ClosedWriteGate(const ClosedWriteGate&) = delete;
    ClosedWriteGate& operator=(const ClosedWriteGate&) = delete;

private:
    AliasLock& lock_;
};

}  // namespace engine::sqlite
