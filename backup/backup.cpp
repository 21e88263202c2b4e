#include "backup/backup.h"

#include <filesystem>
#include <future>
#include <memory>

#include "backup/archive.h"
#include "backup/backup_parts.h"
#include "backup/leftovers.h"
#include "backup/postgres_backup.h"
#include "data/schema.h"

namespace backup {
namespace {

namespace fs = std::filesystem;

// The name a restore's scratch directory is made of, as a backup's is of its archive's name.
const char* const kRestoreScratchName = "quorvane-restore";

std::vector<std::string> tableFileNames() {
    std::vector<std::string> names;
    for (const engine::TableSchema& schema : data::tableSchemas()) names.push_back(schema.fileName);
    return names;
}

// The same kind of store as the alias, over a directory of copies.
std::unique_ptr<engine::Driver> openCopies(const engine::AliasConfig& alias,
                                           const std::string& directory) {
    std::unique_ptr<engine::Driver> copies =
        engine::openAlias(engine::AliasConfig{alias.name, alias.driver, directory});
    data::declareTableSchemas(*copies);
    return copies;
}

// Checks each of the files `names` in `directory` as `depth` asks, all at once, each on a thread
// and a store of its own; the checks in the order of `names`. Throws what the first refused file
// threw, once every check has ended.
std::vector<engine::FileCheck> checkFilesAtOnce(const engine::AliasConfig& alias,
                                                const std::string& directory,
                                                const std::vector<std::string>& names,
                                                engine::PageCheck depth) {
    std::vector<std::future<engine::FileCheck>> checks;
    for (const std::string& name : names)
        checks.push_back(std::async(std::launch::async, [&alias, &directory, name, depth] {
            return openCopies(alias, directory)->checkFile(name, depth);
        }));
    std::vector<engine::FileCheck> found;
    for (std::future<engine::FileCheck>& check : checks) found.push_back(check.get());
    return found;
}

void printFiles(const Manifest& manifest, std::ostream& out) {
    for (const ArchivedFile& file : manifest.files) out << rowsLine(file.fileName, file.rows);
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
    if (alias.driver == kPostgresqlDriver)
        return backupPostgresAlias(alias, archivePath, out, problems);
    try {
        const std::vector<std::string> names = tableFileNames();
        const std::unique_ptr<engine::Driver> driver = engine::openAlias(alias);
        data::declareTableSchemas(*driver);
        const fs::path target(archivePath);
        const fs::path directory = archiveDirectory(archivePath);
        // What backups to the same place left when they were killed goes first.
        removeLeftovers(directory.string(), target.filename().string());
        ScratchDirectory scratch(directory, partsPrefix(target.filename().string()));
        // 1. The four files as of one moment; the program's saves wait only for the copying.
        driver->copyFilesAtOneMoment(names, scratch.path());
        // 2. Every page of each copy is checked and its rows counted, so a backup that could not
        // be restored is never written. The restore checks the pages again, as quick_check does;
        // matching each index against its table is left to `quorvane-db check --full`.
        Manifest manifest{programName(), utcNow(), {}};
        std::vector<std::string> paths;
        const std::vector<engine::FileCheck> checks =
            checkFilesAtOnce(alias, scratch.path(), names, engine::PageCheck::Quick);
        for (std::size_t index = 0; index < names.size(); ++index) {
            paths.push_back(scratch / names[index]);
            manifest.files.push_back({names[index], checks[index].rows, 0, ""});
        }
        // 3. Packed with the manifest, each copy read once for its checksum and the archive, under
        // a temporary name and renamed when complete.
        manifest = packArchive(archivePath, manifest, paths);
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
    if (alias.driver == kPostgresqlDriver)
        return restorePostgresAlias(alias, archivePath, out, problems);
    try {
        const std::vector<std::string> names = tableFileNames();
        if (readManifest(archivePath).driver == kPostgresqlDriver)
            throw ArchiveError("A cópia de segurança " + archivePath +
                               " é de um alias PostgreSQL; restaure-a num alias PostgreSQL");
        // The files are extracted beside the alias's, so that putting each in place is a rename;
        // an alias not made yet gets them from the temporary directory. What restores that were
        // killed left there goes first.
        std::error_code noDirectory;
        const bool besideAlias = fs::is_directory(alias.path, noDirectory);
        if (besideAlias) removeLeftovers(alias.path, kRestoreScratchName);
        ScratchDirectory scratch(besideAlias ? fs::path(alias.path) : fs::temp_directory_path(),
                                 partsPrefix(kRestoreScratchName));
        // 1. The archive: its manifest first, then every file with its size and checksum.
        const Manifest manifest = extractArchive(archivePath, scratch.path(), names);
        // 2. Every page of every file, the rows the manifest counts, the fields of the views.
        std::vector<engine::FileReplacement> replacements;
        {
            std::vector<std::string> archived;
            for (const ArchivedFile& file : manifest.files) archived.push_back(file.fileName);
            const std::vector<engine::FileCheck> checks =
                checkFilesAtOnce(alias, scratch.path(), archived, engine::PageCheck::Quick);
            const std::unique_ptr<engine::Driver> copies = openCopies(alias, scratch.path());
            for (std::size_t index = 0; index < manifest.files.size(); ++index) {
                const ArchivedFile& file = manifest.files[index];
                const std::size_t rows = checks[index].rows;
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
