// Measures the fifteen views over table files of 1,000, 10,000 and 100,000 rows: opening them,
// First, Next, Refresh, Post and a save of three rows as one unit of work, each beside plain
// sqlite3 statements doing the same reads and writes on the same rows. Runs on the SQLite driver,
// and on the PostgreSQL driver too when a server is given, so that the server's cost shows beside
// plain sqlite3 as SQLite's does. Prints "driver/case rows ours_ms raw_ms ratio" per case,
// then the peak memory and the targets per driver. Then 30,000 registrations stored each before
// the one stored before it, in the middle of a product file, beside plain sqlite3 appending as
// many rows; prints the longest order key and the file's bytes per row after 3,000 and after
// 30,000.
//
//     bench_views [ROWS...] [PARENT_DIRECTORY]   (default: 1000 10000 100000 rows, in the system's
//                                                 temporary directory)
//     QUORVANE_BENCH_POSTGRES=CONNINFO bench_views ...
//     scripts/postgres_cluster.sh build/bench_views ...   (a throwaway local server)
//
// The files are made on disk under PARENT_DIRECTORY, so Post pays for real fsyncs there; the
// server's durability is its own configuration (the throwaway one does not sync).

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/form_views.h"
#include "data/schema.h"
#include "data/unit_of_work.h"
#include "engine/driver.h"
#include "engine/order_key.h"
#include "engine/postgres/postgres_driver.h"
#include "engine/sqlite/sqlite_driver.h"
#include "plain_postgres.h"
#include "plain_sqlite.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int kFirstRepeats = 100;
constexpr int kNextSteps = 1000;
constexpr int kRefreshRepeats = 100;
constexpr int kWriteSamples = 201;
constexpr int kRuns = 7;
constexpr std::size_t kRegistrations = 30000;
constexpr std::size_t kRegistrationsPerSave = 1000;

using DriverOpener = std::function<std::unique_ptr<engine::Driver>()>;

// The figures of the views on the driver that `openDriver` opens, over the same rows as the
// files in `directory`, which the baselines read.
std::vector<Figure> measure(const fs::path& directory, std::size_t rows,
                            const DriverOpener& openDriver) {
    std::vector<Figure> figures;
    const engine::TableSchema& stock = schemaOf("tabela2.db");  // Table4, Table13..Table15
    const std::string stockPath = (directory / stock.fileName).string();
    const std::string stockSelect = selectRows(stock);

    // Opening: fifteen views on their first rows, against fifteen connections reading one row.
    const double openOurs = medianOf(kRuns, [&] {
        auto driver = openDriver();
        auto views = std::make_unique<data::FormViews>();
        return millisecondsOf([&] { views->openViews(*driver); });
    });
    const double openBaseline = medianOf(kRuns, [&] {
        std::vector<std::unique_ptr<PlainConnection>> connections;
        return millisecondsOf([&] {
            std::vector<engine::Value> values;
            for (const data::ViewDeclaration& view : data::viewDeclarations()) {
                const engine::TableSchema& schema = schemaOf(view.fileName);
                connections.push_back(
                    std::make_unique<PlainConnection>((directory / schema.fileName).string()));
                sqlite3_stmt* first = connections.back()->prepare(
                    selectRows(schema) + " ORDER BY " + kOrderColumn + " LIMIT 1");
                while (sqlite3_step(first) == SQLITE_ROW) takeRow(first, values);
            }
        });
    });
    figures.push_back({"open_views", rows, openOurs, openBaseline});

    auto driver = openDriver();
    data::FormViews views;
    views.openViews(*driver);
    PlainConnection plain(stockPath);
    std::vector<engine::Value> values;

    // First, repeated: the stock searches begin with it on every run.
    sqlite3_stmt* firstRow = plain.prepare(stockSelect + " ORDER BY " + kOrderColumn + " LIMIT 1");
    figures.push_back({"first_x" + std::to_string(kFirstRepeats), rows,
                       medianOf(kRuns,
                                [&] {
                                    return millisecondsOf([&] {
                                        for (int i = 0; i < kFirstRepeats; ++i)
                                            views.Table14.First();
                                    });
                                }),
                       medianOf(kRuns, [&] {
                           return millisecondsOf([&] {
                               for (int i = 0; i < kFirstRepeats; ++i) {
                                   while (sqlite3_step(firstRow) == SQLITE_ROW)
                                       takeRow(firstRow, values);
                                   sqlite3_reset(firstRow);
                               }
                           });
                       })});

    // The engine alone reading a grid's window of 32 rows, against the same statement: what the
    // storage layer itself costs beside plain sqlite3.
    constexpr int kWindowRows = 32;
    auto stockFile = driver->open(stock.fileName);
    sqlite3_stmt* window = plain.prepare(stockSelect + " ORDER BY " + kOrderColumn + " LIMIT " +
                                         std::to_string(kWindowRows));
    figures.push_back(
        {"engine_read32_x" + std::to_string(kFirstRepeats), rows,
         medianOf(kRuns,
                  [&] {
                      return millisecondsOf([&] {
                          for (int i = 0; i < kFirstRepeats; ++i)
                              if (stockFile->readForward(std::nullopt, kWindowRows).empty())
                                  throw std::runtime_error("empty stock file");
                      });
                  }),
         medianOf(kRuns, [&] {
             return millisecondsOf([&] {
                 for (int i = 0; i < kFirstRepeats; ++i) {
                     std::vector<std::vector<engine::Value>> held;
                     while (sqlite3_step(window) == SQLITE_ROW) {
                         takeRow(window, values);
                         held.push_back(values);
                     }
                     sqlite3_reset(window);
                 }
             });
         })});

    // Next, a thousand times from the first row, against one cursor stepping as many rows.
    const double nextOurs = medianOf(kRuns, [&] {
        views.Table14.First();
        return millisecondsOf([&] {
            for (int i = 0; i < kNextSteps; ++i) views.Table14.Next();
        });
    });
    sqlite3_stmt* stepping = plain.prepare(stockSelect + " ORDER BY " + kOrderColumn + " LIMIT " +
                                           std::to_string(kNextSteps + 1));
    figures.push_back({"next_x" + std::to_string(kNextSteps), rows, nextOurs, medianOf(kRuns, [&] {
                           return millisecondsOf([&] {
                               while (sqlite3_step(stepping) == SQLITE_ROW)
                                   takeRow(stepping, values);
                               sqlite3_reset(stepping);
                           });
                       })});

    // The same Next steps against plain sqlite3 reading each row afresh by its key, as a view
    // without a grid must so that it shows what the file holds.
    sqlite3_stmt* following = plain.prepare(stockSelect + " WHERE " + kOrderColumn +
                                            " > ?1 ORDER BY " + kOrderColumn + " LIMIT 1");
    sqlite3_stmt* firstOfAll =
        plain.prepare(stockSelect + " ORDER BY " + kOrderColumn + " LIMIT 1");
    figures.push_back(
        {"next_keyset_x" + std::to_string(kNextSteps), rows, nextOurs, medianOf(kRuns, [&] {
             return millisecondsOf([&] {
                 std::string key;
                 if (sqlite3_step(firstOfAll) == SQLITE_ROW) {
                     takeRow(firstOfAll, values);
                     key = std::get<std::string>(values[1]);
                 }
                 sqlite3_reset(firstOfAll);
                 for (int i = 0; i < kNextSteps; ++i) {
                     sqlite3_bind_text(following, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                     if (sqlite3_step(following) == SQLITE_ROW) {
                         takeRow(following, values);
                         key = std::get<std::string>(values[1]);
                     }
                     sqlite3_reset(following);
                 }
             });
         })});

    // Refresh on a row in the middle: the view reads its rows again from the current one.
    views.Table14.First();
    for (int i = 0; i < 500; ++i) views.Table14.Next();
    const std::string middleKey = [&] {
        sqlite3_stmt* key = plain.prepare(std::string("SELECT ") + kOrderColumn + " FROM " +
                                          quoted(stemOf(stock.fileName)) + " ORDER BY " +
                                          kOrderColumn + " LIMIT 1 OFFSET 500");
        sqlite3_step(key);
        std::string text = reinterpret_cast<const char*>(sqlite3_column_text(key, 0));
        sqlite3_reset(key);
        return text;
    }();
    sqlite3_stmt* reread = plain.prepare(stockSelect + " WHERE " + kOrderColumn +
                                         " >= ?1 ORDER BY " + kOrderColumn + " LIMIT 1");
    figures.push_back({"refresh_x" + std::to_string(kRefreshRepeats), rows,
                       medianOf(kRuns,
                                [&] {
                                    return millisecondsOf([&] {
                                        for (int i = 0; i < kRefreshRepeats; ++i)
                                            views.Table14.Refresh();
                                    });
                                }),
                       medianOf(kRuns, [&] {
                           return millisecondsOf([&] {
                               for (int i = 0; i < kRefreshRepeats; ++i) {
                                   sqlite3_bind_text(reread, 1, middleKey.c_str(), -1,
                                                     SQLITE_TRANSIENT);
                                   while (sqlite3_step(reread) == SQLITE_ROW)
                                       takeRow(reread, values);
                                   sqlite3_reset(reread);
                               }
                           });
                       })});

    // Post of a new stock row before the first, as the acquisition and sale saves do.
    views.Table4.First();
    sqlite3_stmt* begin = plain.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* insert = plain.prepare("INSERT INTO " + quoted(stemOf(stock.fileName)) + " (" +
                                         kOrderColumn + ", \"Produto\") VALUES (?1, ?2)");
    sqlite3_stmt* commit = plain.prepare("COMMIT");
    sqlite3_stmt* firstKey =
        plain.prepare(std::string("SELECT ") + kOrderColumn + " FROM " +
                      quoted(stemOf(stock.fileName)) + " ORDER BY " + kOrderColumn + " LIMIT 1");
    // Each write waits for its fsyncs: one of ours and one of plain sqlite3 in turns, many times,
    // and the median of each, so that a slow spell of the disk weighs on both alike.
    const auto [postOurs, postBaseline] = mediansInTurns(
        kWriteSamples,
        [&] {
            return millisecondsOf([&] {
                {
                    views.Table4.Insert();
                    views.Table4Produto.setAsString("Produto novo");
                    views.Table4.Post();
                }
            });
        },
        [&] {
            return millisecondsOf([&] {
                {
                    check(sqlite3_step(begin), plain.handle(), "begin");
                    sqlite3_reset(begin);
                    check(sqlite3_step(firstKey), plain.handle(), "first key");
                    const std::string key = engine::order_key::between(
                        std::nullopt, std::string(reinterpret_cast<const char*>(
                                          sqlite3_column_text(firstKey, 0))));
                    sqlite3_reset(firstKey);
                    sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(insert, 2, "Produto novo", -1, SQLITE_STATIC);
                    check(sqlite3_step(insert), plain.handle(), "insert");
                    sqlite3_reset(insert);
                    check(sqlite3_step(commit), plain.handle(), "commit");
                    sqlite3_reset(commit);
                }
            });
        });
    figures.push_back({"post", rows, postOurs, postBaseline});
    // An acquisition's save: the product row, a stock row and an acquisition posted as one unit
    // of work, against one plain connection with the three files attached doing the same writes
    // in one transaction.
    views.Table8.First();
    PlainConnection threeFiles((directory / "tabela.db").string());
    threeFiles.execute(("ATTACH DATABASE '" + stockPath + "' AS stock").c_str());
    threeFiles.execute(
        ("ATTACH DATABASE '" + (directory / "tabela4.db").string() + "' AS acquisitions").c_str());
    threeFiles.execute(
        "PRAGMA stock.journal_mode=DELETE; PRAGMA stock.synchronous=FULL; "
        "PRAGMA acquisitions.journal_mode=DELETE; PRAGMA acquisitions.synchronous=FULL");
    sqlite3_stmt* saveBegin = threeFiles.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* saveProduct = threeFiles.prepare(
        std::string("UPDATE main.tabela SET \"C.U.\" = ?1 WHERE ") + kIdColumn + " = 1");
    sqlite3_stmt* saveStockKey =
        threeFiles.prepare(std::string("SELECT ") + kOrderColumn + " FROM stock.tabela2 ORDER BY " +
                           kOrderColumn + " LIMIT 1");
    sqlite3_stmt* saveStock = threeFiles.prepare(std::string("INSERT INTO stock.tabela2 (") +
                                                 kOrderColumn + ", \"Produto\") VALUES (?1, ?2)");
    sqlite3_stmt* saveAcquisitionKey =
        threeFiles.prepare(std::string("SELECT ") + kOrderColumn +
                           " FROM acquisitions.tabela4 ORDER BY " + kOrderColumn + " LIMIT 1");
    sqlite3_stmt* saveAcquisition =
        threeFiles.prepare(std::string("INSERT INTO acquisitions.tabela4 (") + kOrderColumn +
                           ", \"Produto\") VALUES (?1, ?2)");
    sqlite3_stmt* saveCommit = threeFiles.prepare("COMMIT");
    const auto insertBeforeFirst = [&](sqlite3_stmt* firstKeyOf, sqlite3_stmt* insertRow) {
        check(sqlite3_step(firstKeyOf), threeFiles.handle(), "first key");
        const std::string key = engine::order_key::between(
            std::nullopt,
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(firstKeyOf, 0))));
        sqlite3_reset(firstKeyOf);
        sqlite3_bind_text(insertRow, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insertRow, 2, "Produto novo", -1, SQLITE_STATIC);
        check(sqlite3_step(insertRow), threeFiles.handle(), "insert");
        sqlite3_reset(insertRow);
    };
    double unitCost = 1;
    const auto [saveOurs, saveBaseline] = mediansInTurns(
        kWriteSamples,
        [&] {
            return millisecondsOf([&] {
                {
                    data::UnitOfWork work({&views.Table8, &views.Table4, &views.Table2});
                    views.Table8.Edit();
                    views.Table8CU.setAsFloat(unitCost += 1);
                    views.Table8.Post();
                    views.Table4.Insert();
                    views.Table4Produto.setAsString("Produto novo");
                    views.Table4.Post();
                    views.Table2.Insert();
                    views.Table2Produto.setAsString("Produto novo");
                    views.Table2.Post();
                    work.commit();
                }
            });
        },
        [&] {
            return millisecondsOf([&] {
                {
                    check(sqlite3_step(saveBegin), threeFiles.handle(), "begin");
                    sqlite3_reset(saveBegin);
                    sqlite3_bind_double(saveProduct, 1, unitCost += 1);
                    check(sqlite3_step(saveProduct), threeFiles.handle(), "product");
                    sqlite3_reset(saveProduct);
                    insertBeforeFirst(saveStockKey, saveStock);
                    insertBeforeFirst(saveAcquisitionKey, saveAcquisition);
                    check(sqlite3_step(saveCommit), threeFiles.handle(), "commit");
                    sqlite3_reset(saveCommit);
                }
            });
        });
    figures.push_back({"save", rows, saveOurs, saveBaseline});
    views.closeViews();
    return figures;
}

struct Registrations {
    std::vector<Figure> figures;
    std::size_t longestKey = 0;
    std::vector<std::pair<std::size_t, double>> bytesPerRow;  // registrations, file bytes per row
};

// The registration screen after the clerk moved off the first product: each new product row is
// begun before the current row, which is the one stored last. Stored a thousand at a time, as
// one unit of work each, so that the run is not all fsyncs.
Registrations measureRegistrations(const fs::path& directory) {
    Registrations result;
    {
        auto driver = engine::sqlite::openDriver(directory.string());
        for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
    }
    const std::string path = (directory / "tabela.db").string();
    fillFile(path, schemaOf("tabela.db"), 1000);
    auto driver = engine::sqlite::openDriver(directory.string());
    data::FormViews views;
    views.openViews(*driver);
    views.Table1.moveToFilePlace(500);
    double ours = 0;
    for (std::size_t stored = 0; stored < kRegistrations;) {
        ours += millisecondsOf([&] {
            data::UnitOfWork work({&views.Table1});
            for (std::size_t row = 0; row < kRegistrationsPerSave; ++row, ++stored) {
                views.Table1.Insert();
                views.Table1Nome.setAsString("Fornecedor " + std::to_string(stored));
                views.Table1Produtos.setAsString("Produto novo " + std::to_string(stored));
                views.Table1Valor.setAsFloat(2.5);
                views.Table1.Post();
            }
            work.commit();
        });
        if (stored == kRegistrations / 10 || stored == kRegistrations)
            result.bytesPerRow.emplace_back(
                stored, static_cast<double>(fs::file_size(path)) / (stored + 1000));
    }
    views.closeViews();
    PlainConnection plain(path);
    sqlite3_stmt* longest =
        plain.prepare(std::string("SELECT max(length(") + kOrderColumn + ")) FROM tabela");
    if (sqlite3_step(longest) == SQLITE_ROW)
        result.longestKey = static_cast<std::size_t>(sqlite3_column_int64(longest, 0));
    sqlite3_reset(longest);

    // Plain sqlite3 appending as many rows in as many transactions, keys made as appends make them.
    sqlite3_stmt* lastKey =
        plain.prepare(std::string("SELECT ") + kOrderColumn + " FROM tabela ORDER BY " +
                      kOrderColumn + " DESC LIMIT 1");
    sqlite3_stmt* insert =
        plain.prepare(std::string("INSERT INTO tabela (") + kOrderColumn +
                      ", \"Nome\", \"Produtos\", \"Valor\") VALUES (?1, ?2, ?3, 2.5)");
    double baseline = 0;
    for (std::size_t stored = 0; stored < kRegistrations;) {
        baseline += millisecondsOf([&] {
            plain.execute("BEGIN IMMEDIATE");
            for (std::size_t row = 0; row < kRegistrationsPerSave; ++row, ++stored) {
                check(sqlite3_step(lastKey), plain.handle(), "last key");
                const std::string key = engine::order_key::between(
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(lastKey, 0))),
                    std::nullopt);
                sqlite3_reset(lastKey);
                const std::string supplier = "Fornecedor " + std::to_string(stored);
                const std::string product = "Produto novo " + std::to_string(stored);
                sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, supplier.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 3, product.c_str(), -1, SQLITE_TRANSIENT);
                check(sqlite3_step(insert), plain.handle(), "insert");
                sqlite3_reset(insert);
            }
            plain.execute("COMMIT");
        });
    }
    result.figures.push_back(
        {"registrations_one_place_x" + std::to_string(kRegistrations), 1000, ours, baseline});
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    try {
        const Arguments arguments = readArguments(argc, argv, {1000, 10000, 100000});
        const ScratchDirectory root(arguments.parent);
        const std::string server = benchServer();
        std::optional<ScratchSchema> schema;
        if (!server.empty()) schema.emplace(server, "views");
        std::vector<std::pair<std::string, Figure>> figures;
        printFigureHeading();
        for (const std::size_t rows : arguments.rowCounts) {
            const fs::path directory = root.path() / ("rows" + std::to_string(rows));
            makeFilledAlias(directory, rows);
            std::vector<std::pair<std::string, DriverOpener>> drivers{
                {"sqlite", [&] { return engine::sqlite::openDriver(directory.string()); }}};
            if (schema) {
                makeFilledSchema(*schema, rows);
                drivers.emplace_back("postgresql", [&] {
                    return engine::postgres::openDriver(schema->conninfo(), schema->name());
                });
            }
            for (const auto& [driver, openDriver] : drivers) {
                for (const Figure& figure : measure(directory, rows, openDriver)) {
                    printFigure(figure, driver);
                    figures.emplace_back(driver, figure);
                }
            }
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        std::printf("peak_memory_mib %.1f\n", peakMiB);
        std::printf("target peak memory %.1f MiB (below 64) %s\n", peakMiB,
                    peakMiB < 64 ? "met" : "missed");

        // The targets, so that a run says plainly whether it met them.
        for (const char* driver : {"sqlite", "postgresql"}) {
            const auto find = [&](const std::string& name, std::size_t rows) -> const Figure* {
                for (const auto& [of, figure] : figures)
                    if (of == driver && figure.name == name && figure.rows == rows) return &figure;
                return nullptr;
            };
            if (!find("open_views", 1000) || !find("open_views", 100000)) continue;
            const double openGrowth =
                find("open_views", 100000)->ours / find("open_views", 1000)->ours;
            // A view reads each row it moves to afresh, so its Next is set beside plain sqlite3
            // doing the same reads; next_x1000 shows what one cursor over a private copy would
            // cost.
            const double nextRatio = find("next_keyset_x1000", 100000)->ratio();
            const double firstRatio = find("first_x100", 100000)->ratio();
            const double postRatio = find("post", 100000)->ratio();
            std::printf("target %s open_views 100000/1000 %.2f (at most 2) %s\n", driver,
                        openGrowth, openGrowth <= 2 ? "met" : "missed");
            std::printf("target %s next ratio %.2f (at most 3) %s\n", driver, nextRatio,
                        nextRatio <= 3 ? "met" : "missed");
            std::printf("target %s first ratio %.2f (at most 2) %s\n", driver, firstRatio,
                        firstRatio <= 2 ? "met" : "missed");
            std::printf("target %s post ratio %.2f (at most 1.3) %s\n", driver, postRatio,
                        postRatio <= 1.3 ? "met" : "missed");
        }

        const Registrations registrations = measureRegistrations(root.path() / "registrations");
        for (const Figure& figure : registrations.figures) printFigure(figure, "sqlite");
        for (const auto& [stored, bytes] : registrations.bytesPerRow)
            std::printf("file_bytes_per_row after %zu registrations %.0f\n", stored, bytes);
        const double growth =
            registrations.bytesPerRow.back().second / registrations.bytesPerRow.front().second;
        std::printf("target longest order key %zu characters (at most 12) %s\n",
                    registrations.longestKey, registrations.longestKey <= 12 ? "met" : "missed");
        std::printf("target file size linear: bytes per row 30000/3000 %.2f (at most 1.5) %s\n",
                    growth, growth <= 1.5 ? "met" : "missed");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_views: %s\n", error.what());
        status = 1;
    }
    return status;
}
