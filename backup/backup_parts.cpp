/*
 * Makes, locks and removes the directory a backup or restore works in, and forms the texts of
 * manifests and reports. The lock lasts as long as the ScratchDirectory, so callers keep that
 * object until the files in it have been used.
 */
#include "backup/backup_parts.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>

#include "backup/archive.h"
#include "backup/leftovers.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "?"
#endif

namespace backup {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so pattern holds the real name only after this
    // call.
    if (!::mkdtemp(pattern.data()))
        throw ArchiveError("Não foi possível criar um diretório de trabalho em " + parent.string());
    path_ = pattern;
    held_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held_ >= 0) markInUse(held_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Removed while the descriptor is still open, so removeLeftovers in another process finds it
    // locked and skips it.
    fs::remove_all(path_, ignored);
    if (held_ >= 0) ::close(held_);
}

fs::path archiveDirectory(const std::string& archivePath) {
    const fs::path target(archivePath);
    // A bare "copia.tar" has no parent path and goes to the current directory.
    const fs::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    if (!fs::is_directory(directory, error))
        throw ArchiveError("Diretório da cópia de segurança não encontrado: " + directory.string());
    return directory;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string programName() {
    return std::string("quorvane ") + QUORVANE_VERSION;
}

std::string rowsLine(const std::string& fileName, std::size_t rows) {
    // Only 1 takes the singular; 0 gives "0 registros".
    return "  " + fileName + ": " + std::to_string(rows) +
           (rows == 1 ? " registro\n" : " registros\n");
}

}  // namespace backup
