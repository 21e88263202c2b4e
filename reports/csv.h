#pragma once

// Reports as CSV the way spreadsheets in Brazil read it: UTF-8 with a byte-order mark, ";"
// between fields, a decimal comma and no thousands separator, RFC 4180 quoting.

#include <string>

#include "engine/driver.h"
#include "reports/cells.h"
#include "reports/definitions.h"
#include "reports/export.h"
#include "reports/period.h"

namespace reports {

// One field of a CSV line, for a value written as `format` says; an empty value is an empty
// field. Money is a plain number to the cent and other numbers are plain numbers, with a decimal
// comma, so that a spreadsheet sums them as printed. A CNPJ and an IE are texts, so that the
// spreadsheet keeps their leading zeros. A text loses the blanks after its end (those a name cut
// to its field's width keeps) and is quoted when it holds ";", a quote or a line break. A text
// the spreadsheet would keep as text only in this form, or would run as a formula (it begins
// with "=", "+", "-", "@", a tab or a carriage return), is written as the formula ="text", which
// shows exactly that text and runs nothing.
std::string csvField(const engine::Value& value, CellFormat format);

// Writes report `report` as read through `driver` to `path`: a heading line with the field
// names, then one line per row of `period`, lines ending in CR LF. Calls `progress` after each
// batch of rows. The file appears at `path` only when complete; cancelled or failed, nothing is
// left and what `path` held stays. Throws ExportError and the engine's and the view's errors.
ExportSummary writeCsv(engine::Driver& driver, const ReportDefinition& report,
                       const std::string& path, const Progress& progress,
                       const Period& period = {});

}  // namespace reports
