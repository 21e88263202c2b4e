// quorvane-report: writes a report to a PDF or CSV file, for scripts and scheduled exports.
//
//   quorvane-report NAME --pdf FILE [ALIAS]
//   quorvane-report NAME --csv FILE [ALIAS]
//
// NAME is fornecedores, produtos, estoques or resultado; ALIAS defaults to "contabil". The file
// appears only when complete. Exit codes: 0 the file is written; 1 it is not, and standard error
// says why.

#include <signal.h>

#include <QDateTime>
#include <QGuiApplication>
#include <iostream>
#include <string>

#include "engine/alias.h"
#include "reports/csv.h"
#include "reports/definitions.h"
#include "reports/paged/page_layout.h"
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

int usage() {
    std::cerr << "uso: quorvane-report RELATÓRIO --pdf ARQUIVO [ALIAS]\n"
                 "     quorvane-report RELATÓRIO --csv ARQUIVO [ALIAS]\n"
                 "RELATÓRIO: "
              << reports::reportNamesText() << "; ALIAS: \"contabil\" quando omitido.\n";
    return kNotWritten;
}

}  // namespace

int main(int argc, char** argv) {
    // 1. Read the command line.
    if (argc < 4 || argc > 5) return usage();
    const std::string name = argv[1];
    const std::string format = argv[2];
    const std::string path = argv[3];
    const std::string alias = argc == 5 ? argv[4] : "contabil";
    if (format != "--pdf" && format != "--csv") return usage();
    const reports::ReportDefinition* report = reports::findReport(name);
    if (!report)
        return fail("relatório desconhecido \"" + name + "\"; use " + reports::reportNamesText());

    // 2. Fonts and the currency format come from the window toolkit, which needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(keepToolkitQuiet);
    QGuiApplication application(argc, argv);
    ui::Application::applySystemRegionalSettings();
    stopOnSignals();

    // 3. Write the file.
    std::size_t rows = 0;
    const reports::Progress progress = [&rows](std::size_t done, std::size_t) {
        rows = done;
        return stopRequested == 0;
    };
    try {
        std::unique_ptr<engine::Driver> driver = engine::openAlias(engine::resolveAlias(alias));
        const reports::Outcome outcome =
            format == "--csv" ? reports::writeCsv(*driver, *report, path, progress)
                              : reports::writePdf(*driver, *report, path,
                                                  {alias, QDateTime::currentDateTime()}, progress);
        if (outcome == reports::Outcome::Cancelled)
            return fail("exportação interrompida; nenhum arquivo gravado");
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    std::cout << report->title << ": " << rows << (rows == 1 ? " linha" : " linhas") << " em "
              << path << '\n';
    return kWritten;
}
