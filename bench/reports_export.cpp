// Exports the management result report (tabela3.db, seven columns and seven totals) of 10,000
// and 100,000 rows to CSV and to PDF, each in a process of its own so that its peak memory is its
// own, beside a raw `sqlite3 -csv` dump of the same rows and columns. Prints
// "case rows wall_ms export_ms measure_ms peak_rss_mib output_mib" per case; wall_ms counts the
// whole process, export_ms only the export inside it, measure_ms the PDF's first pass over the
// rows (counting them included) before its pages are painted.
//
//     bench_reports_export [PARENT_DIRECTORY]   (default: the system's temporary directory)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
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

const char* const kReport = "resultado";

// The child: one export, its time and the time its pages began, in milliseconds, on standard
// output.
int exportOnce(int argc, char** argv, const std::string& format, const std::string& directory,
               const std::string& output) {
    std::unique_ptr<QGuiApplication> application;
    if (format == "pdf") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    auto driver = engine::sqlite::openDriver(directory);
    const reports::ReportDefinition& report = *reports::findReport(kReport);
    const auto start = Clock::now();
    std::optional<Clock::time_point> paging;
    const reports::Progress progress = [&paging](const reports::ExportProgress& step) {
        if (step.paging && !paging) paging = Clock::now();
        return true;
    };
    if (format == "pdf")
        reports::writePdf(*driver, report, output, {"contabil", QDateTime::currentDateTime()},
                          progress);
    else
        reports::writeCsv(*driver, report, output, progress);
    const auto since = [start](Clock::time_point moment) {
        return std::chrono::duration<double, std::milli>(moment - start).count();
    };
    if (paging)
        std::printf("%.1f %.1f\n", since(Clock::now()), since(*paging));
    else
        std::printf("%.1f -\n", since(Clock::now()));
    return 0;
}

struct Run {
    double wallMilliseconds = 0;
    double peakMiB = 0;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--export")
        return exportOnce(argc, argv, argv[2], argv[3], argv[4]);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const engine::TableSchema& sales = bench::schemaOf("tabela3.db");
    int status = 0;
    try {
        const bench::ScratchDirectory scratch(argc > 1 ? fs::path(argv[1])
                                                       : fs::temp_directory_path());
        const fs::path& root = scratch.path();
        std::string columns;
        for (const data::FieldDecl& field : reports::findReport(kReport)->columns)
            columns += (columns.empty() ? "" : ", ") + bench::quoted(field.name);
        const std::string dumpSql = "SELECT " + columns + " FROM " +
                                    bench::quoted(bench::stemOf(sales.fileName)) + " ORDER BY " +
                                    bench::kOrderColumn;
        std::printf("case rows wall_ms export_ms measure_ms peak_rss_mib output_mib\n");
        for (std::size_t rows : {std::size_t(10000), std::size_t(100000)}) {
            const fs::path directory = root / ("rows" + std::to_string(rows));
            auto driver = engine::sqlite::openDriver(directory.string());
            driver->create(sales);
            driver.reset();
            const std::string file = (directory / sales.fileName).string();
            bench::fillFile(file, sales, rows);

            for (const char* format : {"csv", "pdf"}) {
                const std::string output = (root / ("export." + std::string(format))).string();
                const std::string timing = (root / "timing.txt").string();
                const Run run =
                    runProcess({self, "--export", format, directory.string(), output}, timing);
                std::printf("%s %zu %.0f %s %.1f %.1f\n", format, rows, run.wallMilliseconds,
                            firstLine(timing).c_str(), run.peakMiB, mebibytes(output));
                std::fflush(stdout);
            }
            const std::string dump = (root / "dump.csv").string();
            const Run raw = runProcess({"sqlite3", "-csv", file, dumpSql}, dump);
            std::printf("sqlite3_csv %zu %.0f - - %.1f %.1f\n", rows, raw.wallMilliseconds,
                        raw.peakMiB, mebibytes(dump));
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_reports_export: %s\n", error.what());
        status = 1;
    }
    return status;
}
