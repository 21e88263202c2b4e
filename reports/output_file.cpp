#include "reports/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "reports/export.h"

namespace reports {

namespace {

namespace fs = std::filesystem;

// Bytes gathered before they go to the disk.
constexpr std::size_t kBufferBytes = 64 * 1024;

std::string reasonText(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "sem permissão de escrita";
        case ENOENT:
            return "a pasta não existe";
        case ENOTDIR:
            return "o caminho passa por algo que não é uma pasta";
        case EISDIR:
            return "é uma pasta";
        case ENOSPC:
        case EDQUOT:
            return "o disco está cheio";
        case EFBIG:
            return "o arquivo passa do tamanho permitido";
        case EROFS:
            return "o disco só permite leitura";
        case ENAMETOOLONG:
            return "o nome é longo demais";
        default:
            return std::strerror(error);
    }
}

// The message for a fault of the file: "Não foi possível gravar o arquivo "x": o disco está
// cheio". `verb` says what failed ("criar", "gravar"); `error` is the errno.
std::string faultText(const std::string& verb, const std::string& path, int error) {
    return "Não foi possível " + verb + " o arquivo \"" + path + "\": " + reasonText(error);
}

mode_t usualMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string targetPath) : targetPath_(std::move(targetPath)) {
    // 1. A target that exists must be a file that this user may replace: a rename would
    //    otherwise replace a read-only file without asking.
    struct stat existing {};
    if (targetPath_.empty()) throw ExportError(faultText("criar", targetPath_, ENOENT));
    if (::stat(targetPath_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) throw ExportError(faultText("criar", targetPath_, EISDIR));
        if (::access(targetPath_.c_str(), W_OK) != 0)
            throw ExportError(faultText("gravar", targetPath_, errno));
    }
    // 2. The temporary file lies beside the target, so that the rename never crosses disks.
    const fs::path target(targetPath_);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    descriptor_ = ::mkstemp(pattern.data());
    if (descriptor_ < 0) throw ExportError(faultText("criar", targetPath_, errno));
    temporaryPath_ = pattern;
    buffer_.reserve(kBufferBytes);
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) removeTemporary();
}

void ReplacingFile::write(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferBytes) flushBuffer();
}

void ReplacingFile::flushBuffer() {
    std::size_t written = 0;
    while (written < buffer_.size()) {
        const ssize_t result =
            ::write(descriptor_, buffer_.data() + written, buffer_.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            throw ExportError(faultText("gravar", targetPath_, errno));
        }
        written += static_cast<std::size_t>(result);
    }
    buffer_.clear();
}

void ReplacingFile::commit() {
    flushBuffer();
    struct stat existing {};
    const mode_t mode =
        ::stat(targetPath_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : usualMode();
    if (::fchmod(descriptor_, mode) != 0 || ::fsync(descriptor_) != 0)
        throw ExportError(faultText("gravar", targetPath_, errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) throw ExportError(faultText("gravar", targetPath_, errno));
    if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0)
        throw ExportError(faultText("gravar", targetPath_, errno));
    committed_ = true;
}

void ReplacingFile::removeTemporary() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

}  // namespace reports
