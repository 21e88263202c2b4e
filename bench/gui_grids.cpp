// The grids through the real window over table files of 1,000 to 1,000,000 rows each: opening
// the stock screen with its three grids, showing each report screen, and on the stock report's
// grid Ctrl+End, 100 x PgDn and dragging the scroll bar to the middle, each until the grid has
// painted. Beside each, the rows the grids show read the plain way: plain sqlite3 on the same
// files, or one prepared statement through plain libpq on the same server. Runs on the SQLite
// driver, and on the PostgreSQL driver too over the same rows when a server is given. Prints
// "driver/case rows ours_ms raw_ms ratio" per case, the stock screen both as the window thread's
// processor time and as wall time, and the peak memory after each size, so that a peak that
// grows with the file shows; then the targets at the largest size.
//
//     bench_gui_grids [ROWS...] [PARENT_DIRECTORY]   (default: 1000 100000 1000000 rows, in the
//                                                     system's temporary directory)
//     QUORVANE_BENCH_POSTGRES=CONNINFO bench_gui_grids ...
//     scripts/postgres_cluster.sh build/bench_gui_grids ...   (a throwaway local server)

#include <sys/resource.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "app/form.h"
#include "app/startup.h"
#include "engine/alias.h"
#include "libpq_counter.h"
#include "plain_postgres.h"
#include "plain_sqlite.h"
#include "ui/application.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int kRuns = 5;
constexpr int kPages = 100;

// Lets the window handle what is pending, painting what changed included, and what that handling
// left for later in turn: the grids place their scroll bars once the rows are shown.
void settle() {
    for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

std::unique_ptr<TForm1> openWindow(engine::Driver& driver) {
    auto form = std::make_unique<TForm1>(driver);
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    return form;
}

// The rows a grid shows, read the plain way; each the median time of a few runs.
class PlainReads {
public:
    virtual ~PlainReads() = default;
    // The first `count` rows of `fileName` in order.
    virtual double first(const std::string& fileName, std::size_t count) = 0;
    // The last `count` rows, the nearest first.
    virtual double last(const std::string& fileName, std::size_t count) = 0;
    // `count` rows after `offset` rows.
    virtual double atOffset(const std::string& fileName, std::size_t count, std::size_t offset) = 0;
    // `pages` windows of `count` rows, each read after the last key of the one before.
    virtual double pages(const std::string& fileName, std::size_t count, int pages) = 0;
};

// Plain sqlite3 on the alias's files.
class PlainFileReads : public PlainReads {
public:
    explicit PlainFileReads(fs::path directory) : directory_(std::move(directory)) {}

    double first(const std::string& fileName, std::size_t count) override {
        return timed(fileName, "ORDER BY " + std::string(kOrderColumn) + limit(count));
    }
    double last(const std::string& fileName, std::size_t count) override {
        return timed(fileName, "ORDER BY " + std::string(kOrderColumn) + " DESC" + limit(count));
    }
    double atOffset(const std::string& fileName, std::size_t count, std::size_t offset) override {
        return timed(fileName, "ORDER BY " + std::string(kOrderColumn) + limit(count) + " OFFSET " +
                                   std::to_string(offset));
    }
    double pages(const std::string& fileName, std::size_t count, int pages) override {
        PlainConnection& plain = connection(fileName);
        const std::string select = selectRows(schemaOf(fileName)) + " ";
        const std::string order = "ORDER BY " + std::string(kOrderColumn) + limit(count);
        sqlite3_stmt* firstPage = plain.prepare(select + order);
        sqlite3_stmt* nextPage = plain.prepare(select + "WHERE " + kOrderColumn + " > ?1 " + order);
        return medianOf(kRuns, [&] {
            return millisecondsOf([&] {
                std::string after;
                std::vector<engine::Value> values;
                for (int page = 0; page < pages; ++page) {
                    sqlite3_stmt* statement = page == 0 ? firstPage : nextPage;
                    if (page > 0)
                        sqlite3_bind_text(statement, 1, after.c_str(), -1, SQLITE_TRANSIENT);
                    while (sqlite3_step(statement) == SQLITE_ROW) {
                        takeRow(statement, values);
                        after = std::get<std::string>(values[1]);
                    }
                    sqlite3_reset(statement);
                }
            });
        });
    }

private:
    static std::string limit(std::size_t count) { return " LIMIT " + std::to_string(count); }

    PlainConnection& connection(const std::string& fileName) {
        auto& open = connections_[fileName];
        if (!open) open = std::make_unique<PlainConnection>((directory_ / fileName).string());
        return *open;
    }

    double timed(const std::string& fileName, const std::string& tail) {
        sqlite3_stmt* statement =
            connection(fileName).prepare(selectRows(schemaOf(fileName)) + " " + tail);
        return medianOf(kRuns, [statement] {
            return millisecondsOf([&] {
                std::vector<engine::Value> values;
                while (sqlite3_step(statement) == SQLITE_ROW) takeRow(statement, values);
                sqlite3_reset(statement);
            });
        });
    }

    fs::path directory_;
    std::map<std::string, std::unique_ptr<PlainConnection>> connections_;
};

// Plain libpq on the alias's tables on the server: each read one prepared statement.
class PlainServerReads : public PlainReads {
public:
    explicit PlainServerReads(const ScratchSchema& schema)
        : schema_(schema), server_(schema.conninfo()) {}

    double first(const std::string& fileName, std::size_t count) override {
        return timed(fileName, order() + limit(count), {});
    }
    double last(const std::string& fileName, std::size_t count) override {
        return timed(fileName, order() + " DESC" + limit(count), {});
    }
    double atOffset(const std::string& fileName, std::size_t count, std::size_t offset) override {
        return timed(fileName, order() + limit(count) + " OFFSET " + std::to_string(offset), {});
    }
    double pages(const std::string& fileName, std::size_t count, int pages) override {
        const std::string select = selectServerRows(schema_, schemaOf(fileName)) + " ";
        const std::string firstPage = prepared(select + order() + limit(count));
        const std::string nextPage = prepared(select + "WHERE " + kOrderColumn +
                                              " COLLATE \"C\" > $1 " + order() + limit(count));
        return medianOf(kRuns, [&] {
            return millisecondsOf([&] {
                std::string after;
                for (int page = 0; page < pages; ++page) {
                    const auto rows = page == 0 ? server_.runPrepared(firstPage, {})
                                                : server_.runPrepared(nextPage, {after});
                    if (!rows.empty()) after = rows.back()[1];
                }
            });
        });
    }

private:
    static std::string order() {
        return "ORDER BY " + std::string(kOrderColumn) + " COLLATE \"C\"";
    }
    static std::string limit(std::size_t count) { return " LIMIT " + std::to_string(count); }

    std::string prepared(const std::string& sql) {
        const std::string name = "plain_" + std::to_string(++statements_);
        server_.prepare(name, sql);
        return name;
    }

    double timed(const std::string& fileName, const std::string& tail,
                 const std::vector<std::string>& parameters) {
        const std::string name =
            prepared(selectServerRows(schema_, schemaOf(fileName)) + " " + tail);
        return medianOf(
            kRuns, [&] { return millisecondsOf([&] { server_.runPrepared(name, parameters); }); });
    }

    const ScratchSchema& schema_;
    PlainServer server_;
    int statements_ = 0;
};

// Drags the slider of a vertical scroll bar from where it stands to the middle of its groove.
void dragToMiddle(QScrollBar* bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarSlider, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                      QStyle::SC_ScrollBarGroove, bar);
    const QPoint from = handle.center();
    const QPoint to(from.x(), groove.center().y());
    const auto send = [bar](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The figures of the window on the alias `config` names, over the rows that `plain` reads; on a
// server, with what the last run of each case sent. `label` names the driver in the statement
// profiles.
std::vector<Figure> measure(const engine::AliasConfig& config, std::size_t rows, PlainReads& plain,
                            const std::string& label) {
    std::vector<Figure> figures;
    auto driver = engine::openAlias(config);
    const bool counted = config.driver == "postgresql";
    SentToServer lastSent;
    // Times `work`, noting what it sent.
    const auto timed = [&](const std::function<void()>& work) {
        const SentToServer before = sentToServer();
        const double time = profiledMillisecondsOf(work);
        lastSent = sentToServer() - before;
        return time;
    };
    const auto add = [&](const std::string& name, double ours, double baseline) {
        Figure figure{name, rows, ours, baseline};
        if (counted) {
            figure.statements = lastSent.statements;
            figure.roundTrips = lastSent.roundTrips;
        }
        figures.push_back(figure);
    };
    const auto profileOf = [&](const std::string& name) {
        return std::make_unique<StatementProfile>(label + "/" + name + " " + std::to_string(rows));
    };

    // The stock screen opened on a window just made, so that its three views read their rows for
    // the grids: the window thread's processor time, which the machine's other work leaves
    // alone, and the wall time, which a server's answers add to.
    {
        std::vector<double> cpu;
        std::vector<double> wall;
        std::size_t shown[3] = {};
        auto profile = profileOf("open_stock_screen");
        for (int run = 0; run < kRuns; ++run) {
            std::unique_ptr<TForm1> form = openWindow(*driver);
            form->Label2Click();
            settle();
            const SentToServer before = sentToServer();
            gatheringStatements = true;
            const auto [cpuTime, wallTime] = cpuAndWallMillisecondsOf([&] {
                form->Label3Click();
                settle();
            });
            gatheringStatements = false;
            lastSent = sentToServer() - before;
            cpu.push_back(cpuTime);
            wall.push_back(wallTime);
            const ui::DBGrid* grids[] = {form->DBGrid1, form->DBGrid2, form->DBGrid3};
            for (int grid = 0; grid < 3; ++grid)
                shown[grid] = static_cast<std::size_t>(grids[grid]->visibleRowCount());
        }
        profile.reset();
        const auto median = [](std::vector<double> times) {
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        const double baseline = plain.first("tabela4.db", shown[0]) +
                                plain.first("tabela3.db", shown[1]) +
                                plain.first("tabela2.db", shown[2]);
        add("open_stock_screen_cpu", median(cpu), baseline);
        add("open_stock_screen_wall", median(wall), baseline);
    }

    // Showing a report on a window just made, so that its view reads its rows for the grid.
    struct Report {
        const char* name;
        const char* fileName;
        ui::BitBtn* TForm1::*button;
        ui::DBGrid* TForm1::*grid;
    };
    const Report reports[] = {
        {"show_suppliers_report", "tabela.db", &TForm1::BitBtn1, &TForm1::DBGrid6},
        {"show_products_report", "tabela.db", &TForm1::BitBtn2, &TForm1::DBGrid7},
        {"show_stock_report", "tabela2.db", &TForm1::BitBtn3, &TForm1::DBGrid5},
        {"show_result_report", "tabela3.db", &TForm1::BitBtn4, &TForm1::DBGrid8},
    };
    for (const Report& report : reports) {
        int shownRows = 0;
        auto profile = profileOf(report.name);
        const double ours = medianOf(kRuns, [&] {
            std::unique_ptr<TForm1> form = openWindow(*driver);
            form->Label2Click();
            settle();
            const double time = timed([&] {
                ((*form).*report.button)->click();
                settle();
            });
            shownRows = ((*form).*report.grid)->visibleRowCount();
            return time;
        });
        profile.reset();
        add(report.name, ours, plain.first(report.fileName, static_cast<std::size_t>(shownRows)));
    }

    // The stock report's grid, worked with the keys and the scroll bar.
    std::unique_ptr<TForm1> form = openWindow(*driver);
    form->Label2Click();
    form->BitBtn3Click();
    settle();
    ui::DBGrid* grid = form->DBGrid5;
    QWidget* cells = grid->cells();
    cells->setFocus(Qt::OtherFocusReason);
    const std::string stock = "tabela2.db";
    const auto shown = static_cast<std::size_t>(grid->visibleRowCount());
    // A key as the window receives it; the grid paints when the window next handles events.
    const auto press = [cells](Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, which, modifiers);
        QKeyEvent up(QEvent::KeyRelease, which, modifiers);
        QApplication::sendEvent(cells, &down);
        QApplication::sendEvent(cells, &up);
    };
    // Times `work` from the grid's first row until the grid has painted what it did.
    const auto fromTheTop = [&](const std::string& name, const std::function<void()>& work) {
        auto profile = profileOf(name);
        return medianOf(kRuns, [&] {
            press(Qt::Key_Home, Qt::ControlModifier);
            settle();
            return timed([&] {
                work();
                settle();
            });
        });
    };

    add("ctrl_end", fromTheTop("ctrl_end", [&] { press(Qt::Key_End, Qt::ControlModifier); }),
        plain.last(stock, shown));

    // The keys in a burst, as a held key sends them, painted once handled; then each key painted
    // before the next, which shows what painting costs beside the reads.
    const double plainPages = plain.pages(stock, shown, kPages);
    const std::string pages = "pgdn_x" + std::to_string(kPages);
    add(pages,
        fromTheTop(pages,
                   [&] {
                       for (int page = 0; page < kPages; ++page) press(Qt::Key_PageDown);
                   }),
        plainPages);
    add(pages + "_each_painted",
        fromTheTop(pages + "_each_painted",
                   [&] {
                       for (int page = 0; page < kPages; ++page) {
                           press(Qt::Key_PageDown);
                           settle();
                       }
                   }),
        plainPages);

    add("scroll_to_middle",
        fromTheTop("scroll_to_middle", [&] { dragToMiddle(grid->scrollBar()); }),
        plain.atOffset(stock, shown, rows / 2));
    // Where the drag landed, counted exactly: near the middle, which the scroll bar estimates.
    const std::optional<std::int64_t> landed = form->Table15.bookmark();
    const std::optional<engine::Row> row =
        landed ? form->Table15.file().readRow(*landed) : std::nullopt;
    if (!row) throw std::runtime_error("the drag landed on no row");
    const std::size_t place = form->Table15.file().placeOf(row->orderKey).rowsBefore;
    std::printf("%s/scroll_to_middle_landed %zu %zu (%.1f%% of the rows)\n", label.c_str(), rows,
                place, 100.0 * static_cast<double>(place) / static_cast<double>(rows));
    if (place < rows / 4 || place > rows - rows / 4)
        throw std::runtime_error("the drag did not reach the middle");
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
        if (!benchServer().empty()) schema.emplace(benchServer(), "grids");
        std::vector<std::pair<std::string, Figure>> smallest;
        std::vector<std::pair<std::string, Figure>> largest;
        printFigureHeading();
        for (const std::size_t rows : arguments.rowCounts) {
            const fs::path directory = root.path() / ("rows" + std::to_string(rows));
            makeFilledAlias(directory, rows);
            largest.clear();
            {
                PlainFileReads plain(directory);
                for (const Figure& figure :
                     measure({"contabil", "sqlite", directory.string()}, rows, plain, "sqlite")) {
                    printFigure(figure, "sqlite");
                    largest.emplace_back("sqlite", figure);
                }
            }
            if (schema) {
                makeFilledSchema(*schema, rows);
                PlainServerReads plain(*schema);
                for (const Figure& figure :
                     measure({schema->name(), "postgresql", "", schema->conninfo()}, rows, plain,
                             "postgresql")) {
                    printFigure(figure, "postgresql");
                    largest.emplace_back("postgresql", figure);
                }
            }
            if (smallest.empty()) smallest = largest;
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("peak_memory_mib %zu %.1f\n", rows,
                        static_cast<double>(usage.ru_maxrss) / 1024.0);
        }
        // The targets at the largest size, so that a run says plainly whether it met them.
        struct Target {
            const char* driver;
            const char* name;
            double atMost;
        };
        const Target targets[] = {
            {"sqlite", "open_stock_screen_cpu", 16},
            {"postgresql", "open_stock_screen_wall", 50},
            {"sqlite", "scroll_to_middle", 5},
            {"postgresql", "scroll_to_middle", 50},
        };
        for (const Target& target : targets)
            for (const auto& [driver, figure] : largest)
                if (driver == target.driver && figure.name == target.name)
                    std::printf("target %s/%s %zu %.3f (at most %g ms) %s\n", driver.c_str(),
                                figure.name.c_str(), figure.rows, figure.ours, target.atMost,
                                figure.ours <= target.atMost ? "met" : "missed");
        // The report screens stay flat: at the largest size at most twice the smallest's time.
        for (const auto& [driver, figure] : largest) {
            if (figure.name.rfind("show_", 0) != 0) continue;
            for (const auto& [smallDriver, small] : smallest) {
                if (smallDriver != driver || small.name != figure.name) continue;
                const double growth = small.ours > 0 ? figure.ours / small.ours : 0;
                std::printf("target %s/%s flat %zu/%zu %.2f (at most 2) %s\n", driver.c_str(),
                            figure.name.c_str(), figure.rows, small.rows, growth,
                            growth <= 2 ? "met" : "missed");
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gui_grids: %s\n", error.what());
        status = 1;
    }
    return status;
}
