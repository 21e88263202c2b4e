// Places rows in the stock file through the SQLite driver by every pattern of inserts, in saves of
// 1,000 rows each, and prints per pattern the longest and the mean order key, the file's bytes per
// row and the time taken, beside plain sqlite3 storing the same rows in saves of as many rows
// into a table of the same columns and lookup with plain integer keys, which can only append.
//
//     bench_order_keys [ROWS] [PARENT_DIRECTORY]
//         ROWS: the rows each pattern places, 1,000 to 1,000,000 (default 100,000)
//         PARENT_DIRECTORY: where the files are made (default: the system's temporary directory)
//
// Prints "pattern rows longest_key mean_key bytes_per_row ms plain_bytes_per_row plain_ms".

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/driver.h"
#include "engine/sqlite/sqlite_driver.h"
#include "plain_sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr std::size_t kRowsPerSave = 1000;
// The middle patterns begin in a file of this many rows, at the middle one.
constexpr std::size_t kFirstRows = 100;

const engine::TableSchema& stockSchema() {
    return schemaOf("tabela2.db");
}

// A stored row as a view keeps it: its id and its key as read then.
struct Held {
    std::int64_t id;
    std::string key;
};

struct Pattern {
    const char* name;
    // The row the next row goes before (absent: after the last row), given the file, every row
    // stored, the one stored last and the one stored before it.
    std::optional<Held> (*before)(engine::TableFile& file, const std::vector<Held>& rows,
                                  const Held& last, const Held& previous, std::mt19937& random);
};

const Pattern kPatterns[] = {
    {"after_the_last", [](engine::TableFile&, const std::vector<Held>&, const Held&, const Held&,
                          std::mt19937&) { return std::optional<Held>(); }},
    {"before_the_first",
     [](engine::TableFile& file, const std::vector<Held>&, const Held&, const Held&,
        std::mt19937&) {
         const engine::Row first = file.readForward(std::nullopt, 1).at(0);
         return std::optional(Held{first.id, first.orderKey});
     }},
    {"before_the_row_just_stored",
     [](engine::TableFile&, const std::vector<Held>&, const Held& last, const Held&,
        std::mt19937&) { return std::optional(last); }},
    {"after_the_row_just_stored",
     [](engine::TableFile& file, const std::vector<Held>&, const Held& last, const Held&,
        std::mt19937&) {
         const std::vector<engine::Row> next =
             file.readForward(file.currentKey(last.id, last.key), 1);
         return next.empty() ? std::optional<Held>()
                             : std::optional(Held{next[0].id, next[0].orderKey});
     }},
    // Each row between the two stored last: before, after, before...
    {"zig_zag",
     [](engine::TableFile& file, const std::vector<Held>&, const Held& last, const Held& previous,
        std::mt19937&) {
         return std::optional(file.currentKey(last.id, last.key) <
                                      file.currentKey(previous.id, previous.key)
                                  ? previous
                                  : last);
     }},
    {"random",
     [](engine::TableFile&, const std::vector<Held>& rows, const Held&, const Held&,
        std::mt19937& random) {
         return std::optional(
             rows[std::uniform_int_distribution<std::size_t>(0, rows.size() - 1)(random)]);
     }},
};

struct Outcome {
    std::size_t longestKey = 0;
    double meanKey = 0;
    double bytesPerRow = 0;
    double milliseconds = 0;
};

// The bytes the pages in use of the file at `path` take, per row, and its keys' lengths.
Outcome measureFile(const std::string& path, const std::string& table, const char* keyColumn,
                    std::size_t rows) {
    PlainConnection plain(path);
    Outcome outcome;
    sqlite3_stmt* keys = plain.prepare(std::string("SELECT max(length(") + keyColumn +
                                       ")), avg(length(" + keyColumn + ")) FROM " + table);
    check(sqlite3_step(keys), plain.handle(), "keys");
    outcome.longestKey = static_cast<std::size_t>(sqlite3_column_int64(keys, 0));
    outcome.meanKey = sqlite3_column_double(keys, 1);
    sqlite3_stmt* pages = plain.prepare(
        "SELECT (SELECT page_count FROM pragma_page_count) - (SELECT freelist_count FROM "
        "pragma_freelist_count), (SELECT page_size FROM pragma_page_size)");
    check(sqlite3_step(pages), plain.handle(), "pages");
    outcome.bytesPerRow = static_cast<double>(sqlite3_column_int64(pages, 0)) *
                          static_cast<double>(sqlite3_column_int64(pages, 1)) /
                          static_cast<double>(rows);
    return outcome;
}

// Places `rows` rows by `pattern` in a new stock file in `directory` through the driver.
Outcome placeRows(const fs::path& directory, const Pattern& pattern, std::size_t rows) {
    auto driver = engine::sqlite::openDriver(directory.string());
    driver->create(stockSchema());
    auto file = driver->open("tabela2.db");
    std::vector<Held> stored;
    const auto store = [&](const std::optional<Held>& before, std::size_t row) {
        const engine::Row placed =
            before ? file->insertBefore(before->id, before->key, filledRow(stockSchema(), row))
                   : file->insert(std::nullopt, filledRow(stockSchema(), row));
        stored.push_back({placed.id, placed.orderKey});
    };
    driver->beginWork();
    for (std::size_t row = 0; row < kFirstRows; ++row) store(std::nullopt, row);
    driver->commitWork();
    Held previous = stored[kFirstRows / 2];
    Held last = previous;
    std::mt19937 random(5);
    Outcome outcome;
    outcome.milliseconds = millisecondsOf([&] {
        for (std::size_t row = kFirstRows; row < kFirstRows + rows;) {
            driver->beginWork();
            for (std::size_t saved = 0; saved < kRowsPerSave && row < kFirstRows + rows;
                 ++saved, ++row) {
                store(row == kFirstRows ? std::optional(last)
                                        : pattern.before(*file, stored, last, previous, random),
                      row);
                previous = last;
                last = stored.back();
            }
            driver->commitWork();
        }
    });
    file.reset();
    driver.reset();
    const Outcome measured = measureFile((directory / "tabela2.db").string(), "tabela2",
                                         kOrderColumn, kFirstRows + rows);
    outcome.longestKey = measured.longestKey;
    outcome.meanKey = measured.meanKey;
    outcome.bytesPerRow = measured.bytesPerRow;
    return outcome;
}

// Plain sqlite3 storing as many rows, appended with integer keys, in a table of the same columns
// with the same lookup.
Outcome appendPlainRows(const fs::path& directory, std::size_t rows) {
    const std::string path = (directory / "plain.db").string();
    sqlite3* made = nullptr;
    check(sqlite3_open(path.c_str(), &made), made, "create");
    sqlite3_close(made);
    PlainConnection plain(path);
    std::string columns = "id INTEGER PRIMARY KEY, place INTEGER NOT NULL UNIQUE";
    std::string names = "place";
    std::string parameters = "?1";
    for (std::size_t i = 0; i < stockSchema().columns.size(); ++i) {
        columns += ", " + quoted(stockSchema().columns[i].name);
        names += ", " + quoted(stockSchema().columns[i].name);
        parameters += ", ?" + std::to_string(i + 2);
    }
    plain.execute(("CREATE TABLE plain (" + columns + ")").c_str());
    plain.execute("CREATE INDEX plain_produto ON plain (\"Produto\", place)");
    sqlite3_stmt* insert =
        plain.prepare("INSERT INTO plain (" + names + ") VALUES (" + parameters + ")");
    Outcome outcome;
    const std::size_t total = kFirstRows + rows;
    outcome.milliseconds = millisecondsOf([&] {
        for (std::size_t row = 0; row < total;) {
            plain.execute("BEGIN IMMEDIATE");
            for (std::size_t saved = 0; saved < kRowsPerSave && row < total; ++saved, ++row) {
                sqlite3_bind_int64(insert, 1, static_cast<std::int64_t>(row));
                bindValues(insert, 2, filledRow(stockSchema(), row));
                check(sqlite3_step(insert), plain.handle(), "insert");
                sqlite3_reset(insert);
            }
            plain.execute("COMMIT");
        }
    });
    const Outcome measured = measureFile(path, "plain", "place", total);
    outcome.longestKey = measured.longestKey;
    outcome.meanKey = measured.meanKey;
    outcome.bytesPerRow = measured.bytesPerRow;
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::size_t rows = argc > 1 ? std::stoul(argv[1]) : 100000;
        if (rows < 1000 || rows > 1000000)
            throw std::runtime_error("ROWS runs from 1000 to 1000000");
        const ScratchDirectory root(argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path());
        std::printf(
            "pattern rows longest_key mean_key bytes_per_row ms plain_bytes_per_row plain_ms\n");
        for (const Pattern& pattern : kPatterns) {
            const fs::path directory = root.path() / pattern.name;
            fs::create_directories(directory);
            const Outcome ours = placeRows(directory, pattern, rows);
            const Outcome plain = appendPlainRows(directory, rows);
            std::printf("%s %zu %zu %.2f %.1f %.0f %.1f %.0f\n", pattern.name, rows,
                        ours.longestKey, ours.meanKey, ours.bytesPerRow, ours.milliseconds,
                        plain.bytesPerRow, plain.milliseconds);
            std::fflush(stdout);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_order_keys: %s\n", error.what());
        return 1;
    }
}
