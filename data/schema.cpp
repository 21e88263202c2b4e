/*
 * Declares the columns of the table files once and derives the views' field lists from them.
 * tableSchemas is the single source of kinds and widths; declare looks up a view's file there by
 * name and copies each named column's kind and width into a field. Each list is a function-local
 * static, built on first call and then shared, so viewDeclarations brings about the building of
 * tableSchemas, and that of importedInvoicesTable, whatever the order of calls.
 * declareTableSchemas passes the same schemas to the driver, so views and driver work from one
 * description.
 */
#include "data/schema.h"

#include <stdexcept>

namespace data {

namespace {

using engine::ColumnKind;

engine::ColumnSpec text(const char* name, int width) {
    return {name, ColumnKind::Text, width};
}
engine::ColumnSpec number(const char* name) {
    return {name, ColumnKind::Number, 0};
}
engine::ColumnSpec money(const char* name) {
    return {name, ColumnKind::Money, 0};
}

// Changes A to Z only; bytes of accented letters pass through as they are, independent of the
// locale.
char lowerAscii(char character) {
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                : character;
}

// A view's field takes the kind of its file's column, and a text field the column's width.
ViewDeclaration declare(const char* viewName, const char* fileName,
                        std::initializer_list<const char*> fieldNames) {
    const engine::TableSchema* schema = nullptr;
    // The pointers taken here and below stay valid because they lead into a static const vector
    // that is not altered once built.
    for (const engine::TableSchema& candidate : tableSchemas()) {
        if (sameFileName(candidate.fileName, fileName)) schema = &candidate;
    }
    ViewDeclaration view{viewName, fileName, {}};
    for (const char* fieldName : fieldNames) {
        const engine::ColumnSpec* column = nullptr;
        for (const engine::ColumnSpec& candidate : schema->columns) {
            // Column names, unlike file names, must match exactly, with case, accents and full
            // stops: "C.U." or "Endereço" spelt otherwise ends in the exception below.
            if (candidate.name == fieldName) column = &candidate;
        }
        // Thrown while viewDeclarations builds its list, so a misspelt field name shows up at the
        // first call and not when the view is used.
        if (!column) throw std::logic_error(std::string("undeclared column ") + fieldName);
        switch (column->kind) {
            case ColumnKind::Text:
                // The width comes from the file and not from the view, so "Nome" holds 40 in
                // Table1, Table5 and Table8 alike. Number and money fields carry 0, as their
                // columns do.
                view.fields.push_back({fieldName, FieldKind::String, column->width});
                break;
            case ColumnKind::Number:
                view.fields.push_back({fieldName, FieldKind::Float, 0});
                break;
            case ColumnKind::Money:
                view.fields.push_back({fieldName, FieldKind::Currency, 0});
                break;
            default:
                throw std::logic_error(std::string("no field kind for column ") + fieldName);
        }
    }
    return view;
}

}  // namespace

bool sameFileName(const std::string& first, const std::string& second) {
    // Comparing sizes first also lets the loop index both names with one counter.
    if (first.size() != second.size()) return false;
    for (std::size_t index = 0; index < first.size(); ++index) {
        if (lowerAscii(first[index]) != lowerAscii(second[index])) return false;
    }
    return true;
}

const engine::SideTable& importedInvoicesTable() {
    static const engine::SideTable table{
        "nfe_importadas", {text("Chave", 44), text("Importada", 19)}, "Chave"};
    return table;
}

// A new column goes here before any view can name it. Text widths limit more than the views: the
// stock code cuts its dates and product names to the widths given for "tabela2.db".
const std::vector<engine::TableSchema>& tableSchemas() {
    static const std::vector<engine::TableSchema> schemas = {
        // The product searches look for a text inside the product names.
        {"tabela.db",
         {text("Nome", 40), text("Endereço", 40), number("CNPJ"), number("IE"),
          text("Produtos", 30), text("Codigo", 7), money("Valor"), money("C.U."), money("ICMS")},
         {{"Produtos", engine::TextLookup::Contains}}},
        // Beside the acquisitions, the access key of each NF-e imported, so that none is
        // imported twice.
        {"tabela4.db",
         {text("Data", 10), number("Número"), number("Quantidade"), money("Valor"), money("C.U."),
          money("Total"), money("ICMS"), text("Produto", 15)},
         {},
         {importedInvoicesTable()}},
        {"tabela3.db",
         {text("Data", 10), text("Produto", 15), number("Quantidade"), money("C.U."),
          money("Total"), money("PV"), money("Receita"), money("PIS"), money("COFINS"),
          money("ICMS"), money("Impostos"), money("Lucro")}},
        // "Produto" is declared without a size by every view of this file, so it holds 20. The
        // stock searches look for a product's next balance row by its exact name.
        {"tabela2.db",
         {text("Data", 10), text("Produto", 20), number("Quantidade"), money("C.U."),
          money("Total")},
         {{"Produto", engine::TextLookup::Equal}}},
    };
    return schemas;
}

// Passes on every schema, including its text lookups and, for "tabela4.db", the side table.
void declareTableSchemas(engine::Driver& driver) {
    for (const engine::TableSchema& schema : tableSchemas()) driver.declareSchema(schema);
}

// Several views share one file with different fields or field order: Table4, Table13, Table14 and
// Table15 all lie over "tabela2.db". The order of the entries matters, as callers are promised
// Table1 to Table15 in sequence.
const std::vector<ViewDeclaration>& viewDeclarations() {
    static const std::vector<ViewDeclaration> views = {
        declare("Table1", "tabela.db",
                {"Nome", "CNPJ", "IE", "Produtos", "Codigo", "Valor", "C.U.", "Endereço", "ICMS"}),
        declare("Table2", "tabela4.db",
                {"Data", "Quantidade", "C.U.", "Número", "Valor", "Produto", "Total", "ICMS"}),
        declare("Table3", "tabela3.db",
                {"Data", "C.U.", "Quantidade", "PIS", "COFINS", "ICMS", "Receita", "Lucro", "PV",
                 "Produto", "Total", "Impostos"}),
        declare("Table4", "tabela2.db", {"Data", "Produto", "Quantidade", "C.U.", "Total"}),
        declare("Table5", "tabela.DB", {"Nome", "Endereço", "CNPJ", "IE", "Produtos"}),
        declare("Table6", "tabela.DB", {"Produtos"}),
        declare("Table7", "tabela3.db", {"PV", "PIS", "COFINS", "ICMS", "Receita", "Lucro"}),
        declare("Table8", "tabela.DB", {"Produtos", "Codigo", "Valor", "C.U.", "ICMS", "Nome"}),
        declare("Table9", "tabela3.db", {"Data", "Produto", "Quantidade", "C.U.", "Total"}),
        declare("Table10", "tabela4.db", {"Data", "Produto", "Quantidade", "C.U.", "Total"}),
        declare("Table11", "tabela3.DB",
                {"Produto", "PV", "Receita", "PIS", "COFINS", "ICMS", "Lucro"}),
        declare("Table12", "tabela4.DB",
                {"Data", "Quantidade", "C.U.", "Total", "ICMS", "Número", "Valor", "Produto"}),
        declare("Table13", "tabela2.DB", {"Data", "C.U.", "Quantidade", "Total", "Produto"}),
        declare("Table14", "tabela2.DB", {"Data", "C.U.", "Quantidade", "Total", "Produto"}),
        declare("Table15", "tabela2.DB", {"Data", "C.U.", "Quantidade", "Total", "Produto"}),
    };
    return views;
}

}  // namespace data
