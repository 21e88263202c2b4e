#pragma once

// Reports on paper and as PDF: paged, with the title, the company (or the alias), the period and
// the time of printing at the top of every page, the grid's headings repeated on every page,
// "Página N de M" at the foot and the report's totals at the end, under their columns.

#include <QDateTime>
#include <string>

#include "engine/alias.h"
#include "engine/driver.h"
#include "reports/definitions.h"
#include "reports/export.h"
#include "reports/period.h"

class QPagedPaintDevice;

namespace reports {

// What the top of every page says besides the report's title.
struct PageHeading {
    std::string alias;  // "contabil"
    QDateTime printedAt;
    std::string company = {};  // named instead of the alias when set
    std::string cnpj = {};     // the company's CNPJ, masked: "12.345.678/0001-95"
};

// The heading of the alias's reports: its "empresa" and "cnpj" settings when it has them. Throws
// ExportError for a CNPJ setting that does not hold 14 digits.
PageHeading headingOf(const engine::AliasConfig& alias, const QDateTime& printedAt);

// Paints the rows of `period` of the report read through `driver` on `device` (a printer or a
// PDF writer), on the paper size the device holds: portrait, or landscape when the columns do
// not fit across. Counts the file's rows, then reads the file twice, a batch at a time: once to
// measure the columns and count the pages, once to paint. Money shows in the user's currency
// format. Calls `progress` after each batch. A cancel abandons the pages painted (a printer that
// cannot drop a job prints those). Throws ExportError when the device refuses the pages, and the
// engine's and the view's errors.
ExportSummary paintReport(QPagedPaintDevice& device, engine::Driver& driver,
                          const ReportDefinition& report, const PageHeading& heading,
                          const Progress& progress, const Period& period = {});

// Writes the report as an A4 PDF file at `path`. The file appears only when complete; cancelled
// or failed, nothing is left and what `path` held stays. Throws as paintReport and ExportError
// for the file.
ExportSummary writePdf(engine::Driver& driver, const ReportDefinition& report,
                       const std::string& path, const PageHeading& heading,
                       const Progress& progress, const Period& period = {});

}  // namespace reports
