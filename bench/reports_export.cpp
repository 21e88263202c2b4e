// Exports the stock report ("estoques", tabela2.db, five columns) and the management result
// report ("resultado", tabela3.db, seven columns and seven totals) of 10,000 to 1,000,000 rows to
// CSV and to PDF, each export in a process of its own so that its peak memory is its own, and a
// few times each for the median. The PDF export is set beside the CSV export of the same run, and
// the CSV export beside a raw `sqlite3 -csv` dump of the same rows and columns. Prints
// "case rows ours_ms raw_ms ratio wall_ms peak_rss_mib output_mib" per case; ours_ms and raw_ms
// count only the export inside its process (the whole `sqlite3` process for the dump), wall_ms
// the whole process.
//
//     bench_reports_export [ROWS...] [PARENT_DIRECTORY]   (default: 10000 100000 1000000 rows, in
//                                                          the system's temporary directory)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/sqlite/sqlite_driver.h"
#include "plain_sqlite.h"
#include "reports/csv.h"
#include "reports/definitions.h"
#include "reports/paged/page_layout.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

// The child: one export of `reportName`, its time in milliseconds on standard output.
int exportOnce(int argc, char** argv, const std::string& format, const std::string& reportName,
               const std::string& directory, const std::string& output) {
    std::unique_ptr<QGuiApplication> application;
    if (format == "pdf") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    auto driver = engine::sqlite::openDriver(directory);
    const reports::ReportDefinition& report = *reports::findReport(reportName);
    const auto start = Clock::now();
    if (format == "pdf")
        reports::writePdf(*driver, report, output, {"contabil", QDateTime::currentDateTime()},
                          nullptr);
    else
        reports::writeCsv(*driver, report, output, nullptr);
    std::printf("%.1f\n", std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return 0;
}

struct Run {
    double wallMilliseconds = 0;
    double peakMiB = 0;
    double exportMilliseconds = 0;  // as the child says; the wall time for a raw dump
};

// Runs a program with its standard output in `stdoutPath`; its wall time and peak memory.
Run runProcess(const std::vector<std::string>& arguments, const std::string& stdoutPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Run run;
    run.wallMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
    return run;
}

std::string firstLine(const std::string& path) {
    std::ifstream input(path);
    std::string line;
    std::getline(input, line);
    return line;
}

double mebibytes(const std::string& path) {
    return static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
}

// The run of the median export time among `runs` runs of the same export.
Run medianRun(int runs, const std::function<Run()>& once) {
    std::vector<Run> done;
    for (int run = 0; run < runs; ++run) done.push_back(once());
    std::sort(done.begin(), done.end(), [](const Run& first, const Run& second) {
        return first.exportMilliseconds < second.exportMilliseconds;
    });
    return done[done.size() / 2];
}

void printRun(const std::string& name, std::size_t rows, const Run& run, double raw,
              const std::string& output) {
    std::printf("%s %zu %.1f %.1f %.2f %.0f %.1f %.1f\n", name.c_str(), rows,
                run.exportMilliseconds, raw, raw > 0 ? run.exportMilliseconds / raw : 0,
                run.wallMilliseconds, run.peakMiB, mebibytes(output));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--export")
        return exportOnce(argc, argv, argv[2], argv[3], argv[4], argv[5]);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    int status = 0;
    try {
        const bench::Arguments arguments =
            bench::readArguments(argc, argv, {10000, 100000, 1000000});
        const bench::ScratchDirectory scratch(arguments.parent);
        const fs::path& root = scratch.path();
        std::printf("case rows ours_ms raw_ms ratio wall_ms peak_rss_mib output_mib\n");
        for (const std::size_t rows : arguments.rowCounts) {
            for (const char* reportName : {"estoques", "resultado"}) {
                const reports::ReportDefinition& report = *reports::findReport(reportName);
                const engine::TableSchema& table = bench::schemaOf(report.fileName);
                const fs::path directory = root / ("rows" + std::to_string(rows));
                const std::string file = (directory / table.fileName).string();
                if (!fs::exists(file)) {
                    auto driver = engine::sqlite::openDriver(directory.string());
                    driver->create(table);
                    driver.reset();
                    bench::fillFile(file, table, rows);
                }
                const auto exported = [&](const char* format) {
                    const std::string output = (root / ("export." + std::string(format))).string();
                    const std::string timing = (root / "timing.txt").string();
                    const Run run = medianRun(kRuns, [&] {
                        Run once = runProcess(
                            {self, "--export", format, reportName, directory.string(), output},
                            timing);
                        once.exportMilliseconds = std::stod(firstLine(timing));
                        return once;
                    });
                    return std::make_pair(run, output);
                };
                std::string columns;
                for (const data::FieldDecl& field : report.columns)
                    columns += (columns.empty() ? "" : ", ") + bench::quoted(field.name);
                const std::string dumpSql = "SELECT " + columns + " FROM " +
                                            bench::quoted(bench::stemOf(table.fileName)) +
                                            " ORDER BY " + bench::kOrderColumn;
                const std::string dump = (root / "dump.csv").string();
                const Run raw = medianRun(kRuns, [&] {
                    Run once = runProcess({"sqlite3", "-csv", file, dumpSql}, dump);
                    once.exportMilliseconds = once.wallMilliseconds;
                    return once;
                });
                const auto [csv, csvOutput] = exported("csv");
                printRun(std::string("csv_") + reportName, rows, csv, raw.exportMilliseconds,
                         csvOutput);
                const auto [pdf, pdfOutput] = exported("pdf");
                printRun(std::string("pdf_") + reportName, rows, pdf, csv.exportMilliseconds,
                         pdfOutput);
                printRun(std::string("sqlite3_csv_") + reportName, rows, raw, 0, dump);
                if (std::string(reportName) == "estoques" && rows == arguments.rowCounts.back())
                    std::printf(
                        "target pdf_estoques %zu %.2f x the CSV export (at most 4) %s\n", rows,
                        pdf.exportMilliseconds / csv.exportMilliseconds,
                        pdf.exportMilliseconds <= 4 * csv.exportMilliseconds ? "met" : "missed");
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_reports_export: %s\n", error.what());
        status = 1;
    }
    return status;
}
