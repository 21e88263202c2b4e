#pragma once

// What the backups of both kinds of alias share: scratch directories, the time a backup is taken
// and the name of the program that took it.

#include <filesystem>
#include <string>

namespace backup {

// A directory of scratch files, held as in use while it lives and removed with everything in it.
class ScratchDirectory {
public:
    // Makes a directory named `prefix` and six random characters in `parent`, marked as a backup's
    // at work (backup/leftovers.h); throws ArchiveError when it cannot.
    ScratchDirectory(const std::filesystem::path& parent, const std::string& prefix);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string path() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
    int held_ = -1;
};

// The folder an archive is written to; throws ArchiveError when it is no directory.
std::filesystem::path archiveDirectory(const std::string& archivePath);

// The moment now in UTC, as manifests write it: "2004-06-02T14:03:11Z".
std::string utcNow();

// The program that takes a backup, as manifests name it: "quorvane 0.1".
std::string programName();

// What a backup or restore says of each table: "  tabela.db: 12 registros\n".
std::string rowsLine(const std::string& fileName, std::size_t rows);

}  // namespace backup
