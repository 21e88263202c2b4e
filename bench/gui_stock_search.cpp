// The stock searches over stock files of 1,000 to 100,000 rows under the real timers: an
// acquisition's stock-entry searches from the calculation's click, and a sale's stock-exit
// searches from the price step's click, each to the end of both of its searches. Runs on the
// SQLite driver, and on the PostgreSQL driver too when a server is given (QUORVANE_BENCH_POSTGRES,
// or scripts/postgres_cluster.sh build/bench_gui_stock_search). Prints
// `driver case rows ours_ms one_row_per_tick_ms`, the latter the rows x 15 ms that examining one
// row per timer period would take.

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>
#include <string>

#include "app/form.h"
#include "app/startup.h"
#include "data/schema.h"
#include "engine/alias.h"
#include "engine/order_key.h"
#include "plain_postgres.h"
#include "ui/application.h"
#include "ui/dispatch.h"

namespace {

// The fields of stock row `row` of `rows`: a balance of another product, or of the product searched
// for when it is the last row and `productLast`.
std::string productOfRow(std::size_t row, std::size_t rows, bool productLast) {
    return productLast && row + 1 == rows ? std::string("Alvo")
                                          : "Produto " + std::to_string(row % 997);
}

// Appends `rows` balance rows of other products to tabela2.db in one transaction, then, when
// asked, one row of the product searched for.
void fillStock(const std::string& directory, std::size_t rows, bool productLast) {
    sqlite3* database = nullptr;
    sqlite3_open((directory + "/tabela2.db").c_str(), &database);
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database,
                       "INSERT INTO tabela2 (quorvane_order, \"Data\", \"Produto\", "
                       "\"Quantidade\", \"C.U.\", \"Total\") VALUES (?1, '01/12/2026', ?2, 10, "
                       "5, 50)",
                       -1, &insert, nullptr);
    std::optional<std::string> key;
    for (std::size_t row = 0; row < rows; ++row) {
        key = engine::order_key::between(key, std::nullopt);
        const std::string product = productOfRow(row, rows, productLast);
        sqlite3_bind_text(insert, 1, key->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

// The same rows in the stock table of a schema on the server, in one stream.
void fillStock(const bench::ScratchSchema& schema, std::size_t rows, bool productLast) {
    const engine::TableSchema& stock = data::tableSchemas().back();  // tabela2.db
    bench::PlainServer(schema.conninfo())
        .copyRows(schema.table(stock.fileName), stock.columns, rows, [&](std::size_t row) {
            return std::vector<engine::Value>{
                std::string("01/12/2026"), productOfRow(row, rows, productLast), 10.0, 5.0, 50.0};
        });
}

enum class Flow { Entry, Exit };

// The time the searches take on a fresh alias: SQLite in a temporary directory, or a schema on
// `server` when one is given.
double measure(Flow flow, std::size_t rows, bool productLast, const std::string& server) {
    QTemporaryDir alias;
    const std::string directory = alias.path().toStdString();
    std::optional<bench::ScratchSchema> schema;
    if (!server.empty()) schema.emplace(server, "search");
    auto driver = engine::openAlias(
        schema ? engine::AliasConfig{schema->name(), "postgresql", "", schema->conninfo()}
               : engine::AliasConfig{"contabil", "sqlite", directory});
    for (const engine::TableSchema& table : data::tableSchemas()) driver->create(table);
    auto products = driver->open("tabela.db");
    std::vector<engine::Value> product(products->columns().size());
    for (std::size_t column = 0; column < products->columns().size(); ++column) {
        const std::string& name = products->columns()[column].name;
        if (name == "Produtos") product[column] = std::string("Alvo");
        if (name == "Valor") product[column] = 10.0;
        if (name == "C.U.") product[column] = 5.0;
    }
    products->insert(std::nullopt, product);
    products.reset();
    if (schema)
        fillStock(*schema, rows, productLast);
    else
        fillStock(directory, rows, productLast);

    TForm1 form(*driver);
    // 3 units of the product on the acquisition tab or the sales-price screen.
    if (flow == Flow::Entry) {
        form.Label1Click();
        form.Table8.First();
        form.Table2Quantidade.setAsFloat(3);
    } else {
        form.Label4Click();
        form.Table1.First();
        form.Table3Quantidade.setAsFloat(3);
    }
    ui::Timer& first = flow == Flow::Entry ? form.Timer14 : form.Timer16;
    ui::Timer& second = flow == Flow::Entry ? form.Timer15 : form.Timer17;

    QElapsedTimer elapsed;
    elapsed.start();
    ui::dispatch([&] {
        if (flow == Flow::Entry)
            form.BitBtn13Click();
        else
            form.BitBtn6Click();
    });
    while (first.Enabled() || second.Enabled())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double milliseconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
    const double expected = !productLast ? 3 : flow == Flow::Entry ? 13 : 7;
    if (form.Table4Quantidade.AsFloat() != expected)
        std::fprintf(stderr, "wrong balance %g (expected %g)\n", form.Table4Quantidade.AsFloat(),
                     expected);
    return milliseconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::Application::setTitle(startup::applicationTitle());
    std::vector<std::pair<const char*, std::string>> drivers{{"sqlite", ""}};
    if (!bench::benchServer().empty()) drivers.emplace_back("postgresql", bench::benchServer());
    std::printf("driver case rows ours_ms one_row_per_tick_ms\n");
    try {
        for (const auto& [driver, server] : drivers) {
            for (const bool productLast : {true, false}) {
                for (const std::size_t rows : {1000, 10000, 100000}) {
                    for (const Flow flow : {Flow::Entry, Flow::Exit}) {
                        const double ours = measure(flow, rows, productLast, server);
                        std::printf("%s %s_%s %zu %.1f %.0f\n", driver,
                                    flow == Flow::Entry ? "entry" : "exit",
                                    productLast ? "product_last" : "no_product_row", rows, ours,
                                    static_cast<double>(rows) * 15.0);
                        std::fflush(stdout);
                    }
                }
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gui_stock_search: %s\n", error.what());
        return 1;
    }
    return 0;
}
