// The product search, the stock searches and the acquisition save through the real window over
// table files of 1,000 to 1,000,000 rows: each search keystroke, the search box emptied,
// "Produtos" chosen, the stock searches inside their handlers, First on a view of one row, and
// the save from its click to the next acquisition ready, each until the window has painted; and
// the product file's filtered read alone, as each keystroke's search asks it of the store. Beside
// each, the same step done the plain way: on SQLite, plain sqlite3 on the same files (the search
// scans the names in order; the others read and write the same rows, the save in one durable
// transaction); on PostgreSQL, the searches and the reads of one row as one prepared statement
// through plain libpq on the same server, the stock searches and the save beside plain sqlite3.
// Runs on the SQLite driver, and on the PostgreSQL driver too over the same rows when a server is
// given. Prints "driver/case rows ours_ms raw_ms ratio", on PostgreSQL with the statements and
// round trips the case sent, then each target, met or missed.
//
//     bench_gui_search [ROWS...] [PARENT_DIRECTORY]   (default: 1000 100000 1000000 rows, in the
//                                                      system's temporary directory)
//     QUORVANE_BENCH_POSTGRES=CONNINFO bench_gui_search ...
//     scripts/postgres_cluster.sh build/bench_gui_search ...   (a throwaway local server)
//     QUORVANE_BENCH_TRACE_SQL=1 ...   (each statement sent to the server, on standard error,
//                                      with each prepared run's time and values)
//
// The product file holds "Produto 000000", "Produto 000001", ... and last "Proxima caixa"; the
// stock file holds balance rows of other names and last one of "Proxima caixa".

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <tuple>

#include "app/form.h"
#include "app/startup.h"
#include "engine/alias.h"
#include "libpq_counter.h"
#include "plain_postgres.h"
#include "plain_sqlite.h"
#include "ui/application.h"
#include "ui/dispatch.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int kRuns = 11;
// A server plans each of a connection's first five runs of a prepared statement with its values,
// and only then keeps one plan: runs before the timed ones, so that the figures are those of
// every later keystroke, ours and the plain one alike.
constexpr int kWarmRuns = 6;
constexpr int kFirstRepeats = 1000;
const char* const kLastProduct = "Proxima caixa";

// Lets the window handle what is pending, painting what changed included.
void settle() {
    QApplication::processEvents();
}

// A key typed into `target`, as the window receives it, handled and painted.
void press(QWidget* target, Qt::Key key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
    settle();
}

void require(bool condition, const std::string& what) {
    if (!condition) throw std::runtime_error(what);
}

// Fills the product and the stock file with `rows` rows each through plain sqlite3, and the
// acquisitions and sales with as many of their own.
void fillAlias(const fs::path& directory, std::size_t rows) {
    auto driver = engine::sqlite::openDriver(directory.string());
    for (const engine::TableSchema& schema : data::tableSchemas()) driver->create(schema);
    driver.reset();
    const auto fill = [&](const char* fileName, const std::string& sql,
                          const std::function<void(sqlite3_stmt*, std::size_t)>& bind) {
        fillInOneTransaction(
            (directory / fileName).string(), schemaOf(fileName), [&](PlainConnection& connection) {
                sqlite3_stmt* insert = connection.prepare(sql);
                std::optional<std::string> key;
                for (std::size_t row = 0; row < rows; ++row) {
                    key = engine::order_key::between(key, std::nullopt);
                    sqlite3_bind_text(insert, 1, key->c_str(), -1, SQLITE_TRANSIENT);
                    bind(insert, row);
                    check(sqlite3_step(insert), connection.handle(), "fill");
                    sqlite3_reset(insert);
                }
            });
    };
    const auto fillProducts = [&] {
        fill("tabela.db",
             std::string("INSERT INTO tabela (") + kOrderColumn +
                 ", \"Nome\", \"Produtos\", \"Codigo\", \"Valor\") VALUES (?1, ?2, ?3, 'C1', 10)",
             [&](sqlite3_stmt* insert, std::size_t row) {
                 char name[32];
                 std::snprintf(name, sizeof name, "Fornecedor %zu", row % 300);
                 sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
                 std::snprintf(name, sizeof name, "Produto %06zu", row);
                 sqlite3_bind_text(insert, 3, row + 1 == rows ? kLastProduct : name, -1,
                                   SQLITE_TRANSIENT);
             });
    };
    const auto fillStock = [&] {
        fill("tabela2.db",
             std::string("INSERT INTO tabela2 (") + kOrderColumn +
                 ", \"Data\", \"Produto\", \"Quantidade\", \"C.U.\", \"Total\") VALUES (?1, "
                 "'01/12/2026', ?2, 10, 5, 50)",
             [&](sqlite3_stmt* insert, std::size_t row) {
                 char name[32];
                 std::snprintf(name, sizeof name, "Estoque %zu", row % 997);
                 sqlite3_bind_text(insert, 2, row + 1 == rows ? kLastProduct : name, -1,
                                   SQLITE_TRANSIENT);
             });
    };
    inParallel({
        [&] { fillFile((directory / "tabela4.db").string(), schemaOf("tabela4.db"), rows); },
        [&] { fillFile((directory / "tabela3.db").string(), schemaOf("tabela3.db"), rows); },
        fillProducts,
        fillStock,
    });
}

// The same rows in the alias's tables in `schema` on the server.
void fillSchema(const ScratchSchema& schema, std::size_t rows) {
    PlainServer server(schema.conninfo());
    server.execute("DROP SCHEMA IF EXISTS \"" + schema.name() + "\" CASCADE");
    auto driver = engine::postgres::openDriver(schema.conninfo(), schema.name());
    for (const engine::TableSchema& table : data::tableSchemas()) driver->create(table);
    for (const char* fileName : {"tabela4.db", "tabela3.db"}) {
        const engine::TableSchema& table = schemaOf(fileName);
        server.copyRows(schema.table(fileName), table.columns, rows,
                        [&](std::size_t row) { return filledRow(table, row); });
    }
    const auto named = [](std::initializer_list<const char*> names) {
        std::vector<engine::ColumnSpec> columns;
        for (const char* name : names) columns.push_back({name, engine::ColumnKind::Text, 0});
        return columns;
    };
    char name[32];
    server.copyRows(schema.table("tabela.db"), named({"Nome", "Produtos", "Codigo", "Valor"}), rows,
                    [&](std::size_t row) {
                        std::snprintf(name, sizeof name, "Fornecedor %zu", row % 300);
                        const std::string supplier = name;
                        std::snprintf(name, sizeof name, "Produto %06zu", row);
                        return std::vector<engine::Value>{
                            supplier, std::string(row + 1 == rows ? kLastProduct : name),
                            std::string("C1"), 10.0};
                    });
    server.copyRows(schema.table("tabela2.db"),
                    named({"Data", "Produto", "Quantidade", "C.U.", "Total"}), rows,
                    [&](std::size_t row) {
                        std::snprintf(name, sizeof name, "Estoque %zu", row % 997);
                        return std::vector<engine::Value>{
                            std::string("01/12/2026"),
                            std::string(row + 1 == rows ? kLastProduct : name), 10.0, 5.0, 50.0};
                    });
    // A table in use has had autovacuum merge the trigram index's pending entries and gather its
    // statistics. Right after the COPY it has neither, and every search, ours and the plain one,
    // would read through the pending entries.
    for (const engine::TableSchema& table : data::tableSchemas())
        server.execute("VACUUM (ANALYZE) " + schema.table(table.fileName));
}

// The plain way to do a search step: the first product in order whose name holds a folded text,
// and one row read.
class PlainSearch {
public:
    virtual ~PlainSearch() = default;
    // The time of finding once the first product whose name holds `folded`, which some name
    // holds when `matches`.
    virtual double timeOnce(const std::string& folded, bool matches) = 0;
    // The median time of one row read, the least a step that reads can do.
    virtual double timeFirstRow() = 0;
};

// Plain sqlite3 on the product file: the first row in order after (or before) a key whose name
// holds a text, found by scanning the names.
class PlainFileSearch : public PlainSearch {
public:
    explicit PlainFileSearch(const fs::path& directory)
        : connection_((directory / "tabela.db").string()) {
        const std::string select = selectRows(schemaOf("tabela.db"));
        const std::string test = " instr(upper(\"Produtos\"), ?2) > 0 ";
        forward_ = connection_.prepare(select + " WHERE " + kOrderColumn + " > ?1 AND" + test +
                                       "ORDER BY " + kOrderColumn + " LIMIT 1");
        backward_ = connection_.prepare(select + " WHERE " + kOrderColumn + " < ?1 AND" + test +
                                        "ORDER BY " + kOrderColumn + " DESC LIMIT 1");
        first_ = connection_.prepare(select + " ORDER BY " + kOrderColumn + " LIMIT 1");
    }
    // As a view refreshed from the first row: the next row holding `text`, else the one before.
    double timeOnce(const std::string& text, bool matches) override {
        bool found = false;
        const double time = millisecondsOf([&] {
            std::string key = "0";
            if (sqlite3_step(first_) == SQLITE_ROW)
                key = reinterpret_cast<const char*>(sqlite3_column_text(first_, 1));
            sqlite3_reset(first_);
            found = step(forward_, key, text) || step(backward_, key, text);
        });
        require(found == matches, "the plain search found otherwise: " + text);
        return time;
    }
    double timeFirstRow() override {
        return medianOf(kRuns, [&] {
            return millisecondsOf([&] {
                std::vector<engine::Value> values;
                while (sqlite3_step(first_) == SQLITE_ROW) takeRow(first_, values);
                sqlite3_reset(first_);
            });
        });
    }

private:
    bool step(sqlite3_stmt* statement, const std::string& key, const std::string& text) {
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<engine::Value> values;
        bool found = false;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            takeRow(statement, values);
            found = true;
        }
        sqlite3_reset(statement);
        return found;
    }

    PlainConnection connection_;
    sqlite3_stmt* forward_;
    sqlite3_stmt* backward_;
    sqlite3_stmt* first_;
};

// Plain libpq on the product table in `schema`: each step one prepared statement, one round trip.
// A text of three characters or more is looked for with ILIKE among the trigram index's
// candidates; a shorter one, which the trigram index cannot answer, is scanned for in order with
// strpos over the folded names. Both find the same rows as the program for the texts of these
// cases.
class PlainServerSearch : public PlainSearch {
public:
    explicit PlainServerSearch(const ScratchSchema& schema)
        : server_(schema.conninfo()), scanner_(schema.conninfo()) {
        const std::string select = selectServerRows(schema, schemaOf("tabela.db"));
        const std::string order =
            std::string(" ORDER BY ") + kOrderColumn + " COLLATE \"C\" LIMIT 1";
        // Scanned in order, whatever the planner would guess of strpos.
        scanner_.execute("SET enable_sort = off");
        scanner_.prepare("scanned", select + " WHERE strpos(upper(\"Produtos\"), $1) > 0" + order);
        server_.prepare("candidates", "SELECT * FROM (" + select +
                                          " WHERE \"Produtos\" ILIKE $1 OFFSET 0) AS c" + order);
        server_.prepare("first", select + order);
    }
    double timeOnce(const std::string& folded, bool matches) override {
        const bool candidates = folded.size() >= 3;
        PlainServer& server = candidates ? server_ : scanner_;
        const std::string parameter = candidates ? "%" + folded + "%" : folded;
        const char* statement = candidates ? "candidates" : "scanned";
        std::size_t found = 0;
        const double time =
            millisecondsOf([&] { found = server.runPrepared(statement, {parameter}).size(); });
        require(found == (matches ? 1u : 0u), "the plain search found otherwise: " + folded);
        return time;
    }
    double timeFirstRow() override {
        return medianOf(kRuns,
                        [&] { return millisecondsOf([&] { server_.runPrepared("first", {}); }); });
    }
    // The same read after this program was busy for `busy` milliseconds without the server, as
    // a keystroke's statement comes after the window's own work: where idle processors sleep,
    // the server answers the later the longer it idled.
    double timeFirstRowAfterBusy(double busy) {
        return medianOf(kRuns, [&] {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(busy);
            while (std::chrono::steady_clock::now() < until) {
            }
            return millisecondsOf([&] { server_.runPrepared("first", {}); });
        });
    }

private:
    PlainServer server_;
    PlainServer scanner_;
};

// Times `run` and the plain `baseline` in turns after kWarmRuns untimed runs of each, so that a
// machine that is slow for a while slows both alike, and counts what the timed part of the last
// run sent to a server; `label` names the driver in the statement profile.
Figure measured(const std::string& label, const std::string& name, std::size_t rows,
                const std::function<double()>& run, const std::function<double()>& baseline) {
    Figure figure{name, rows, 0, 0};
    const StatementProfile profile(label + "/" + name + " " + std::to_string(rows));
    SentToServer sent;
    const auto counted = [&] {
        const SentToServer before = sentToServerWhileTimed();
        const double time = run();
        sent = sentToServerWhileTimed() - before;
        return time;
    };
    for (int i = 0; i < kWarmRuns; ++i) {
        counted();
        baseline();
    }
    std::tie(figure.ours, figure.baseline) = mediansInTurns(kRuns, counted, baseline);
    figure.statements = sent.statements;
    figure.roundTrips = sent.roundTrips;
    return figure;
}

// The search texts of the cases, folded, and the product the first match is: the last product
// alone, every product, or none.
struct SearchText {
    const char* name;
    const char* folded;
    const char* firstMatch;  // nullptr: nothing matches
};
const char* const kFirstProduct = "Produto 000000";
const SearchText kSearchTexts[] = {
    {"last_matches_3_chars", "PROX", kLastProduct}, {"last_matches_2_chars", "OX", kLastProduct},
    {"last_matches_1_char", "A", kLastProduct},     {"nothing_matches_3_chars", "PROZ", nullptr},
    {"nothing_matches_2_chars", "OZ", nullptr},     {"nothing_matches_1_char", "Z", nullptr},
    {"all_match_2_chars", "RO", kFirstProduct},     {"all_match_1_char", "P", kFirstProduct},
    {"all_match_3_chars", "PRO", kFirstProduct},
};

// The product file's filtered read alone, as a keystroke's search asks it of the store: the
// first product whose name holds each search text.
std::vector<Figure> measureStoreSearch(engine::Driver& driver, std::size_t rows, PlainSearch& plain,
                                       bool counted) {
    std::vector<Figure> figures;
    auto products = driver.open("tabela.db");
    std::size_t column = 0;
    while (products->columns()[column].name != "Produtos") ++column;
    for (const SearchText& search : kSearchTexts) {
        const engine::RowFilter filter{engine::RowFilter::Kind::ContainsFolded, column,
                                       search.folded};
        Figure figure = measured(
            counted ? "postgresql" : "sqlite", std::string("store_search_") + search.name, rows,
            [&] {
                std::vector<engine::Row> found;
                const double time = profiledMillisecondsOf(
                    [&] { found = products->readForwardFiltered(std::nullopt, 1, filter); });
                require(search.firstMatch
                            ? found.size() == 1 && std::get<std::string>(found[0].values[column]) ==
                                                       search.firstMatch
                            : found.empty(),
                        std::string("wrong row in store_search_") + search.name);
                return time;
            },
            [&] { return plain.timeOnce(search.folded, search.firstMatch != nullptr); });
        if (!counted) figure.statements = figure.roundTrips = -1;
        figures.push_back(figure);
    }
    return figures;
}

// The figures of the window on the alias `config` names, over the same rows as the plain search
// reads.
std::vector<Figure> measure(const fs::path& directory, std::size_t rows,
                            const engine::AliasConfig& config, PlainSearch& plain, bool counted) {
    std::vector<Figure> figures;
    auto driver = engine::openAlias(config);
    figures = measureStoreSearch(*driver, rows, plain, counted);
    auto form = std::make_unique<TForm1>(*driver);
    form->show();
    QApplication::setActiveWindow(form.get());
    settle();

    // The acquisition tab with "Produtos" chosen.
    form->Label1Click();
    form->TabbedNotebook1->setPageIndex(1);
    form->ComboBox2->setFocus();
    press(form->ComboBox2, Qt::Key_P, "P");
    require(form->Table8.Filtered(), "Produtos not chosen");
    settle();

    // Keystrokes from a search text, the view on its first product; the last product alone, every
    // product or no product holds the text typed.
    struct Keystroke {
        const char* before;
        Qt::Key key;
        const char* typed;
    };
    const Keystroke keystrokes[] = {
        {"Pro", Qt::Key_X, "x"}, {"O", Qt::Key_X, "x"}, {"", Qt::Key_A, "a"},
        {"Pro", Qt::Key_Z, "z"}, {"O", Qt::Key_Z, "z"}, {"", Qt::Key_Z, "z"},
        {"R", Qt::Key_O, "o"},   {"", Qt::Key_P, "p"},  {"Pr", Qt::Key_O, "o"},
    };
    static_assert(std::size(keystrokes) == std::size(kSearchTexts));
    const auto searchFrom = [&](const char* text) {
        form->Edit8->setText(text);
        form->Table8.First();
        form->Edit8->setFocus();
        form->Edit8->end(false);
        settle();
    };
    for (std::size_t index = 0; index < std::size(keystrokes); ++index) {
        const Keystroke& keystroke = keystrokes[index];
        const SearchText& search = kSearchTexts[index];
        const std::string name = std::string("keystroke_") + search.name;
        const auto keystrokeOnce = [&] {
            searchFrom(keystroke.before);
            const double time = profiledMillisecondsOf(
                [&] { press(form->Edit8, keystroke.key, QString::fromUtf8(keystroke.typed)); });
            require(search.firstMatch ? form->Table8Produtos.AsString() == search.firstMatch
                                      : form->Table8.isEmpty(),
                    "wrong row after " + name);
            return time;
        };
        Figure figure = measured(counted ? "postgresql" : "sqlite", name, rows, keystrokeOnce, [&] {
            return plain.timeOnce(search.folded, search.firstMatch != nullptr);
        });
        if (!counted) figure.statements = figure.roundTrips = -1;
        figures.push_back(figure);
    }

    // The search box emptied: by the clerk, by "Cadastro", by "Preço de Vendas".
    figures.push_back({"box_emptied_by_the_clerk", rows,
                       medianOf(kRuns,
                                [&] {
                                    searchFrom("Pro");
                                    form->Edit8->selectAll();
                                    const double time = millisecondsOf(
                                        [&] { press(form->Edit8, Qt::Key_Backspace); });
                                    require(form->Table8.isEmpty(), "the view shows a product");
                                    return time;
                                }),
                       plain.timeFirstRow()});
    figures.push_back({"box_emptied_by_cadastro", rows,
                       medianOf(kRuns,
                                [&] {
                                    searchFrom("Pro");
                                    const double time = millisecondsOf([&] {
                                        ui::dispatch([&] { form->Label1Click(); });
                                        settle();
                                    });
                                    require(form->Edit8->Text().empty(),
                                            "Cadastro left the search text");
                                    return time;
                                }),
                       plain.timeFirstRow()});
    form->Label4Click();
    form->ComboBox1->setFocus();
    press(form->ComboBox1, Qt::Key_P, "P");
    require(form->Table1.Filtered(), "Produtos not chosen on the sales-price screen");
    figures.push_back({"box_emptied_by_preco_de_vendas", rows,
                       medianOf(kRuns,
                                [&] {
                                    form->Edit7->setText("Pro");
                                    form->Table1.First();
                                    settle();
                                    const double time = millisecondsOf([&] {
                                        ui::dispatch([&] { form->Label4Click(); });
                                        settle();
                                    });
                                    require(form->Table1.isEmpty(),
                                            "the sales view shows a product");
                                    return time;
                                }),
                       plain.timeFirstRow()});

    // "Produtos" chosen with the search box empty: no product passes.
    form->Label1Click();
    form->TabbedNotebook1->setPageIndex(1);
    figures.push_back({"produtos_chosen_box_empty", rows,
                       medianOf(kRuns,
                                [&] {
                                    form->Edit8->setText("");
                                    form->ComboBox2->setText("");
                                    form->Table8.setFiltered(false);
                                    form->ComboBox2->setFocus();
                                    settle();
                                    const double time = millisecondsOf(
                                        [&] { press(form->ComboBox2, Qt::Key_P, "P"); });
                                    require(form->Table8.Filtered() && form->Table8.isEmpty(),
                                            "Produtos did not narrow to nothing");
                                    return time;
                                }),
                       plain.timeFirstRow()});

    // The stock searches inside their handlers, for a product whose one balance row is the last
    // and for one without any; plain sqlite3 finds the product's first row once per search.
    PlainConnection plainStock((directory / "tabela2.db").string());
    sqlite3_stmt* firstOfProduct =
        plainStock.prepare(selectRows(schemaOf("tabela2.db")) +
                           " WHERE \"Produto\" = ?1 ORDER BY " + kOrderColumn + " LIMIT 1");
    const auto calculate = [&](const char* search) {
        searchFrom(search);
        form->Table2.Edit();
        form->Table2Data.setAsString("02/06/2026");
        form->Table2Nmero.setAsFloat(123);
        form->Table2Quantidade.setAsFloat(3);
        ui::dispatch([&] { form->BitBtn13Click(); });
    };
    struct StockCase {
        const char* name;
        const char* search;
        const char* product;
        double quantity;
    };
    const StockCase stockCases[] = {
        {"stock_searches_product_row_last", "Prox", kLastProduct, 13},
        {"stock_searches_product_without_rows", "Produto 000001", "Produto 000001", 3},
    };
    for (const StockCase& stockCase : stockCases) {
        const double ours = medianOf(kRuns, [&] {
            calculate(stockCase.search);
            const double time = millisecondsOf([&] {
                ui::dispatch([&] { form->Timer14Timer(); });
                ui::dispatch([&] { form->Timer15Timer(); });
            });
            require(!form->Timer14.Enabled() && !form->Timer15.Enabled() &&
                        form->Table4Quantidade.AsFloat() == stockCase.quantity,
                    std::string("wrong balance in ") + stockCase.name);
            return time;
        });
        const double baseline = medianOf(kRuns, [&] {
            return millisecondsOf([&] {
                std::vector<engine::Value> values;
                for (int search = 0; search < 2; ++search) {
                    sqlite3_bind_text(firstOfProduct, 1, stockCase.product, -1, SQLITE_STATIC);
                    while (sqlite3_step(firstOfProduct) == SQLITE_ROW)
                        takeRow(firstOfProduct, values);
                    sqlite3_reset(firstOfProduct);
                }
            });
        });
        figures.push_back({stockCase.name, rows, ours, baseline});
    }

    // First on a view of one row with its bound box, as the calculation starts each search.
    sqlite3_stmt* firstStockRow = plainStock.prepare(selectRows(schemaOf("tabela2.db")) +
                                                     " ORDER BY " + kOrderColumn + " LIMIT 1");
    figures.push_back({"first_one_row_view_x" + std::to_string(kFirstRepeats), rows,
                       medianOf(kRuns,
                                [&] {
                                    return millisecondsOf([&] {
                                        for (int i = 0; i < kFirstRepeats; ++i)
                                            form->Table14.First();
                                    });
                                }),
                       medianOf(kRuns, [&] {
                           return millisecondsOf([&] {
                               std::vector<engine::Value> values;
                               for (int i = 0; i < kFirstRepeats; ++i) {
                                   while (sqlite3_step(firstStockRow) == SQLITE_ROW)
                                       takeRow(firstStockRow, values);
                                   sqlite3_reset(firstStockRow);
                               }
                           });
                       })});

    // The save, from the click on GRAVAR under the real timers until the next acquisition is
    // ready and painted; plain sqlite3 stores the same three rows in one durable transaction.
    const double save = medianOf(kRuns, [&] {
        form->Label1Click();
        form->TabbedNotebook1->setPageIndex(1);
        calculate("Prox");
        while (form->Timer14.Enabled() || form->Timer15.Enabled())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        const double time = millisecondsOf([&] {
            ui::dispatch([&] { form->Image40Click(); });
            while (form->Timer5.Enabled())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            settle();
        });
        require(form->Table2.state() == data::DataSetState::Insert && form->Edit8->Text().empty() &&
                    !form->Table2.modified(),
                "the next acquisition is not ready");
        return time;
    });
    PlainConnection threeFiles((directory / "tabela.db").string());
    threeFiles.execute(
        ("ATTACH DATABASE '" + (directory / "tabela2.db").string() + "' AS stock").c_str());
    threeFiles.execute(
        ("ATTACH DATABASE '" + (directory / "tabela4.db").string() + "' AS acquisitions").c_str());
    threeFiles.execute(
        "PRAGMA stock.journal_mode=DELETE; PRAGMA stock.synchronous=FULL; "
        "PRAGMA acquisitions.journal_mode=DELETE; PRAGMA acquisitions.synchronous=FULL");
    sqlite3_stmt* begin = threeFiles.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* product = threeFiles.prepare(
        std::string("UPDATE main.tabela SET \"C.U.\" = ?1 WHERE ") + kIdColumn + " = ?2");
    sqlite3_stmt* stockRow = threeFiles.prepare(
        std::string("INSERT INTO stock.tabela2 (") + kOrderColumn +
        ", \"Data\", \"Produto\", \"Quantidade\", \"C.U.\", \"Total\") VALUES ((SELECT '0' || " +
        kOrderColumn + " FROM stock.tabela2 ORDER BY " + kOrderColumn +
        " LIMIT 1), '02/06/2026', ?1, 13, 8.3, 74.9)");
    sqlite3_stmt* acquisition = threeFiles.prepare(
        std::string("INSERT INTO acquisitions.tabela4 (") + kOrderColumn +
        ", \"Data\", \"Número\", \"Quantidade\", \"Valor\", \"C.U.\", \"Total\", \"ICMS\", "
        "\"Produto\") VALUES ((SELECT '0' || " +
        kOrderColumn + " FROM acquisitions.tabela4 ORDER BY " + kOrderColumn +
        " LIMIT 1), '02/06/2026', 123, 3, 30, 8.3, 24.9, 5.1, ?1)");
    sqlite3_stmt* commit = threeFiles.prepare("COMMIT");
    double unitCost = 1;
    const double plainSave = medianOf(kRuns, [&] {
        return millisecondsOf([&] {
            for (sqlite3_stmt* statement : {begin, product, stockRow, acquisition, commit}) {
                if (statement == product) {
                    sqlite3_bind_double(product, 1, unitCost += 1);
                    sqlite3_bind_int64(product, 2, static_cast<sqlite3_int64>(rows));
                }
                if (statement == stockRow || statement == acquisition)
                    sqlite3_bind_text(statement, 1, kLastProduct, -1, SQLITE_STATIC);
                check(sqlite3_step(statement), threeFiles.handle(), "save");
                sqlite3_reset(statement);
            }
        });
    });
    figures.push_back({"acquisition_save_click_to_next_ready", rows, save, plainSave});
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ui::Application::setTitle(startup::applicationTitle());
    int status = 0;
    try {
        const Arguments arguments = readArguments(argc, argv, {1000, 100000, 1000000});
        const ScratchDirectory root(arguments.parent);
        std::optional<ScratchSchema> schema;
        if (!benchServer().empty()) schema.emplace(benchServer(), "search");
        std::vector<std::pair<std::string, Figure>> figures;
        printFigureHeading();
        for (const std::size_t rows : arguments.rowCounts) {
            const fs::path directory = root.path() / ("rows" + std::to_string(rows));
            fillAlias(directory, rows);
            {
                PlainFileSearch plain(directory);
                for (const Figure& figure :
                     measure(directory, rows, {"contabil", "sqlite", directory.string()}, plain,
                             false)) {
                    printFigure(figure, "sqlite");
                    figures.emplace_back("sqlite", figure);
                }
            }
            if (schema) {
                fillSchema(*schema, rows);
                PlainServerSearch plain(*schema);
                for (const Figure& figure :
                     measure(directory, rows,
                             {schema->name(), "postgresql", "", schema->conninfo()}, plain, true)) {
                    printFigure(figure, "postgresql");
                    figures.emplace_back("postgresql", figure);
                }
                for (const double busy : {0.0, 0.3, 1.0, 3.0})
                    std::printf("postgresql/plain_row_read_after_busy_%gms %zu %.3f\n", busy, rows,
                                plain.timeFirstRowAfterBusy(busy));
            }
        }
        // The targets, so that a run says plainly whether it met them: the window's at 100,000
        // rows, and at 1,000,000 rows those of the searches for years of data.
        enum class Measure { Milliseconds, Ratio, RoundTrips };
        struct Target {
            const char* driver;  // nullptr: either
            const char* prefix;
            std::size_t rows;
            Measure measure;
            double atMost;
        };
        const Target targets[] = {
            {nullptr, "keystroke_last_matches_3", 100000, Measure::Milliseconds, 16},
            {nullptr, "keystroke_last_matches_2", 100000, Measure::Milliseconds, 40},
            {nullptr, "keystroke_last_matches_1", 100000, Measure::Milliseconds, 40},
            {nullptr, "keystroke_nothing_matches_3", 100000, Measure::Milliseconds, 16},
            {nullptr, "keystroke_nothing_matches_2", 100000, Measure::Milliseconds, 40},
            {nullptr, "keystroke_nothing_matches_1", 100000, Measure::Milliseconds, 40},
            {nullptr, "box_emptied", 100000, Measure::Milliseconds, 16},
            {nullptr, "produtos_chosen", 100000, Measure::Milliseconds, 16},
            {nullptr, "stock_searches", 100000, Measure::Milliseconds, 2},
            {nullptr, "first_one_row_view", 100000, Measure::Ratio, 2},
            {nullptr, "acquisition_save", 100000, Measure::Milliseconds, 50},
            {"sqlite", "keystroke_last_matches_2", 1000000, Measure::Milliseconds, 16},
            {"sqlite", "keystroke_last_matches_1", 1000000, Measure::Milliseconds, 16},
            {"sqlite", "keystroke_nothing_matches_2", 1000000, Measure::Milliseconds, 16},
            {"sqlite", "keystroke_nothing_matches_1", 1000000, Measure::Milliseconds, 16},
            {"postgresql", "keystroke_last_matches_2", 1000000, Measure::Milliseconds, 40},
            {"postgresql", "keystroke_last_matches_1", 1000000, Measure::Milliseconds, 40},
            {"postgresql", "keystroke_nothing_matches_2", 1000000, Measure::Milliseconds, 40},
            {"postgresql", "keystroke_nothing_matches_1", 1000000, Measure::Milliseconds, 40},
            {"postgresql", "keystroke_last_matches_3", 1000000, Measure::RoundTrips, 1},
            {"postgresql", "keystroke_last_matches_3", 1000000, Measure::Ratio, 1.5},
            {"postgresql", "keystroke_nothing_matches_3", 1000000, Measure::RoundTrips, 1},
            {"postgresql", "keystroke_nothing_matches_3", 1000000, Measure::Ratio, 1.5},
        };
        for (const Target& target : targets) {
            for (const auto& [driver, figure] : figures) {
                if (figure.rows != target.rows || figure.name.rfind(target.prefix, 0) != 0 ||
                    (target.driver && driver != target.driver))
                    continue;
                const double value = target.measure == Measure::Ratio ? figure.ratio()
                                     : target.measure == Measure::RoundTrips
                                         ? static_cast<double>(figure.roundTrips)
                                         : figure.ours;
                const char* unit = target.measure == Measure::Ratio        ? "x raw"
                                   : target.measure == Measure::RoundTrips ? " round trips"
                                                                           : " ms";
                std::printf("target %s/%s %zu %.3f (at most %g%s) %s\n", driver.c_str(),
                            figure.name.c_str(), figure.rows, value, target.atMost, unit,
                            value <= target.atMost ? "met" : "missed");
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gui_search: %s\n", error.what());
        status = 1;
    }
    return status;
}
