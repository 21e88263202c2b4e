#pragma once

// The four reports that leave the screen: which view each lists, with its title, its file and
// its columns as that view declares them.

#include <string>
#include <string_view>
#include <vector>

#include "data/table.h"

namespace reports {

struct ReportDefinition {
    std::string name;      // "fornecedores": the command line's and the file names' word
    std::string title;     // "FORNECEDORES": the caption of its screen
    std::string viewName;  // "Table5"
    std::string fileName;  // "tabela.DB", as the view names it
    std::vector<data::FieldDecl> columns;  // the view's fields in declared order
    // Money fields of the file summed at the end of a printed report; they need not be columns.
    std::vector<std::string> totals;
    // The file holds "Data", the date typed by the clerks, so its rows can be limited to a
    // period; the field need not be a column.
    bool dated = false;
};

// The field a report's period is read from.
inline constexpr const char* kDateField = "Data";

// fornecedores, produtos, estoques and resultado, in the report menu's order.
const std::vector<ReportDefinition>& reportDefinitions();

// The report of that name; nullptr when there is none.
const ReportDefinition* findReport(std::string_view name);

// The names for a message: "fornecedores, produtos, estoques ou resultado".
std::string reportNamesText();

// Throws ExportError when `report` cannot be limited to a period: its file holds no date.
void requireDates(const ReportDefinition& report);

}  // namespace reports
