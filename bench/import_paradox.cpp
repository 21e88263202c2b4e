// The import of the old program's four Paradox tables of 1,000 to 1,000,000 records each into a
// new SQLite alias, beside the raw way to move the same records: pxlib reading every field of
// every record and writing them out as tab-separated lines, then `sqlite3 FILE ".import"` of
// each table's lines into a plain table of its own. pxlib's PX_get_record finds each record's
// block anew, which grows with the table, so the raw way is also timed reading the records block
// by block as the import does. Each is run three times for the median. Prints "case rows ours_ms
// raw_ms ratio" per size against both raw figures, each with its parts, then the targets at the
// largest size.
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
#include <functional>
#include <optional>
#include <sstream>

#include "engine/sqlite/sqlite_driver.h"
#include "import/paradox_files.h"
#include "import/paradox_import.h"
#include "import/paradox_table.h"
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

// One table's records as a raw reading gives them: the kind of each field, and for the record
// last read each field's text or number (empty: the field is empty).
struct RecordReader {
    std::vector<bool> textFields;  // per field: text, else a number
    std::size_t records = 0;
    std::function<void(std::size_t)> read;
    std::function<std::optional<std::string>(std::size_t)> text;
    std::function<std::optional<double>(std::size_t)> number;
};

// Every field of every record written out as tab-separated lines after a line of the field
// names, as `sqlite3 .import` takes them.
void writeLines(const RecordReader& reader, const std::string& linesPath) {
    std::FILE* lines = std::fopen(linesPath.c_str(), "w");
    for (std::size_t field = 0; field < reader.textFields.size(); ++field)
        std::fprintf(lines, "%sf%zu", field ? "\t" : "", field);
    std::fputc('\n', lines);
    for (std::size_t index = 0; index < reader.records; ++index) {
        reader.read(index);
        for (std::size_t field = 0; field < reader.textFields.size(); ++field) {
            if (field) std::fputc('\t', lines);
            if (reader.textFields[field]) {
                if (const std::optional<std::string> text = reader.text(field))
                    std::fputs(text->c_str(), lines);
            } else if (const std::optional<double> number = reader.number(field)) {
                std::fprintf(lines, "%.17g", *number);
            }
        }
        std::fputc('\n', lines);
    }
    std::fclose(lines);
}

// pxlib reading each record of `paradoxPath` by its number (PX_get_record), as tab-separated
// lines.
void readAsLines(const std::string& paradoxPath, const std::string& linesPath) {
    std::FILE* stream = std::fopen(paradoxPath.c_str(), "rb");
    pxdoc_t* document = PX_new();
    if (!stream || PX_open_fp(document, stream) < 0)
        throw std::runtime_error("pxlib cannot open " + paradoxPath);
    const pxfield_t* fields = PX_get_fields(document);
    RecordReader reader;
    std::vector<std::size_t> offsets;
    std::size_t offset = 0;
    for (int field = 0; field < PX_get_num_fields(document); ++field) {
        reader.textFields.push_back(fields[field].px_ftype == pxfAlpha);
        offsets.push_back(offset);
        offset += static_cast<std::size_t>(fields[field].px_flen);
    }
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(document)));
    reader.records = static_cast<std::size_t>(PX_get_num_records(document));
    reader.read = [&](std::size_t index) {
        if (!PX_get_record(document, static_cast<int>(index), record.data()))
            throw std::runtime_error("pxlib cannot read a record of " + paradoxPath);
    };
    reader.text = [&](std::size_t field) -> std::optional<std::string> {
        char* text = nullptr;
        std::optional<std::string> found;
        if (PX_get_data_alpha(document, record.data() + offsets[field], fields[field].px_flen,
                              &text) > 0 &&
            text)
            found = text;
        if (text) document->free(document, text);
        return found;
    };
    reader.number = [&](std::size_t field) -> std::optional<double> {
        double number = 0;
        if (PX_get_data_double(document, record.data() + offsets[field], fields[field].px_flen,
                               &number) > 0)
            return number;
        return std::nullopt;
    };
    writeLines(reader, linesPath);
    PX_close(document);
    PX_delete(document);
    std::fclose(stream);
}

// The records of `paradoxPath` read as the import reads them, block by block along the chain
// (paradox::Table), as tab-separated lines.
void readBlocksAsLines(const std::string& paradoxPath, const std::string& linesPath) {
    paradox::Table table(paradoxPath, paradoxPath);
    RecordReader reader;
    for (const paradox::Field& field : table.fields())
        reader.textFields.push_back(field.type == paradox::FieldType::Alpha);
    reader.records = table.recordCount();
    reader.read = [&](std::size_t index) { table.read(index); };
    reader.text = [&](std::size_t field) { return table.text(field); };
    reader.number = [&](std::size_t field) { return table.number(field); };
    writeLines(reader, linesPath);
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
            // The raw way's runs, each with its parts: pxlib reading each record by its number,
            // the same records read block by block as the import reads them, sqlite3 .import.
            struct RawRun {
                double pxlibReading = 0;
                double blockReading = 0;
                double importing = 0;
            };
            std::vector<RawRun> rawRuns;
            for (int run = 0; run < kRuns; ++run) {
                const fs::path plain = scratch.path() / "plain";
                fs::remove_all(plain);
                fs::create_directories(plain);
                RawRun timed;
                for (const engine::TableSchema& schema : data::tableSchemas()) {
                    const std::string table = (old / schema.fileName).string();
                    const std::string lines = (plain / (schema.fileName + ".tsv")).string();
                    timed.blockReading +=
                        bench::millisecondsOf([&] { readBlocksAsLines(table, lines); });
                    timed.pxlibReading += bench::millisecondsOf([&] { readAsLines(table, lines); });
                    timed.importing += bench::millisecondsOf([&] {
                        importLines((plain / schema.fileName).string(), lines,
                                    bench::stemOf(schema.fileName));
                    });
                }
                rawRuns.push_back(timed);
            }
            std::sort(rawRuns.begin(), rawRuns.end(),
                      [](const RawRun& first, const RawRun& second) {
                          return first.pxlibReading + first.importing <
                                 second.pxlibReading + second.importing;
                      });
            const RawRun median = rawRuns[rawRuns.size() / 2];
            const double raw = median.pxlibReading + median.importing;
            std::vector<double> blockRaws;
            for (const RawRun& run : rawRuns) blockRaws.push_back(run.blockReading + run.importing);
            std::sort(blockRaws.begin(), blockRaws.end());
            const double blockRaw = blockRaws[blockRaws.size() / 2];
            bench::printFigure({"import_paradox", rows, ours, raw});
            bench::printFigure({"raw_part_pxlib_read", rows, median.pxlibReading, raw});
            bench::printFigure({"raw_part_sqlite3_import", rows, median.importing, raw});
            bench::printFigure({"import_paradox_vs_block_reading", rows, ours, blockRaw});
            bench::printFigure({"raw_part_block_read", rows, median.blockReading, blockRaw});
            if (rows == arguments.rowCounts.back()) {
                std::printf("target import_paradox %zu %.2f x raw (at most 1.5) %s\n", rows,
                            ours / raw, ours <= 1.5 * raw ? "met" : "missed");
                std::printf(
                    "target import_paradox_vs_block_reading %zu %.2f x raw (at most 1.5) %s\n",
                    rows, ours / blockRaw, ours <= 1.5 * blockRaw ? "met" : "missed");
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_import_paradox: %s\n", error.what());
        status = 1;
    }
    return status;
}
