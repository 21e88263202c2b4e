#pragma once

// Reports as CSV the way spreadsheets in Brazil read it: UTF-8 with a byte-order mark, ";"
// between fields, a decimal comma and no thousands separator, RFC 4180 quoting.

#include <string>

#include "data/table.h"
#include "engine/driver.h"
#include "reports/definitions.h"
#include "reports/export.h"

namespace reports {

// One field of a CSV line. Numbers and money are plain numbers with a decimal comma, so that a
// spreadsheet sums them; an empty field is empty. Text is quoted when it holds ";", a quote or a
// line break, and text that a spreadsheet would run as a formula (it begins with "=", "+", "-",
// "@", a tab or a carriage return) gets a leading apostrophe, so it shows as the text it is.
std::string csvField(const engine::Value& value);

// Writes report `report` as read through `driver` to `path`: a heading line with the field
// names, then one line per row, lines ending in CR LF. Calls `progress` after each batch of
// rows. The file appears at `path` only when complete; cancelled or failed, nothing is left and
// what `path` held stays. Throws ExportError and the engine's and the view's errors.
Outcome writeCsv(engine::Driver& driver, const ReportDefinition& report, const std::string& path,
                 const Progress& progress);

}  // namespace reports
