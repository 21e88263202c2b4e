#pragma once

// The backup archive: a POSIX tar file (any tar program lists and extracts it) whose first
// member, "quorvane-backup.txt", is the manifest and whose other members are the table files:
//
//     QUORVANE backup
//     format: 1
//     program: quorvane 0.1
//     created: 2024-06-02T14:03:11Z
//     file: tabela.db; rows=12; bytes=16384; sha256=3a7bd3e2360a3d...
//     file: tabela4.db; rows=3; bytes=16384; sha256=...
//
// Every file of the manifest is a member, under its name, with exactly those bytes and that
// SHA-256 checksum; nothing else is. The backup of a PostgreSQL alias says so, and holds one
// member, the dump of its schema, and the rows of each table counted as they were dumped:
//
//     driver: postgresql
//     table: tabela.db; rows=12
//     file: tabelas.pgdump; rows=15; bytes=...; sha256=...

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace backup {

// An archive that cannot be written, or read back as written. The message says what and where.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One table file in an archive.
struct ArchivedFile {
    std::string fileName;  // "tabela.db"
    std::size_t rows = 0;
    std::uint64_t bytes = 0;
    std::string sha256;  // 64 lower-case hex digits
};

// One table of a PostgreSQL alias in an archive.
struct ArchivedTable {
    std::string fileName;  // the table file the program names: "tabela.db"
    std::size_t rows = 0;
    bool operator==(const ArchivedTable&) const = default;
};

// What an archive says of itself.
struct Manifest {
    std::string program;  // "quorvane 0.1"
    std::string created;  // UTC, "2024-06-02T14:03:11Z"
    std::vector<ArchivedFile> files;
    std::string driver = {};  // "postgresql"; empty for the table files of a directory
    std::vector<ArchivedTable> tables = {};  // postgresql: the rows of each table
};

// The driver name of a PostgreSQL alias's backups.
extern const char* const kPostgresqlDriver;

// The name of the manifest's member.
extern const char* const kManifestName;

// The manifest's text, and the manifest a text holds (throws ArchiveError for anything else).
std::string manifestText(const Manifest& manifest);
Manifest parseManifest(const std::string& text);

// The archive entry of the file at `path`: its size and checksum, with `rows` as given.
ArchivedFile describeFile(const std::string& path, const std::string& fileName, std::size_t rows);

// True when the file at `path` is an archive of this kind (it begins with the manifest).
bool isArchive(const std::string& path);

// The manifest of the archive at `archivePath`, read without the files after it. Throws
// ArchiveError as extractArchive does for the manifest.
Manifest readManifest(const std::string& archivePath);

// Writes the manifest and then each of its files, read from `sourcePaths` (one per file, in
// order), into an archive at `archivePath`: under a hidden temporary name beside it, synced and
// renamed when complete. Throws ArchiveError when a file's bytes no longer match the manifest or
// the archive cannot be written; nothing is left then, and a file it would replace stays.
void writeArchive(const std::string& archivePath, const Manifest& manifest,
                  const std::vector<std::string>& sourcePaths);

// Writes an archive as writeArchive does, taking each file's size and checksum as its bytes are
// packed, so that each file is read once: `manifest` lists the files of `sourcePaths` (one per
// file, in order) with their names and rows. Returns the manifest as written. Throws ArchiveError
// as writeArchive does.
Manifest packArchive(const std::string& archivePath, Manifest manifest,
                     const std::vector<std::string>& sourcePaths);

// Checks the archive at `archivePath` and writes each of its files into the existing directory
// `directory`: the manifest must be first and list exactly `expectedNames`, and every file must
// have its size and checksum. Returns the manifest. Throws ArchiveError naming what is wrong.
Manifest extractArchive(const std::string& archivePath, const std::string& directory,
                        const std::vector<std::string>& expectedNames);

}  // namespace backup
