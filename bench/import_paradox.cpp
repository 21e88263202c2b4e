// The import of the old program's four Paradox tables of 1,000 to 1,000,000 records each into a
// new SQLite alias, beside the raw way to move the same records: pxlib reading every field of
// every record and writing them out as tab-separated lines, then `sqlite3 FILE ".import"` of
// each table's lines into a plain table of its own. Each is run three times for the median.
// Prints "case rows ours_ms raw_ms ratio" per size, the raw figure's two parts beside the whole
// raw figure, then the target at the largest size.
//
//     bench_import_paradox [ROWS...] [PARENT_DIRECTORY]   (default: 1000 100000 1000000 records,
//                                                          in the system's temporary directory)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/sqlite/sqlite_driver.h"
#include "import/paradox_files.h"
#include "import/paradox_import.h"
#include "plain_sqlite.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using paradox_test::OldTable;
using paradox_test::OldValue;

constexpr int kRuns = 3;
constexpr int kCodePage = 1252;

// The old program's four tables with `records` records each: suppliers with their products, and
// acquisitions, sales and stock rows of those products, numbers that the record's place gives.
void writeOldTables(const fs::path& directory, std::size_t records) {
    fs::create_directories(directory);
    for (OldTable& table : paradox_test::oldProgramTables(kCodePage)) {
        table.records.reserve(records);
        for (std::size_t record = 0; record < records; ++record) {
            std::vector<OldValue>& values = table.addRecord();
            const double place = static_cast<double>(record % 1000);
            for (std::size_t field = 0; field < table.fields.size(); ++field) {
                const paradox_test::OldField& old = table.fields[field];
                if (old.type != pxfAlpha) {
                    values[field] = place * 1.25 + 0.5;
                } else if (old.name == "Data") {
                    values[field] = std::string("21/12/2026");
                } else {
                    std::string text = (old.name == "Nome" ? "Fornecedor " : "Produto ") +
                                       std::to_string(record % 997);
                    text.resize(std::min(text.size(), static_cast<std::size_t>(old.length)));
                    values[field] = std::move(text);
                }
            }
        }
        paradox_test::writeTable(directory, table, kCodePage);
    }
}

// pxlib reading every field of every record of `paradoxPath`, written out as tab-separated lines
// after a line of the field names, as `sqlite3 .import` takes them.
void readAsLines(const std::string& paradoxPath, const std::string& linesPath) {
    std::FILE* stream = std::fopen(paradoxPath.c_str(), "rb");
    pxdoc_t* document = PX_new();
    if (!stream || PX_open_fp(document, stream) < 0)
        throw std::runtime_error("pxlib cannot open " + paradoxPath);
    const int fieldCount = PX_get_num_fields(document);
    const pxfield_t* fields = PX_get_fields(document);
    std::FILE* lines = std::fopen(linesPath.c_str(), "w");
    for (int field = 0; field < fieldCount; ++field)
        std::fprintf(lines, "%sf%d", field ? "\t" : "", field);
    std::fputc('\n', lines);
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(document)));
    const int records = PX_get_num_records(document);
    for (int index = 0; index < records; ++index) {
        if (!PX_get_record(document, index, record.data()))
            throw std::runtime_error("pxlib cannot read a record of " + paradoxPath);
        char* at = record.data();
        for (int field = 0; field < fieldCount; ++field) {
            if (field) std::fputc('\t', lines);
            if (fields[field].px_ftype == pxfAlpha) {
                char* text = nullptr;
                if (PX_get_data_alpha(document, at, fields[field].px_flen, &text) > 0 && text)
                    std::fputs(text, lines);
                if (text) document->free(document, text);
            } else {
                double number = 0;
                if (PX_get_data_double(document, at, fields[field].px_flen, &number) > 0)
                    std::fprintf(lines, "%.17g", number);
            }
            at += fields[field].px_flen;
        }
        std::fputc('\n', lines);
    }
    std::fclose(lines);
    PX_close(document);
    PX_delete(document);
    std::fclose(stream);
}

// Runs `sqlite3 DATABASE ".mode tabs" ".import LINES TABLE"` and waits for it.
void importLines(const std::string& database, const std::string& linesPath,
                 const std::string& table) {
    const std::string import = ".import " + linesPath + " " + table;
    const char* arguments[] = {"sqlite3", database.c_str(), ".mode tabs", import.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "sqlite3", nullptr, nullptr, const_cast<char**>(arguments), environ) !=
        0)
        throw std::runtime_error("cannot start sqlite3");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("sqlite3 .import of " + linesPath + " failed");
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    try {
        PX_boot();
        const bench::Arguments arguments =
            bench::readArguments(argc, argv, {1000, 100000, 1000000});
        const bench::ScratchDirectory scratch(arguments.parent);
        bench::printFigureHeading();
        for (const std::size_t rows : arguments.rowCounts) {
            const fs::path old = scratch.path() / ("antigo" + std::to_string(rows));
            writeOldTables(old, rows);
            int attempt = 0;
            const double ours = bench::medianOf(kRuns, [&] {
                const fs::path alias = scratch.path() / ("contabil" + std::to_string(++attempt));
                auto driver = engine::sqlite::openDriver(alias.string());
                std::ostringstream out;
                std::ostringstream problems;
                const double time = bench::millisecondsOf([&] {
                    if (paradox::importTables(*driver, old.string(), {}, out, problems) !=
                        data::AdminOk)
                        throw std::runtime_error("import-paradox: " + problems.str());
                });
                driver.reset();
                fs::remove_all(alias);
                return time;
            });
            // The raw way's runs, each with its two parts; the median run is the figure.
            std::vector<std::pair<double, double>> rawRuns;  // pxlib reading, sqlite3 .import
            for (int run = 0; run < kRuns; ++run) {
                const fs::path plain = scratch.path() / "plain";
                fs::remove_all(plain);
                fs::create_directories(plain);
                double read = 0;
                double imported = 0;
                for (const engine::TableSchema& schema : data::tableSchemas()) {
                    const std::string lines = (plain / (schema.fileName + ".tsv")).string();
                    read += bench::millisecondsOf(
                        [&] { readAsLines((old / schema.fileName).string(), lines); });
                    imported += bench::millisecondsOf([&] {
                        importLines((plain / schema.fileName).string(), lines,
                                    bench::stemOf(schema.fileName));
                    });
                }
                rawRuns.emplace_back(read, imported);
            }
            std::sort(rawRuns.begin(), rawRuns.end(), [](const auto& first, const auto& second) {
                return first.first + first.second < second.first + second.second;
            });
            const auto [reading, importing] = rawRuns[rawRuns.size() / 2];
            const double raw = reading + importing;
            bench::printFigure({"import_paradox", rows, ours, raw});
            bench::printFigure({"raw_part_pxlib_read", rows, reading, raw});
            bench::printFigure({"raw_part_sqlite3_import", rows, importing, raw});
            if (rows == arguments.rowCounts.back())
                std::printf("target import_paradox %zu %.2f x raw (at most 1.5) %s\n", rows,
                            ours / raw, ours <= 1.5 * raw ? "met" : "missed");
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_import_paradox: %s\n", error.what());
        status = 1;
    }
    return status;
}
