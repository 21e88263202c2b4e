#pragma once

// The ways a report leaves its screen: printed, saved as PDF, exported as CSV, from a context
// menu and Ctrl+P.

#include <QList>
#include <string>

#include "engine/driver.h"
#include "reports/definitions.h"

class QAction;
class QWidget;

namespace ui {

// Where a report reads its rows, and the alias whose settings (its company) its pages name.
struct ReportSource {
    engine::Driver& driver;
    std::string alias;
};

// Each asks through the dialog service (the period of a report with dates, the print dialog or
// the file dialog, then a progress box that can cancel) and writes the report; a cancel leaves
// no file, and rows a period left out for a "Data" that is no date are told in a message box.
// Failures are thrown, for the handler dispatcher to show.
void printReport(const reports::ReportDefinition& report, const ReportSource& source);
void saveReportAsPdf(const reports::ReportDefinition& report, const ReportSource& source);
void exportReportCsv(const reports::ReportDefinition& report, const ReportSource& source);

// What the file dialog proposes: the report's name and today's date with `extension`
// ("fornecedores-2004-06-02.pdf"), in the folder last chosen, at first the documents folder.
std::string proposedReportPath(const reports::ReportDefinition& report,
                               const std::string& extension);

// Gives `widget` the context menu "Imprimir..." (Ctrl+P), "Salvar como PDF..." and
// "Exportar CSV..." of report `reportName` (fornecedores, produtos, estoques, resultado); the
// shortcut works while `widget` is shown. Returns the three actions in that order. Throws
// std::logic_error for a name that is no report.
QList<QAction*> attachReportMenu(QWidget* widget, const std::string& reportName,
                                 const ReportSource& source);

}  // namespace ui
