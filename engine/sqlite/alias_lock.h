#pragma once

// The lock file of an alias directory. Every driver that opens or creates a table file holds it
// shared for as long as its connection lives; replacing the files holds it exclusively, so that
// files are never replaced under a running program and no program opens them halfway through.
// Internal to the SQLite driver.

#include <chrono>
#include <string>

namespace engine::sqlite {

class AliasLock {
public:
    // The lock of the alias directory `directory`; holds nothing yet.
    explicit AliasLock(std::string directory);
    ~AliasLock();
    AliasLock(const AliasLock&) = delete;
    AliasLock& operator=(const AliasLock&) = delete;

    // Holds the lock shared, waiting up to `timeout` while the files are being replaced; nothing
    // when any hold is taken already. A directory where no lock file can be made (write-protected,
    // missing) is left unlocked: nothing can replace files there either. Throws EngineError
    // (Locked) when the replacing goes on past the timeout.
    void holdShared(std::chrono::milliseconds timeout);
    // Holds the lock exclusively without waiting, making the directory's lock file when there is
    // none; false, holding what it held before, when another driver holds it. Throws EngineError
    // when the lock file cannot be made.
    bool tryHoldExclusive();
    // Lets go of any hold.
    void release() noexcept;

    // The lock file's name inside the alias directory.
    static const char* const kFileName;

private:
    enum class Hold { None, Shared, Exclusive };
    // Opens the lock file, making it when `create`; false when that cannot be done.
    bool openFile(bool create);

    std::string path_;
    int descriptor_ = -1;
    Hold hold_ = Hold::None;
};

}  // namespace engine::sqlite
