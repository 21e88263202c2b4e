#include "engine/sqlite/alias_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/errors.h"

namespace engine::sqlite {

const char* const AliasLock::kFileName = ".quorvane-lock";

AliasLock::AliasLock(std::string directory)
    : path_((std::filesystem::path(directory) / kFileName).string()) {}

AliasLock::~AliasLock() {
    release();
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool AliasLock::openFile(bool create) {
    if (descriptor_ >= 0) return true;
    // A lock file made by another user may be readable only; a shared or exclusive lock needs
    // no more than that.
    const int flags = O_CLOEXEC | O_NOFOLLOW;
    descriptor_ = ::open(path_.c_str(), flags | O_RDWR | (create ? O_CREAT : 0), 0644);
    if (descriptor_ < 0) descriptor_ = ::open(path_.c_str(), flags | O_RDONLY);
    return descriptor_ >= 0;
}

void AliasLock::holdShared(std::chrono::milliseconds timeout) {
    if (hold_ != Hold::None) return;
    if (!openFile(true)) return;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::milliseconds pause{1};
    while (::flock(descriptor_, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw EngineError(ErrorKind::Locked,
                              "Arquivos do alias sendo restaurados por outro programa: " +
                                  std::filesystem::path(path_).parent_path().string());
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    hold_ = Hold::Shared;
}

bool AliasLock::tryHoldExclusive() {
    if (hold_ == Hold::Exclusive) return true;
    if (!openFile(true))
        throw EngineError(ErrorKind::ReadOnly, "Não foi possível criar o arquivo de trava " +
                                                   path_ + ": " + std::strerror(errno));
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
        hold_ = Hold::Exclusive;
        return true;
    }
    // A refused conversion may have dropped the shared hold; it is taken again.
    if (hold_ == Hold::Shared && ::flock(descriptor_, LOCK_SH | LOCK_NB) != 0) hold_ = Hold::None;
    return false;
}

void AliasLock::release() noexcept {
    if (hold_ == Hold::None) return;
    ::flock(descriptor_, LOCK_UN);
    hold_ = Hold::None;
}

}  // namespace engine::sqlite
