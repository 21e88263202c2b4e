// quorvane-report: writes a report to a PDF or CSV file, for scripts and scheduled exports.
//
//   quorvane-report NAME --pdf FILE [--de DD/MM/AAAA] [--ate DD/MM/AAAA] [ALIAS]
//   quorvane-report NAME --csv FILE [--de DD/MM/AAAA] [--ate DD/MM/AAAA] [ALIAS]
//   quorvane-report --help
//
// NAME is fornecedores, produtos, estoques or resultado; ALIAS defaults to "contabil". --de and
// --ate limit the rows to a period by their "Data". The file appears only when complete. Exit
// codes: 0 the file is written (or the usage shown on request); 1 it is not, and standard error
// says why.

#include <signal.h>

#include <QDateTime>
#include <QGuiApplication>
#include <iostream>
#include <optional>
#include <string>

#include "engine/alias.h"
#include "reports/csv.h"
#include "reports/definitions.h"
#include "reports/paged/page_layout.h"
#include "reports/period.h"
#include "ui/application.h"

namespace {

constexpr int kWritten = 0;
constexpr int kNotWritten = 1;

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

// An interrupted export stops at its next batch and leaves no file behind.
void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// The toolkit's own notices (a missing runtime directory under cron, say) are no concern of a
// script reading this tool's standard error; its failures still show.
void keepToolkitQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << qPrintable(qFormatLogMessage(type, context, message)) << '\n';
}

int fail(const std::string& message) {
    std::cerr << "quorvane-report: " << message << '\n';
    return kNotWritten;
}

const char* const kUsage =
    "uso: quorvane-report RELATÓRIO --pdf ARQUIVO [--de DD/MM/AAAA] [--ate DD/MM/AAAA] [ALIAS]\n"
    "     quorvane-report RELATÓRIO --csv ARQUIVO [--de DD/MM/AAAA] [--ate DD/MM/AAAA] [ALIAS]\n"
    "     quorvane-report --help\n";

void printUsage(std::ostream& out) {
    out << kUsage << "RELATÓRIO: " << reports::reportNamesText()
        << "; ALIAS: \"contabil\" quando omitido.\n"
           "--de e --ate limitam as linhas ao período pela \"Data\" (estoques e resultado); as\n"
           "linhas cuja \"Data\" não é uma data ficam de fora e são contadas num aviso.\n"
           "O PDF nomeia a empresa de \"empresa\" e \"cnpj\" na seção do alias em aliases.ini.\n"
           "Sai com 0 quando o arquivo foi gravado e com 1 e o motivo quando não foi.\n";
}

int usage() {
    printUsage(std::cerr);
    return kNotWritten;
}

// What the command line asks for.
struct Request {
    std::string name;
    std::string format;  // "--pdf" or "--csv"
    std::string path;
    std::string from;  // as typed; empty when not given
    std::string to;
    std::string alias = "contabil";
};

// Reads the command line; empty when it breaks the usage.
std::optional<Request> readRequest(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    Request request;
    request.name = argv[1];
    bool aliasGiven = false;
    for (int index = 2; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool takesValue =
            argument == "--pdf" || argument == "--csv" || argument == "--de" || argument == "--ate";
        if (takesValue) {
            if (index + 1 >= argc) return std::nullopt;
            const std::string value = argv[++index];
            if (argument == "--de" || argument == "--ate") {
                std::string& limit = argument == "--de" ? request.from : request.to;
                if (!limit.empty()) return std::nullopt;
                limit = value;
            } else {
                if (!request.format.empty()) return std::nullopt;
                request.format = argument;
                request.path = value;
            }
        } else if (argument.rfind("--", 0) == 0 || aliasGiven) {
            return std::nullopt;
        } else {
            request.alias = argument;
            aliasGiven = true;
        }
    }
    if (request.format.empty()) return std::nullopt;
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    // 1. Read the command line; the usage on request goes to standard output.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        printUsage(std::cout);
        return kWritten;
    }
    const std::optional<Request> request = readRequest(argc, argv);
    if (!request) return usage();
    const reports::ReportDefinition* report = reports::findReport(request->name);
    if (!report)
        return fail("relatório desconhecido \"" + request->name + "\"; use " +
                    reports::reportNamesText());
    reports::Period period;
    try {
        period = reports::readPeriod(request->from, request->to);
        if (period.limited()) reports::requireDates(*report);
    } catch (const std::exception& error) {
        return fail(error.what());
    }

    // 2. Fonts and the currency format come from the window toolkit, which needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(keepToolkitQuiet);
    QGuiApplication application(argc, argv);
    ui::Application::applySystemRegionalSettings();
    stopOnSignals();

    // 3. Write the file.
    const reports::Progress progress = [](const reports::ExportProgress&) {
        return stopRequested == 0;
    };
    reports::ExportSummary summary;
    try {
        const engine::AliasConfig alias = engine::resolveAlias(request->alias);
        std::unique_ptr<engine::Driver> driver = engine::openAlias(alias);
        if (request->format == "--csv") {
            summary = reports::writeCsv(*driver, *report, request->path, progress, period);
        } else {
            const reports::PageHeading heading =
                reports::headingOf(alias, QDateTime::currentDateTime());
            summary = reports::writePdf(*driver, *report, request->path, heading, progress, period);
        }
        if (summary.outcome == reports::Outcome::Cancelled)
            return fail("exportação interrompida; nenhum arquivo gravado");
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    if (summary.undatedRows > 0)
        std::cerr << "quorvane-report: aviso: " << reports::undatedRowsText(summary.undatedRows)
                  << '\n';
    std::cout << report->title << ": " << summary.rows << (summary.rows == 1 ? " linha" : " linhas")
              << " em " << request->path;
    if (period.limited()) std::cout << " (" << reports::periodText(period) << ")";
    std::cout << '\n';
    return kWritten;
}
