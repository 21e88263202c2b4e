#include "engine/sqlite/alias_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/errors.h"

namespace engine::sqlite {
namespace {

// The two locks are the file's first two bytes, locked as open file descriptions (not processes)
// hold them, so that two drivers of one process exclude each other as two programs do.
constexpr off_t kAliasByte = 0;
constexpr off_t kGateByte = 1;

bool lockByte(int descriptor, off_t byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    while (::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Asks for a lock again and again, pausing a little longer each time, until `deadline`.
template <typename Attempt>
bool keepTrying(std::chrono::milliseconds timeout, Attempt attempt) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::microseconds pause{100};
    while (!attempt()) {
        if (errno != EAGAIN && errno != EACCES) return true;  // no locking here: go on without
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    return true;
}

}  // namespace

const char* const AliasLock::kFileName = ".quorvane-lock";

AliasLock::AliasLock(std::string directory, bool makesFile)
    : directory_(std::move(directory)),
      path_((std::filesystem::path(directory_) / kFileName).string()),
      makesFile_(makesFile) {}

AliasLock::~AliasLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool AliasLock::openFile() {
    if (descriptor_ >= 0) return true;
    // A named pipe in its place must not hold the open; only a regular file locks anything.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // Made writable by every user that shares the alias, as far as the umask allows; a lock
    // file made by another user may still be readable only, which serves shared locks.
    if (makesFile_) descriptor_ = ::open(path_.c_str(), flags | O_RDWR | O_CREAT, 0666);
    writable_ = descriptor_ >= 0;
    if (descriptor_ < 0) descriptor_ = ::open(path_.c_str(), flags | O_RDONLY);
    struct stat status {};
    if (descriptor_ >= 0 && (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(descriptor_);
        descriptor_ = -1;
        writable_ = false;
    }
    return descriptor_ >= 0;
}

void AliasLock::holdShared(std::chrono::milliseconds timeout) {
    if (hold_ != Hold::None || !openFile()) return;
    if (!keepTrying(timeout, [&] { return lockByte(descriptor_, kAliasByte, F_RDLCK); }))
        throw EngineError(ErrorKind::Locked,
                          "Arquivos do alias sendo restaurados por outro programa: " + directory_);
    hold_ = Hold::Shared;
}

bool AliasLock::tryHoldExclusive() {
    if (hold_ == Hold::Exclusive) return true;
    if (!openFile() || !writable_)
        throw EngineError(ErrorKind::ReadOnly,
                          "Sem permissão para travar os arquivos do alias: " + path_);
    // Taking a lock over a shared one of the same description replaces it at once: either it is
    // exclusive now or it stays shared.
    if (!lockByte(descriptor_, kAliasByte, F_WRLCK)) {
        if (errno == EAGAIN || errno == EACCES) return false;
        throw EngineError(ErrorKind::Other,
                          "Não foi possível travar " + path_ + ": " + std::strerror(errno));
    }
    hold_ = Hold::Exclusive;
    return true;
}

void AliasLock::release() noexcept {
    if (hold_ == Hold::None) return;
    lockByte(descriptor_, kAliasByte, F_UNLCK);
    hold_ = Hold::None;
}

void AliasLock::passWriteGate(std::chrono::milliseconds timeout) {
    if (gateClosed_ || (descriptor_ < 0 && !openFile())) return;
    if (!keepTrying(timeout, [&] { return lockByte(descriptor_, kGateByte, F_RDLCK); }))
        throw EngineError(ErrorKind::Locked,
                          "Cópia de segurança em andamento por tempo demais em " + directory_);
    lockByte(descriptor_, kGateByte, F_UNLCK);
}

void AliasLock::closeWriteGate(std::chrono::milliseconds timeout) {
    if (gateClosed_) return;
    if (!openFile() || !writable_)
        throw EngineError(ErrorKind::ReadOnly,
                          "Sem permissão para travar os arquivos do alias: " + path_);
    if (!keepTrying(timeout, [&] { return lockByte(descriptor_, kGateByte, F_WRLCK); }))
        throw EngineError(ErrorKind::Locked,
                          "Arquivos do alias em uso por tempo demais: " + directory_);
    gateClosed_ = true;
}

void AliasLock::reopenWriteGate() noexcept {
    if (!gateClosed_) return;
    lockByte(descriptor_, kGateByte, F_UNLCK);
    gateClosed_ = false;
}

}  // namespace engine::sqlite
