/*
 * Builds the list of exportable reports by joining a few fixed names and titles to the declared
 * views and file schemas. The list is made once, on first use, and the lookup, the names text and
 * the period check all read it, so a report added there reaches them all.
 */
#include "reports/definitions.h"

#include <stdexcept>

#include "data/schema.h"
#include "reports/export.h"

namespace reports {

namespace {

// Looks in the file's schema, not the view's fields, since a view may leave the date out. A file
// with no schema counts as undated.
bool holdsDates(const std::string& fileName) {
    for (const engine::TableSchema& schema : data::tableSchemas()) {
        if (!data::sameFileName(schema.fileName, fileName)) continue;
        for (const engine::ColumnSpec& column : schema.columns)
            if (column.name == kDateField) return true;
    }
    return false;
}

// The braces fill ReportDefinition by position, so their order must follow the order of its
// members.
ReportDefinition define(const char* name, const char* title, const char* viewName,
                        std::vector<std::string> totals = {}) {
    for (const data::ViewDeclaration& view : data::viewDeclarations()) {
        if (view.name == viewName)
            return {name,
                    title,
                    view.name,
                    view.fileName,
                    view.fields,
                    std::move(totals),
                    holdsDates(view.fileName)};
    }
    // Reached while the list is first built, so a wrong view name fails on the first use of any
    // report.
    throw std::logic_error(std::string("undeclared view ") + viewName);
}

}  // namespace

const std::vector<ReportDefinition>& reportDefinitions() {
    // Never changed after it is built, so the pointers findReport gives out stay valid while the
    // program runs.
    static const std::vector<ReportDefinition> reports = {
        define("fornecedores", "FORNECEDORES", "Table5"),
        define("produtos", "PRODUTOS", "Table6"),
        define("estoques", "ESTOQUES", "Table15"),
        define("resultado", "RESULTADO GERENCIAL", "Table11",
               {"Total", "Receita", "PIS", "COFINS", "ICMS", "Impostos", "Lucro"}),
    };
    return reports;
}

const ReportDefinition* findReport(std::string_view name) {
    for (const ReportDefinition& report : reportDefinitions()) {
        if (report.name == name) return &report;
    }
    return nullptr;
}

std::string reportNamesText() {
    const std::vector<ReportDefinition>& reports = reportDefinitions();
    std::string text;
    for (std::size_t index = 0; index < reports.size(); ++index) {
        // With four names, the second and third follow a comma and the last follows " ou ".
        if (index > 0) text += index + 1 == reports.size() ? " ou " : ", ";
        text += reports[index].name;
    }
    return text;
}

// The refusal lists the reports that do accept a period, gathered from the same list, so it stays
// right when reports change.
void requireDates(const ReportDefinition& report) {
    if (report.dated) return;
    std::string dated;
    for (const ReportDefinition& other : reportDefinitions()) {
        if (!other.dated) continue;
        if (!dated.empty()) dated += " e ";
        dated += other.name;
    }
    throw ExportError("O relatório " + report.name + " não se limita a um período: o arquivo " +
                      report.fileName + " não tem o campo \"" + kDateField +
                      "\" (um período serve a " + dated + ")");
}

}  // namespace reports
