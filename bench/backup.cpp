// Backs up and restores an alias of 1,000 and 100,000 rows a file, and measures how long a save
// waits for backups taken meanwhile: a thread saves one unit of work over the four files again and
// again through a driver of its own, as another program would, first alone and then while backups
// are taken one after another. Prints per size the backup's and the restore's time and the
// archive's size, then the saves of each phase with their median and longest time.
//
//     bench_backup [PARENT_DIRECTORY]   (default: the system's temporary directory)

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "backup/backup.h"
#include "engine/sqlite/sqlite_driver.h"
#include "plain_sqlite.h"

namespace {

namespace fs = std::filesystem;

engine::AliasConfig aliasAt(const fs::path& directory) {
    return {"contabil", "sqlite", directory.string()};
}

void run(const std::function<data::AdminStatus(std::ostream&, std::ostream&)>& work) {
    std::ostringstream out;
    std::ostringstream problems;
    if (work(out, problems) != data::AdminOk) throw std::runtime_error(problems.str());
}

// Saves units of work until `stop`; the time of each in milliseconds.
std::vector<double> saveUntil(const fs::path& alias, const std::atomic<bool>& stop) {
    auto driver = engine::sqlite::openDriver(alias.string());
    std::vector<std::unique_ptr<engine::TableFile>> files;
    for (const engine::TableSchema& schema : data::tableSchemas())
        files.push_back(driver->open(schema.fileName));
    std::vector<double> times;
    while (!stop) {
        times.push_back(bench::millisecondsOf([&] {
            driver->beginWork();
            for (auto& file : files)
                file->insert(std::nullopt, std::vector<engine::Value>(file->columns().size()));
            driver->commitWork();
        }));
    }
    return times;
}

void printSaves(const char* phase, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  saves %-16s %6zu saves  median %7.2f ms  longest %7.2f ms\n", phase,
                times.size(), times[times.size() / 2], times.back());
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    for (std::size_t rows : {std::size_t{1000}, std::size_t{100000}}) {
        bench::ScratchDirectory scratch(parent);
        const fs::path alias = scratch.path() / "contabil";
        const fs::path restored = scratch.path() / "restaurado";
        const std::string archive = (scratch.path() / "copia.tar").string();
        bench::makeFilledAlias(alias, rows);

        const double backupMs = bench::medianOf(3, [&] {
            return bench::millisecondsOf([&] {
                run([&](auto& out, auto& problems) {
                    return backup::backupAlias(aliasAt(alias), archive, out, problems);
                });
            });
        });
        const double restoreMs = bench::medianOf(3, [&] {
            return bench::millisecondsOf([&] {
                run([&](auto& out, auto& problems) {
                    return backup::restoreAlias(aliasAt(restored), archive, out, problems);
                });
            });
        });
        std::printf("%7zu rows a file: backup %8.1f ms  restore %8.1f ms  archive %6.1f MiB\n",
                    rows, backupMs, restoreMs,
                    static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0));

        for (const bool withBackups : {false, true}) {
            std::atomic<bool> stop{false};
            std::vector<double> times;
            std::thread saver([&] { times = saveUntil(alias, stop); });
            int backups = 0;
            const auto end = bench::Clock::now() + std::chrono::seconds(3);
            while (bench::Clock::now() < end) {
                if (withBackups) {
                    run([&](auto& out, auto& problems) {
                        return backup::backupAlias(aliasAt(alias), archive, out, problems);
                    });
                    ++backups;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            stop = true;
            saver.join();
            const std::string phase =
                withBackups ? "with " + std::to_string(backups) + " backups" : "alone";
            printSaves(phase.c_str(), times);
        }
    }
}
