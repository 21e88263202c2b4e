// Backs up and restores an alias of 1,000 to 1,000,000 rows a file, beside the raw way to copy
// and check the same four files: SQLite's online backup of each (what `sqlite3 FILE ".backup
// COPY"` does) and a quick_check of each copy. Then the stages of each, timed apart with the same
// steps the backup and the restore take. Then how long a save waits for backups taken meanwhile:
// a thread saves one unit of work over the four files again and again through a driver of its
// own, as another program would, first alone and then while backups are taken one after another.
// Prints per size "case rows ours_ms raw_ms ratio" for the backup, the restore and each stage
// (a stage beside the whole raw copy), the archive's size, then the saves of each phase with
// their median and longest time.
//
//     bench_backup [ROWS...] [PARENT_DIRECTORY]   (default: 1000 100000 1000000 rows, in the
//                                                  system's temporary directory)

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "backup/archive.h"
#include "backup/backup.h"
#include "engine/alias.h"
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

// The raw copy: SQLite's online backup of each of the four files into `directory`, then a
// quick_check of each copy.
void copyRaw(const fs::path& alias, const fs::path& directory) {
    fs::create_directories(directory);
    for (const engine::TableSchema& schema : data::tableSchemas()) {
        const std::string copyPath = (directory / schema.fileName).string();
        fs::remove(copyPath);
        {
            bench::PlainConnection source((alias / schema.fileName).string());
            sqlite3* copy = nullptr;
            bench::check(sqlite3_open_v2(copyPath.c_str(), &copy,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                         copy, "open copy");
            sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source.handle(), "main");
            if (!backup) throw std::runtime_error(sqlite3_errmsg(copy));
            sqlite3_backup_step(backup, -1);
            bench::check(sqlite3_backup_finish(backup), copy, "backup");
            sqlite3_close_v2(copy);
        }
        bench::PlainConnection checked(copyPath);
        sqlite3_stmt* check = checked.prepare("PRAGMA quick_check");
        if (sqlite3_step(check) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) != "ok")
            throw std::runtime_error("quick_check of " + copyPath);
    }
}

// The stages of a backup and a restore of `alias`, each timed apart: the same steps, in the same
// order, that backupAlias and restoreAlias take, and beside them ("_instead", "_alone") what the
// full integrity_check and a checksum pass of their own would cost.
std::vector<bench::Figure> measureStages(const fs::path& alias, const fs::path& scratch,
                                         std::size_t rows, double raw) {
    std::vector<std::string> names;
    for (const engine::TableSchema& schema : data::tableSchemas()) names.push_back(schema.fileName);
    const fs::path copies = scratch / "stages-copies";
    const fs::path extracted = scratch / "stages-extracted";
    const fs::path target = scratch / "stages-target";
    const std::string archive = (scratch / "stages.tar").string();
    std::vector<bench::Figure> figures;
    const auto stage = [&](const std::string& name, const std::function<void()>& work) {
        figures.push_back({name, rows, bench::millisecondsOf(work), raw});
    };
    const auto paths = [&](const fs::path& directory) {
        std::vector<std::string> found;
        for (const std::string& name : names) found.push_back((directory / name).string());
        return found;
    };
    fs::create_directories(copies);
    fs::create_directories(extracted);
    const engine::AliasConfig source = aliasAt(alias);
    stage("backup_stage_copy",
          [&] { engine::openAlias(source)->copyFilesAtOneMoment(names, copies.string()); });
    backup::Manifest manifest{"quorvane bench", "2026-01-01T00:00:00Z", {}};
    // The four files checked at once, each on a thread and a driver of its own, as the backup and
    // the restore check them.
    const auto checkAtOnce = [&](const fs::path& directory, engine::PageCheck depth) {
        std::vector<std::future<engine::FileCheck>> checks;
        for (const std::string& name : names)
            checks.push_back(std::async(std::launch::async, [&, name] {
                return engine::openAlias(aliasAt(directory))->checkFile(name, depth);
            }));
        std::vector<std::size_t> rows;
        for (auto& check : checks) rows.push_back(check.get().rows);
        return rows;
    };
    stage("backup_stage_check", [&] {
        const std::vector<std::size_t> rows = checkAtOnce(copies, engine::PageCheck::Quick);
        for (std::size_t index = 0; index < names.size(); ++index)
            manifest.files.push_back({names[index], rows[index], 0, ""});
    });
    stage("backup_stage_check_one_by_one_instead", [&] {
        auto driver = engine::openAlias(aliasAt(copies));
        for (const std::string& name : names) driver->checkFile(name, engine::PageCheck::Quick);
    });
    stage("backup_stage_check_full_instead", [&] { checkAtOnce(copies, engine::PageCheck::Full); });
    stage("backup_stage_checksum_alone", [&] {
        for (std::size_t index = 0; index < names.size(); ++index)
            backup::describeFile(paths(copies)[index], names[index], 0);
    });
    stage("backup_stage_pack",
          [&] { manifest = backup::packArchive(archive, manifest, paths(copies)); });
    stage("restore_stage_extract",
          [&] { backup::extractArchive(archive, extracted.string(), names); });
    stage("restore_stage_check", [&] { checkAtOnce(extracted, engine::PageCheck::Quick); });
    bench::makeFilledAlias(target, 1);
    stage("restore_stage_replace", [&] {
        std::vector<engine::FileReplacement> replacements;
        for (std::size_t index = 0; index < names.size(); ++index)
            replacements.push_back(
                {names[index], paths(extracted)[index], manifest.files[index].rows});
        engine::openAlias(aliasAt(target))->replaceFiles(replacements);
    });
    return figures;
}

void printSaves(const char* phase, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  saves %-16s %6zu saves  median %7.2f ms  longest %7.2f ms\n", phase,
                times.size(), times[times.size() / 2], times.back());
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Arguments arguments = bench::readArguments(argc, argv, {1000, 100000, 1000000});
    bench::printFigureHeading();
    for (const std::size_t rows : arguments.rowCounts) {
        bench::ScratchDirectory scratch(arguments.parent);
        const fs::path alias = scratch.path() / "contabil";
        const fs::path restored = scratch.path() / "restaurado";
        const std::string archive = (scratch.path() / "copia.tar").string();
        bench::makeFilledAlias(alias, rows);

        // Ours and the raw copy in turns, so that a disk slow for a while slows both alike.
        const auto [backupMs, rawMs] = bench::mediansInTurns(
            3,
            [&] {
                return bench::millisecondsOf([&] {
                    run([&](auto& out, auto& problems) {
                        return backup::backupAlias(aliasAt(alias), archive, out, problems);
                    });
                });
            },
            [&] { return bench::millisecondsOf([&] { copyRaw(alias, scratch.path() / "raw"); }); });
        const double restoreMs = bench::medianOf(3, [&] {
            return bench::millisecondsOf([&] {
                run([&](auto& out, auto& problems) {
                    return backup::restoreAlias(aliasAt(restored), archive, out, problems);
                });
            });
        });
        bench::printFigure({"backup", rows, backupMs, rawMs});
        bench::printFigure({"restore", rows, restoreMs, rawMs});
        for (const bench::Figure& figure : measureStages(alias, scratch.path(), rows, rawMs))
            bench::printFigure(figure);
        std::printf("archive_mib %zu %.1f\n", rows,
                    static_cast<double>(fs::file_size(archive)) / (1024.0 * 1024.0));
        if (rows == arguments.rowCounts.back()) {
            std::printf("target backup %zu %.2f x raw (at most 1.5) %s\n", rows, backupMs / rawMs,
                        backupMs <= 1.5 * rawMs ? "met" : "missed");
            std::printf("target restore %zu %.2f x raw (at most 1.5) %s\n", rows, restoreMs / rawMs,
                        restoreMs <= 1.5 * rawMs ? "met" : "missed");
        }
        std::fflush(stdout);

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
