#include "backup/postgres_backup.h"

#include <filesystem>
#include <optional>
#include <set>

#include "backup/archive.h"
#include "backup/backup_parts.h"
#include "backup/leftovers.h"
#include "backup/server_tools.h"
#include "data/schema.h"
#include "engine/postgres/client_environment.h"
#include "engine/postgres/schema_backup.h"
#include "engine/table_rules.h"

namespace backup {

const char* const kDumpName = "tabelas.pgdump";

namespace {

namespace fs = std::filesystem;

// Rows handed to the server at a time during a restore.
constexpr std::size_t kRowBytes = 1 << 20;

// What pg_dump and pg_restore need to reach the alias's database, without a password and
// without a shell: libpq's variables, and the options that have none as --dbname.
struct ToolConnection {
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<std::string> arguments;
};

ToolConnection toolConnection(const engine::AliasConfig& alias) {
    const engine::postgres::ClientEnvironment environment =
        engine::postgres::clientEnvironment(alias.conninfo);
    ToolConnection connection{environment.variables, {"--no-password"}};
    if (!environment.conninfo.empty())
        connection.arguments.push_back("--dbname=" + environment.conninfo);
    return connection;
}

// A table the program keeps in an alias's schema: a table file's, which every alias has, or a
// side table's, which an alias made by an earlier version may lack until it is first written.
struct ProgramTable {
    std::string name;  // the table file's name ("tabela4.db") or the side table's
    bool always;
};

std::vector<ProgramTable> programTables() {
    std::vector<ProgramTable> tables;
    for (const engine::TableSchema& schema : data::tableSchemas()) {
        tables.push_back({schema.fileName, true});
        for (const engine::SideTable& side : schema.sideTables)
            tables.push_back({side.name, false});
    }
    return tables;
}

// pg_restore's list of the dump at `path`, which must hold the rows of every table of
// `manifest`.
void checkDump(const std::string& pgRestore, const std::string& path, const std::string& schema,
               const Manifest& manifest) {
    ServerToolRun list(pgRestore, {"--list", path}, {}, ServerToolRun::Read);
    std::string text;
    while (list.read(text)) {
    }
    list.finish("A cópia do esquema não se lê");
    for (const ArchivedTable& table : manifest.tables) {
        const std::string entry =
            " TABLE DATA " + schema + " " + engine::stemOf(table.fileName) + " ";
        if (text.find(entry) == std::string::npos)
            throw ArchiveError("A cópia do esquema não traz os registros de " + table.fileName);
    }
}

// --- The rows of one table as pg_restore writes them ------------------------------------------

// pg_restore writes a table's rows as a script for psql: statements, then "COPY name (columns)
// FROM stdin;", the rows in COPY's text form one per line, and "\." after the last. Only the
// column list and the rows are taken from it; no statement of the script is run.
class DumpedRows {
public:
    explicit DumpedRows(ServerToolRun& run) : run_(run) {}

    // The columns of the COPY line; empty when the script has none.
    std::optional<std::vector<std::string>> columns() {
        for (std::string line; nextLine(line);) {
            if (line.rfind("COPY ", 0) == 0) return columnsOf(line);
        }
        return std::nullopt;
    }

    // The next rows, whole lines; false once the line "\." ended them.
    bool next(std::string& rows) {
        if (ended_) return false;
        std::string line;
        while (rows.size() < kRowBytes) {
            if (!nextLine(line))
                throw ArchiveError("A cópia do esquema termina no meio dos registros");
            if (line == "\\.") {
                ended_ = true;
                break;
            }
            rows += line;
            rows += '\n';
        }
        return true;
    }

private:
    bool nextLine(std::string& line) {
        for (;;) {
            const std::size_t end = buffer_.find('\n', start_);
            if (end != std::string::npos) {
                line.assign(buffer_, start_, end - start_);
                start_ = end + 1;
                return true;
            }
            buffer_.erase(0, start_);
            start_ = 0;
            if (!run_.read(buffer_)) return false;
        }
    }

    // The identifier at `at` as pg_dump writes it: plain, or in double quotes with inner quotes
    // doubled.
    static std::string identifierAt(const std::string& line, std::size_t& at) {
        std::string name;
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size(); ++at) {
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        name += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    return name;
                }
                name += line[at];
            }
            throw ArchiveError("Linha COPY ilegível na cópia do esquema");
        }
        while (at < line.size() && std::string(" .,()\"").find(line[at]) == std::string::npos)
            name += line[at++];
        if (name.empty()) throw ArchiveError("Linha COPY ilegível na cópia do esquema");
        return name;
    }

    static std::vector<std::string> columnsOf(const std::string& line) {
        std::size_t at = 5;
        identifierAt(line, at);
        if (at < line.size() && line[at] == '.') identifierAt(line, ++at);
        if (line.compare(at, 2, " (") != 0)
            throw ArchiveError("Linha COPY ilegível na cópia do esquema");
        at += 2;
        std::vector<std::string> columns;
        for (;;) {
            columns.push_back(identifierAt(line, at));
            if (line.compare(at, 2, ", ") == 0) {
                at += 2;
                continue;
            }
            if (line.compare(at, std::string::npos, ") FROM stdin;") != 0)
                throw ArchiveError("Linha COPY ilegível na cópia do esquema");
            return columns;
        }
    }

    ServerToolRun& run_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
};

void requireKind(const Manifest& manifest, const std::string& archivePath) {
    if (manifest.driver != kPostgresqlDriver)
        throw ArchiveError("A cópia de segurança " + archivePath +
                           " é dos arquivos de tabela de um alias SQLite; restaure-a num alias "
                           "SQLite");
    // Every table file's table, each side table at most once, nothing else.
    std::set<std::string> listed;
    for (const ArchivedTable& table : manifest.tables) listed.insert(table.fileName);
    bool fits = listed.size() == manifest.tables.size();
    std::size_t known = 0;
    for (const ProgramTable& table : programTables()) {
        if (listed.count(table.name))
            ++known;
        else if (table.always)
            fits = false;
    }
    if (!fits || known != listed.size())
        throw ArchiveError("O manifesto da cópia de segurança não lista exatamente as tabelas: " +
                           archivePath);
}

}  // namespace

data::AdminStatus backupPostgresAlias(const engine::AliasConfig& alias,
                                      const std::string& archivePath, std::ostream& out,
                                      std::ostream& problems) {
    try {
        // 1. The server's programs, and the folder of the archive.
        const std::string pgDump = findServerTool("pg_dump", alias);
        const std::string pgRestore = findServerTool("pg_restore", alias);
        const fs::path target(archivePath);
        const fs::path directory = archiveDirectory(archivePath);
        // 2. The moment: the rows of each table counted in the snapshot pg_dump dumps.
        engine::postgres::SchemaSnapshot snapshot(alias.conninfo, alias.name, alias.publicSchema);
        Manifest manifest{programName(), utcNow(), {}, kPostgresqlDriver, {}};
        std::size_t rows = 0;
        for (const ProgramTable& table : programTables()) {
            const std::optional<std::size_t> counted = snapshot.rows(table.name);
            if (!counted && table.always)
                throw engine::EngineError(engine::ErrorKind::Missing,
                                          "Tabela não encontrada: tabela \"" +
                                              engine::stemOf(table.name) + "\" do " +
                                              snapshot.location());
            if (!counted) continue;
            manifest.tables.push_back({table.name, *counted});
            rows += *counted;
        }
        // 3. The dump, read back by pg_restore before it is packed.
        // What backups to the same place left when they were killed goes first.
        removeLeftovers(directory.string(), target.filename().string());
        ScratchDirectory scratch(directory, partsPrefix(target.filename().string()));
        const std::string dump = scratch / kDumpName;
        const ToolConnection connection = toolConnection(alias);
        std::vector<std::string> arguments{
            "--format=custom",  // Quoted, no character of the name is a wildcard or folds to lower
                                // case.
            "--schema=" + engine::quoteIdentifier(snapshot.schema()), "--strict-names",
            "--snapshot=" + snapshot.name(), "--lock-wait-timeout=10s", "--file=" + dump};
        arguments.insert(arguments.end(), connection.arguments.begin(), connection.arguments.end());
        ServerToolRun dumping(pgDump, arguments, connection.variables, ServerToolRun::Discarded);
        dumping.finish("Não foi possível copiar o " + snapshot.location());
        checkDump(pgRestore, dump, snapshot.schema(), manifest);
        // 4. Packed with the manifest under a temporary name and renamed when complete.
        manifest.files.push_back(describeFile(dump, kDumpName, rows));
        writeArchive(archivePath, manifest, {dump});
        out << "Cópia de segurança do alias \"" << alias.name << "\" (" << snapshot.location()
            << ") gravada em " << archivePath << ", " << manifest.created << ":\n";
        for (const ArchivedTable& table : manifest.tables)
            out << rowsLine(table.fileName, table.rows);
        return data::AdminOk;
    } catch (const std::exception& error) {
        problems << error.what() << "\nNenhuma cópia de segurança foi gravada.\n";
        return data::AdminProblem;
    }
}

data::AdminStatus restorePostgresAlias(const engine::AliasConfig& alias,
                                       const std::string& archivePath, std::ostream& out,
                                       std::ostream& problems) {
    try {
        // 1. The archive: a PostgreSQL alias's, its dump with its size and checksum.
        const std::string pgRestore = findServerTool("pg_restore", alias);
        const Manifest listed = readManifest(archivePath);
        requireKind(listed, archivePath);
        ScratchDirectory scratch(fs::temp_directory_path(), "quorvane-restore-");
        const Manifest manifest = extractArchive(archivePath, scratch.path(), {kDumpName});
        requireKind(manifest, archivePath);
        const std::string dump = scratch / kDumpName;
        // 2. Fresh tables beside the alias's, while no program has it open, loaded with the rows
        //    of each table that pg_restore reads from the dump; counted as the manifest counts.
        engine::postgres::SchemaRestore restore(alias.conninfo, alias.name);
        restore.prepare(data::tableSchemas());
        for (const ArchivedTable& table : manifest.tables) {
            ServerToolRun reading(
                pgRestore,
                {"--data-only", "--table=" + engine::stemOf(table.fileName), "--file=-", dump}, {},
                ServerToolRun::Read);
            DumpedRows dumped(reading);
            const std::optional<std::vector<std::string>> columns = dumped.columns();
            if (!columns)
                throw ArchiveError("A cópia do esquema não traz os registros de " + table.fileName +
                                   ": " + archivePath);
            const std::size_t rows =
                restore.load(table.fileName, *columns,
                             [&dumped](std::string& rows) { return dumped.next(rows); });
            reading.finish("A cópia do esquema não se lê");
            if (rows != table.rows)
                throw ArchiveError(table.fileName + " tem " + std::to_string(rows) +
                                   " registros na cópia e " + std::to_string(table.rows) +
                                   " no manifesto: " + archivePath);
        }
        // 3. In the place of the alias's tables, at once.
        restore.swap();
        out << "Restaurada no alias \"" << alias.name << "\" (" << restore.location()
            << ") a cópia de segurança " << archivePath << ", de " << manifest.created << " ("
            << manifest.program << "):\n";
        for (const ArchivedTable& table : manifest.tables)
            out << rowsLine(table.fileName, table.rows);
        return data::AdminOk;
    } catch (const std::exception& error) {
        problems << error.what() << "\nNada foi restaurado.\n";
        return data::AdminProblem;
    }
}

}  // namespace backup
