// What judging the table files costs when the program opens an alias of 100,000 and 1,000,000
// rows a file: the objects of each file's schema compared with what the program makes, and every
// page read (quick_check) on a thread beside the start. Prints per size the time to open the four
// files as the program does, which the page check does not hold up, and the time until the first
// write may begin, when every check has ended; beside them plain sqlite3's open of the four files
// and its quick_check of them one after another, which is what a check made before the start
// would add to it. The files are in the page cache: a cold disk adds its reading to both.
//
//     bench_file_checks [PARENT_DIRECTORY]   (default: the system's temporary directory)

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "data/schema.h"
#include "engine/sqlite/sqlite_driver.h"
#include "plain_sqlite.h"

namespace {

namespace fs = std::filesystem;

// Plain sqlite3 opening each file and reading its schema, with its quick_check when `checked`.
double plainOpening(const fs::path& alias, bool checked) {
    return bench::millisecondsOf([&] {
        for (const engine::TableSchema& schema : data::tableSchemas()) {
            bench::PlainConnection connection((alias / schema.fileName).string());
            connection.execute("SELECT count(*) FROM sqlite_schema");
            if (checked) connection.execute("PRAGMA quick_check");
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    for (std::size_t rows : {std::size_t{100000}, std::size_t{1000000}}) {
        bench::ScratchDirectory scratch(parent);
        const fs::path alias = scratch.path() / "contabil";
        bench::makeFilledAlias(alias, rows);
        std::uintmax_t bytes = 0;
        for (const engine::TableSchema& schema : data::tableSchemas())
            bytes += fs::file_size(alias / schema.fileName);
        plainOpening(alias, true);  // the files into the page cache

        // The program's opening, and the moment a unit of work may begin: once every page
        // check has ended.
        std::vector<double> opened;
        std::vector<double> writable;
        for (int run = 0; run < 3; ++run) {
            auto driver = engine::sqlite::openDriver(alias.string());
            data::declareTableSchemas(*driver);
            std::vector<std::unique_ptr<engine::TableFile>> files;
            const auto start = bench::Clock::now();
            for (const engine::TableSchema& schema : data::tableSchemas())
                files.push_back(driver->open(schema.fileName));
            opened.push_back(
                std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
            driver->beginWork();
            driver->rollbackWork();
            writable.push_back(
                std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
        }
        std::sort(opened.begin(), opened.end());
        std::sort(writable.begin(), writable.end());
        const double openedAt = opened[1];
        const double writableAt = writable[1];
        const double plainOpen = bench::medianOf(3, [&] { return plainOpening(alias, false); });
        const double plainChecked = bench::medianOf(3, [&] { return plainOpening(alias, true); });
        std::printf(
            "%8zu rows a file (%6.1f MiB in all): open %7.1f ms (plain sqlite3 open %6.1f ms); "
            "first write may begin after %7.1f ms (plain sqlite3 open and quick_check one file "
            "after another %7.1f ms)\n",
            rows, static_cast<double>(bytes) / (1024.0 * 1024.0), openedAt, plainOpen, writableAt,
            plainChecked);
    }
}
