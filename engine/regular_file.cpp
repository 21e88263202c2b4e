/*
 * Opens a path and judges what was opened through the descriptor, so the file checked is the file
 * read even if the path is replaced meanwhile. The constructor leaves exactly one outcome: a
 * descriptor, an errno or a kind. irregularKind asks by path instead and opens nothing.
 */
#include "engine/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace engine {
namespace {

std::string kindOf(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "um diretório";
    if (S_ISFIFO(mode)) return "um pipe nomeado (FIFO)";
    if (S_ISSOCK(mode)) return "um soquete";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "um dispositivo";
    return "um arquivo especial";
}

}  // namespace

ReadableFile::ReadableFile(const std::string& path) {
    // O_NONBLOCK lets the open of a named pipe without a writer return at once; a regular file
    // ignores it, and it is cleared before anything is read.
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor_ < 0) {
        error_ = errno;
        return;
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        error_ = errno;
    } else if (!S_ISREG(status.st_mode)) {
        kind_ = kindOf(status.st_mode);
    } else {
        const int flags = ::fcntl(descriptor_, F_GETFL);
        if (flags >= 0 && ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) == 0) return;
        // Saved before the close below, which may change errno.
        error_ = errno;
    }
    ::close(descriptor_);
    // With -1 the destructor skips its close; a second close could hit another file that has since
    // been given the same number.
    descriptor_ = -1;
}

ReadableFile::~ReadableFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

int ReadableFile::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

std::string irregularKind(const std::string& path) {
    struct stat status {};
    // A failed stat also gives the empty string, so empty does not prove that a regular file
    // exists.
    if (::stat(path.c_str(), &status) != 0) return "";
    return kindOf(status.st_mode);
}

std::string notRegularFile(const std::string& path, const std::string& kind) {
    return path + " é " + kind + ", não um arquivo comum";
}

}  // namespace engine
