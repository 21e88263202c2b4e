// Backs up and restores a PostgreSQL alias of 1,000 and 100,000 rows a table on the bench server
// (QUORVANE_BENCH_POSTGRES, or the test server of scripts/postgres_cluster.sh), beside the
// server's own programs doing the same work by hand in the same run: pg_dump of the schema, and
// pg_restore of the dump's rows. Prints per size the backup's and the restore's time, the
// archive's size, and the raw figures.
//
//     scripts/postgres_cluster.sh build/bench_backup_postgres

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "backup/backup.h"
#include "plain_postgres.h"
#include "plain_sqlite.h"

// Times the program's own backup and restore against PostgreSQL's tools on the same rows. For each
// size, main creates the tables through the driver, fills them over a plain connection, then takes
// the median of three runs of each operation. The steps depend on their order: restoring reads the
// archive that the backup wrote, and pg_restore reads the file that pg_dump wrote. Any failure
// becomes an exception that ends the whole run with status 1.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The report written to out is dropped; the text in problems becomes the exception's message when
// the status is not AdminOk.
void run(const std::function<data::AdminStatus(std::ostream&, std::ostream&)>& work) {
    std::ostringstream out;
    std::ostringstream problems;
    if (work(out, problems) != data::AdminOk) throw std::runtime_error(problems.str());
}

// Runs one of the server's programs, found on the PATH, as an administrator would.
void runTool(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings in arguments, which therefore must stay unchanged until the
    // spawn; the closing null marks the end of the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    // The tests run left to right: status is filled only by waitpid, and WEXITSTATUS has meaning
    // only after WIFEXITED. A child ended by a signal counts as a failure too.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
}

}  // namespace

int main() {
    const std::string server = bench::benchServer();
    if (server.empty()) {
        std::fprintf(stderr, "bench_backup_postgres: no server (QUORVANE_BENCH_POSTGRES)\n");
        return 1;
    }
    try {
        for (std::size_t rows : {std::size_t{1000}, std::size_t{100000}}) {
            const bench::ScratchSchema alias(server, "backup");
            const bench::ScratchSchema restored(server, "restored");
            const engine::AliasConfig aliasConfig{alias.name(), "postgresql", "", server};
            const engine::AliasConfig restoredConfig{restored.name(), "postgresql", "", server};
            {
                // The tables must exist before copyRows fills them; the block lets go of the
                // driver before the copying starts.
                auto driver = engine::postgres::openDriver(server, alias.name());
                for (const engine::TableSchema& schema : data::tableSchemas())
                    driver->create(schema);
            }
            bench::PlainServer plain(server);
            for (const engine::TableSchema& schema : data::tableSchemas())
                plain.copyRows(alias.table(schema.fileName), schema.columns, rows,
                               [&](std::size_t row) { return bench::filledRow(schema, row); });
            const bench::ScratchDirectory scratch(fs::temp_directory_path());
            const std::string archive = (scratch.path() / "copia.tar").string();
            const std::string dump = (scratch.path() / "raw.pgdump").string();

            const double backupMs = bench::medianOf(3, [&] {
                return bench::millisecondsOf([&] {
                    run([&](auto& out, auto& problems) {
                        return backup::backupAlias(aliasConfig, archive, out, problems);
                    });
                });
            });
            // The second and third runs restore over what the run before left in the same alias.
            const double restoreMs = bench::medianOf(3, [&] {
                return bench::millisecondsOf([&] {
                    run([&](auto& out, auto& problems) {
                        return backup::restoreAlias(restoredConfig, archive, out, problems);
                    });
                });
            });
            const double dumpMs = bench::medianOf(3, [&] {
                return bench::millisecondsOf([&] {
                    // -w makes a missing password fail instead of waiting at a prompt, and the
                    // inner double quotes make pg_dump take the schema name literally, not as a
                    // pattern folded to lower case.
                    runTool({"pg_dump", "-w", "-Fc", "--schema=\"" + alias.name() + "\"", "-f",
                             dump, "-d", server});
                });
            });
            const double readMs = bench::medianOf(3, [&] {
                return bench::millisecondsOf([&] {
                    // With no database named, pg_restore writes the rows as SQL text to /dev/null,
                    // so this time covers reading and unpacking the dump but no loading into a
                    // server.
                    runTool({"pg_restore", "--data-only", "-f", "/dev/null", dump});
                });
            });
            std::printf(
                "%7zu rows a table: backup %8.1f ms  restore %8.1f ms  archive %6.1f MiB  |  "
                "raw pg_dump -Fc %8.1f ms  pg_restore --data-only %8.1f ms\n",
                rows, backupMs, restoreMs,
                static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0), dumpMs, readMs);
            // Shows the 1,000-row figures before the long 100,000-row round, even when the output
            // is a pipe.
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_backup_postgres: %s\n", error.what());
        return 1;
    }
    return 0;
}
