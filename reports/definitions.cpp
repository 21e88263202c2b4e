#include "reports/definitions.h"

#include <stdexcept>

#include "data/schema.h"

namespace reports {

namespace {

ReportDefinition define(const char* name, const char* title, const char* viewName,
                        std::vector<std::string> totals = {}) {
    for (const data::ViewDeclaration& view : data::viewDeclarations()) {
        if (view.name == viewName)
            return {name, title, view.name, view.fileName, view.fields, std::move(totals)};
    }
    throw std::logic_error(std::string("undeclared view ") + viewName);
}

}  // namespace

const std::vector<ReportDefinition>& reportDefinitions() {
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
        if (index > 0) text += index + 1 == reports.size() ? " ou " : ", ";
        text += reports[index].name;
    }
    return text;
}

}  // namespace reports
