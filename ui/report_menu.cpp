#include "ui/report_menu.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStandardPaths>
#include <QWidget>
#include <stdexcept>

#include "engine/alias.h"
#include "reports/csv.h"
#include "reports/paged/page_layout.h"
#include "reports/period.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

namespace ui {

namespace {

// The folder of the last file chosen in this run; empty before.
QString& lastFolder() {
    static QString folder;
    return folder;
}

// The chosen path, with the extension added when the clerk typed none; remembers its folder.
std::string chosenPath(const std::string& chosen, const std::string& extension) {
    QString path = QString::fromStdString(chosen);
    const QFileInfo info(path);
    if (info.suffix().isEmpty()) path += QLatin1Char('.') + QString::fromStdString(extension);
    lastFolder() = QFileInfo(path).absolutePath();
    return path.toStdString();
}

// The heading names the company of the alias as its settings stand now: an edited aliases.ini
// needs no new start.
reports::PageHeading headingOf(const ReportSource& source) {
    return reports::headingOf(engine::resolveAlias(source.alias), QDateTime::currentDateTime());
}

reports::Progress progressOf(ProgressBox& box) {
    return
        [&box](const reports::ExportProgress& step) { return box.update(step.done, step.total); };
}

// The period last chosen in this run; the whole file before.
PeriodTexts& lastPeriod() {
    static PeriodTexts period;
    return period;
}

// The period a dated report is limited to, asked until the clerk types one that reads or
// cancels; the whole file for a report without dates. Empty when the clerk cancels.
std::optional<reports::Period> choosePeriod(const reports::ReportDefinition& report) {
    if (!report.dated) return reports::Period{};
    for (;;) {
        const std::optional<PeriodTexts> typed =
            Dialogs::current().choosePeriod("Período de " + report.title, lastPeriod());
        if (!typed) return std::nullopt;
        lastPeriod() = *typed;
        try {
            return reports::readPeriod(typed->from, typed->to);
        } catch (const reports::ExportError& error) {
            Dialogs::current().error(errorBoxText(error.what()));
        }
    }
}

// A PDF or CSV has no room for it: the rows a period left out are told once the file is there.
void tellLeftOut(const reports::ExportSummary& summary) {
    if (summary.outcome == reports::Outcome::Written && summary.undatedRows > 0)
        Dialogs::current().message(reports::undatedRowsText(summary.undatedRows));
}

}  // namespace

std::string proposedReportPath(const reports::ReportDefinition& report,
                               const std::string& extension) {
    QString folder = lastFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString name =
        QStringLiteral("%1-%2.%3")
            .arg(QString::fromStdString(report.name), QDate::currentDate().toString(Qt::ISODate),
                 QString::fromStdString(extension));
    return QDir(folder).filePath(name).toStdString();
}

void printReport(const reports::ReportDefinition& report, const ReportSource& source) {
    // 1. The period, then the print dialog over an A4 printer.
    const std::optional<reports::Period> period = choosePeriod(report);
    if (!period) return;
    const reports::PageHeading heading = headingOf(source);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(QString::fromStdString(report.title));
    if (!Dialogs::current().choosePrinter(printer)) return;
    // 2. The pages behind a progress box. The clerk may cancel while the rows are measured;
    //    pages handed to the printer cannot be called back from every printing system, so once
    //    the first goes they all go.
    std::unique_ptr<ProgressBox> box = Dialogs::current().progressBox("Imprimindo " + report.title);
    const reports::Progress progress = [&box](const reports::ExportProgress& step) {
        if (!step.paging) return box->update(step.done, step.total);
        box->forbidCancel();
        box->update(step.done, step.total);
        return true;
    };
    reports::paintReport(printer, source.driver, report, heading, progress, *period);
}

void saveReportAsPdf(const reports::ReportDefinition& report, const ReportSource& source) {
    // 1. The period, then the file dialog proposing the report's name and today's date.
    const std::optional<reports::Period> period = choosePeriod(report);
    if (!period) return;
    const reports::PageHeading heading = headingOf(source);
    const std::optional<std::string> chosen = Dialogs::current().saveFileName(
        "Salvar como PDF", proposedReportPath(report, "pdf"), "PDF (*.pdf)");
    if (!chosen) return;
    // 2. The file behind a progress box; a cancel leaves none.
    std::unique_ptr<ProgressBox> box = Dialogs::current().progressBox("Salvando " + report.title);
    tellLeftOut(reports::writePdf(source.driver, report, chosenPath(*chosen, "pdf"), heading,
                                  progressOf(*box), *period));
}

void exportReportCsv(const reports::ReportDefinition& report, const ReportSource& source) {
    // 1. The period, then the file dialog proposing the report's name and today's date.
    const std::optional<reports::Period> period = choosePeriod(report);
    if (!period) return;
    const std::optional<std::string> chosen = Dialogs::current().saveFileName(
        "Exportar CSV", proposedReportPath(report, "csv"), "CSV (*.csv)");
    if (!chosen) return;
    // 2. The file behind a progress box; a cancel leaves none.
    std::unique_ptr<ProgressBox> box = Dialogs::current().progressBox("Exportando " + report.title);
    tellLeftOut(reports::writeCsv(source.driver, report, chosenPath(*chosen, "csv"),
                                  progressOf(*box), *period));
}

QList<QAction*> attachReportMenu(QWidget* widget, const std::string& reportName,
                                 const ReportSource& source) {
    const reports::ReportDefinition* report = reports::findReport(reportName);
    if (!report) throw std::logic_error("no report " + reportName);
    using Way = void (*)(const reports::ReportDefinition&, const ReportSource&);
    struct Entry {
        const char* caption;
        Way way;
        QKeySequence shortcut;
    };
    const Entry entries[] = {
        {"Imprimir...", printReport, QKeySequence::Print},
        {"Salvar como PDF...", saveReportAsPdf, QKeySequence()},
        {"Exportar CSV...", exportReportCsv, QKeySequence()},
    };
    QList<QAction*> actions;
    for (const Entry& entry : entries) {
        auto* action = new QAction(QString::fromUtf8(entry.caption), widget);
        action->setShortcut(entry.shortcut);
        // Only the shown report screen answers the shortcut.
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, widget, [report, source, way = entry.way] {
            dispatchEvent([&] { way(*report, source); });
        });
        widget->addAction(action);
        actions.append(action);
    }
    widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    return actions;
}

}  // namespace ui
