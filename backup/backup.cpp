#include "backup/backup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "backup/archive.h"
#include "backup/leftovers.h"
#include "data/schema.h"

#ifndef QUORVANE_VERSION
#define QUORVANE_VERSION "?"
#endif

namespace backup {
namespace {

namespace fs = std::filesystem;

// A directory of scratch files, held as in use while it lives and removed with everything in it.
class ScratchDirectory {
public:
    ScratchDirectory(const fs::path& parent, const std::string& prefix) {
        std::string pattern = (parent / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw ArchiveError("Não foi possível criar um diretório de trabalho em " +
                               parent.string());
        path_ = pattern;
        held_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (held_ >= 0) markInUse(held_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        if (held_ >= 0) ::close(held_);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string path() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
    int held_ = -1;
};

std::vector<std::string> tableFileNames() {
    std::vector<std::string> names;
    for (const engine::TableSchema& schema : data::tableSchemas()) names.push_back(schema.fileName);
    return names;
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The same kind of store as the alias, over a directory of copies.
std::unique_ptr<engine::Driver> openCopies(const engine::AliasConfig& alias,
                                           const std::string& directory) {
    std::unique_ptr<engine::Driver> copies =
        engine::openAlias(engine::AliasConfig{alias.name, alias.driver, directory});
    data::declareTableSchemas(*copies);
    return copies;
}

void printFiles(const Manifest& manifest, std::ostream& out) {
    for (const ArchivedFile& file : manifest.files)
        out << "  " << file.fileName << ": " << file.rows
            << (file.rows == 1 ? " registro\n" : " registros\n");
}

// A copy whose fields do not serve the views would stop the program at start-up.
void checkDeclaredFields(engine::Driver& copies, const std::string& fileName) {
    const std::unique_ptr<engine::TableFile> file = copies.open(fileName);
    for (const data::ViewDeclaration& view : data::viewDeclarations()) {
        if (!data::sameFileName(view.fileName, fileName)) continue;
        const std::vector<data::ViewError> problems =
            data::checkDeclaredFields(view.name, view.fields, file->columns());
        if (!problems.empty())
            throw ArchiveError(fileName + " da cópia de segurança não serve ao programa: " +
                               problems.front().what());
    }
}

}  // namespace

data::AdminStatus backupAlias(const engine::AliasConfig& alias, const std::string& archivePath,
                              std::ostream& out, std::ostream& problems) {
    try {
        const std::vector<std::string> names = tableFileNames();
        const std::unique_ptr<engine::Driver> driver = engine::openAlias(alias);
        data::declareTableSchemas(*driver);
        const fs::path target(archivePath);
        const fs::path directory = target.has_parent_path() ? target.parent_path() : ".";
        std::error_code error;
        if (!fs::is_directory(directory, error))
            throw ArchiveError("Diretório da cópia de segurança não encontrado: " +
                               directory.string());
        // What backups to the same place left when they were killed goes first.
        removeLeftovers(directory.string(), target.filename().string());
        ScratchDirectory scratch(directory, partsPrefix(target.filename().string()));
        // 1. The four files as of one moment; the program's saves wait only for the copying.
        driver->copyFilesAtOneMoment(names, scratch.path());
        // 2. Every page of each copy is checked and its rows counted, so a backup that could not
        // be restored is never written.
        Manifest manifest{std::string("quorvane ") + QUORVANE_VERSION, utcNow(), {}};
        std::vector<std::string> paths;
        {
            const std::unique_ptr<engine::Driver> copies = openCopies(alias, scratch.path());
            for (const std::string& name : names) {
                paths.push_back(scratch / name);
                manifest.files.push_back(describeFile(
                    paths.back(), name, copies->checkFile(name, engine::PageCheck::Full).rows));
            }
        }
        // 3. Packed with the manifest under a temporary name and renamed when complete.
        writeArchive(archivePath, manifest, paths);
        out << "Cópia de segurança do alias \"" << alias.name << "\" (" << driver->location()
            << ") gravada em " << archivePath << ", " << manifest.created << ":\n";
        printFiles(manifest, out);
        return data::AdminOk;
    } catch (const std::exception& error) {
        problems << error.what() << "\nNenhuma cópia de segurança foi gravada.\n";
        return data::AdminProblem;
    }
}

data::AdminStatus restoreAlias(const engine::AliasConfig& alias, const std::string& archivePath,
                               std::ostream& out, std::ostream& problems) {
    try {
        const std::vector<std::string> names = tableFileNames();
        ScratchDirectory scratch(fs::temp_directory_path(), "quorvane-restore-");
        // 1. The archive: its manifest first, then every file with its size and checksum.
        const Manifest manifest = extractArchive(archivePath, scratch.path(), names);
        // 2. Every page of every file, the rows the manifest counts, the fields of the views.
        std::vector<engine::FileReplacement> replacements;
        {
            const std::unique_ptr<engine::Driver> copies = openCopies(alias, scratch.path());
            for (const ArchivedFile& file : manifest.files) {
                const std::size_t rows =
                    copies->checkFile(file.fileName, engine::PageCheck::Full).rows;
                if (rows != file.rows)
                    throw ArchiveError(file.fileName + " tem " + std::to_string(rows) +
                                       " registros na cópia e " + std::to_string(file.rows) +
                                       " no manifesto: " + archivePath);
                checkDeclaredFields(*copies, file.fileName);
                replacements.push_back({file.fileName, scratch / file.fileName, rows});
            }
        }
        // 3. In place of the alias's files, only while no program has the alias open.
        const std::unique_ptr<engine::Driver> driver = engine::openAlias(alias);
        data::declareTableSchemas(*driver);
        driver->replaceFiles(replacements);
        out << "Restaurada no alias \"" << alias.name << "\" (" << driver->location()
            << ") a cópia de segurança " << archivePath << ", de " << manifest.created << " ("
            << manifest.program << "):\n";
        printFiles(manifest, out);
        return data::AdminOk;
    } catch (const std::exception& error) {
        problems << error.what() << "\nNada foi restaurado.\n";
        return data::AdminProblem;
    }
}

}  // namespace backup
