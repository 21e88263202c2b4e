// The grids through the real window over table files of 1,000 and 100,000 rows each: showing
// each report screen, and on the stock report's grid Ctrl+End, 100 x PgDn and dragging the scroll
// bar to the middle, each until the grid has painted. Beside each, plain sqlite3 reads the rows
// the grid shows. Prints "case rows ours_ms baseline_ms" per case and the peak memory after
// each size, so that a peak that grows with the file shows.
//
//     bench_gui_grids [PARENT_DIRECTORY]   (default: the system's temporary directory)

#include <sys/resource.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionSlider>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/form.h"
#include "app/startup.h"
#include "engine/alias.h"
#include "plain_sqlite.h"
#include "ui/application.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

constexpr int kRuns = 5;
constexpr int kPages = 100;

// Lets the window handle what is pending, painting what changed included.
void settle() {
    QApplication::processEvents();
}

std::unique_ptr<TForm1> openWindow(engine::Driver& driver) {
    auto form = std::make_unique<TForm1>(driver);
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
    return form;
}

// Reads `rows` rows of a file in order after a statement's own WHERE and ORDER, as the grid holds
// them, and returns how many were read.
std::size_t readAll(sqlite3_stmt* statement) {
    std::vector<engine::Value> values;
    std::size_t read = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        takeRow(statement, values);
        ++read;
    }
    sqlite3_reset(statement);
    return read;
}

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

std::vector<Figure> measure(const fs::path& directory, std::size_t rows) {
    std::vector<Figure> figures;
    auto driver = engine::openAlias(engine::AliasConfig{"contabil", "sqlite", directory.string()});

    // Showing a report on a window just made, so that its view reads its rows for the grid.
    struct Report {
        const char* name;
        const char* fileName;
        ui::BitBtn* TForm1::*button;
        ui::Panel* TForm1::*panel;
        ui::DBGrid* TForm1::*grid;
    };
    const Report reports[] = {
        {"show_suppliers_report", "tabela.db", &TForm1::BitBtn1, &TForm1::Panel15,
         &TForm1::DBGrid6},
        {"show_products_report", "tabela.db", &TForm1::BitBtn2, &TForm1::Panel16, &TForm1::DBGrid7},
        {"show_stock_report", "tabela2.db", &TForm1::BitBtn3, &TForm1::Panel14, &TForm1::DBGrid5},
        {"show_result_report", "tabela3.db", &TForm1::BitBtn4, &TForm1::Panel17, &TForm1::DBGrid8},
    };
    for (const Report& report : reports) {
        int shownRows = 0;
        const double ours = medianOf(kRuns, [&] {
            std::unique_ptr<TForm1> form = openWindow(*driver);
            form->Label2Click();
            settle();
            const double time = millisecondsOf([&] {
                ((*form).*report.button)->click();
                settle();
            });
            shownRows = ((*form).*report.grid)->visibleRowCount();
            return time;
        });
        const engine::TableSchema& schema = schemaOf(report.fileName);
        PlainConnection plain((directory / schema.fileName).string());
        sqlite3_stmt* window = plain.prepare(selectRows(schema) + " ORDER BY " + kOrderColumn +
                                             " LIMIT " + std::to_string(shownRows));
        const double baseline =
            medianOf(kRuns, [&] { return millisecondsOf([&] { readAll(window); }); });
        figures.push_back({report.name, rows, ours, baseline});
    }

    // The stock report's grid, worked with the keys and the scroll bar.
    std::unique_ptr<TForm1> form = openWindow(*driver);
    form->Label2Click();
    form->BitBtn3Click();
    settle();
    ui::DBGrid* grid = form->DBGrid5;
    QWidget* cells = grid->cells();
    cells->setFocus(Qt::OtherFocusReason);
    const engine::TableSchema& stock = schemaOf("tabela2.db");
    PlainConnection plain((directory / stock.fileName).string());
    const std::string select = selectRows(stock) + " ";
    const std::string order = "ORDER BY " + std::string(kOrderColumn);
    const std::string limit = " LIMIT " + std::to_string(grid->visibleRowCount());
    const auto plainRead = [&](const std::string& sql) {
        sqlite3_stmt* statement = plain.prepare(sql);
        return medianOf(kRuns, [statement] { return millisecondsOf([&] { readAll(statement); }); });
    };
    // A key as the window receives it; the grid paints when the window next handles events.
    const auto press = [cells](Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, which, modifiers);
        QKeyEvent up(QEvent::KeyRelease, which, modifiers);
        QApplication::sendEvent(cells, &down);
        QApplication::sendEvent(cells, &up);
    };
    // Times `work` from the grid's first row until the grid has painted what it did.
    const auto fromTheTop = [&](const std::function<void()>& work) {
        return medianOf(kRuns, [&] {
            press(Qt::Key_Home, Qt::ControlModifier);
            settle();
            return millisecondsOf([&] {
                work();
                settle();
            });
        });
    };

    figures.push_back({"ctrl_end", rows,
                       fromTheTop([&] { press(Qt::Key_End, Qt::ControlModifier); }),
                       plainRead(select + order + " DESC" + limit)});

    // Plain sqlite3 reading as many pages, each after the last key of the one before.
    sqlite3_stmt* firstPage = plain.prepare(select + order + limit);
    sqlite3_stmt* nextPage =
        plain.prepare(select + "WHERE " + kOrderColumn + " > ?1 " + order + limit);
    const double plainPages = medianOf(kRuns, [&] {
        return millisecondsOf([&] {
            std::string after;
            std::vector<engine::Value> values;
            for (int page = 0; page < kPages; ++page) {
                sqlite3_stmt* statement = page == 0 ? firstPage : nextPage;
                if (page > 0) sqlite3_bind_text(statement, 1, after.c_str(), -1, SQLITE_TRANSIENT);
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    takeRow(statement, values);
                    after = std::get<std::string>(values[1]);
                }
                sqlite3_reset(statement);
            }
        });
    });
    // The keys in a burst, as a held key sends them, painted once handled; then each key painted
    // before the next, which shows what painting costs beside the reads.
    const std::string pages = "pgdn_x" + std::to_string(kPages);
    figures.push_back({pages, rows, fromTheTop([&] {
                           for (int page = 0; page < kPages; ++page) press(Qt::Key_PageDown);
                       }),
                       plainPages});
    figures.push_back({pages + "_each_painted", rows, fromTheTop([&] {
                           for (int page = 0; page < kPages; ++page) {
                               press(Qt::Key_PageDown);
                               settle();
                           }
                       }),
                       plainPages});

    figures.push_back({"scroll_to_middle", rows,
                       fromTheTop([&] { dragToMiddle(grid->scrollBar()); }),
                       plainRead(select + order + limit + " OFFSET " + std::to_string(rows / 2))});
    if (form->Table15.filePlace().rowsBefore < rows / 4)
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
        const ScratchDirectory root(argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path());
        std::printf("case rows ours_ms baseline_ms\n");
        for (std::size_t rows : {std::size_t(1000), std::size_t(100000)}) {
            const fs::path directory = root.path() / ("rows" + std::to_string(rows));
            makeFilledAlias(directory, rows);
            double worst = 0;
            for (const Figure& figure : measure(directory, rows)) {
                std::printf("%s %zu %.3f %.3f\n", figure.name.c_str(), figure.rows, figure.ours,
                            figure.baseline);
                std::fflush(stdout);
                if (figure.name.find("_each_painted") == std::string::npos)
                    worst = std::max(worst, figure.ours);
            }
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("peak_memory_mib %zu %.1f\n", rows,
                        static_cast<double>(usage.ru_maxrss) / 1024.0);
            if (rows == 100000)
                std::printf(
                    "target at most 50 ms each at 100000 rows (each key painted aside): "
                    "worst %.3f %s\n",
                    worst, worst <= 50 ? "met" : "missed");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_gui_grids: %s\n", error.what());
        status = 1;
    }
    return status;
}
