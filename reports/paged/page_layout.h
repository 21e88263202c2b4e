#pragma once

// Reports on paper and as PDF: paged, with the title, the alias and the time of printing at the
// top of every page, the grid's headings repeated on every page, "Página N de M" at the foot and
// the report's totals at the end.

#include <QDateTime>
#include <string>

#include "engine/driver.h"
#include "reports/definitions.h"
#include "reports/export.h"

class QPagedPaintDevice;

namespace reports {

// What the top of every page says besides the report's title.
struct PageHeading {
    std::string alias;  // "contabil"
    QDateTime printedAt;
};

// Paints the report read through `driver` on `device` (a printer or a PDF writer), on the paper
// size the device holds: portrait, or landscape when the columns do not fit across. Reads the
// file twice, a batch at a time: once to measure the columns and count the pages, once to paint.
// Money shows in the user's currency format. Calls `progress` after each batch: with 0 rows in
// all while measuring, with the rows in all while painting. A cancel abandons the pages painted
// (a printer that cannot drop a job prints those). Throws ExportError when the device refuses the
// pages, and the engine's and the view's errors.
Outcome paintReport(QPagedPaintDevice& device, engine::Driver& driver,
                    const ReportDefinition& report, const PageHeading& heading,
                    const Progress& progress);

// Writes the report as an A4 PDF file at `path`. The file appears only when complete; cancelled
// or failed, nothing is left and what `path` held stays. Throws as paintReport and ExportError
// for the file.
Outcome writePdf(engine::Driver& driver, const ReportDefinition& report, const std::string& path,
                 const PageHeading& heading, const Progress& progress);

}  // namespace reports
