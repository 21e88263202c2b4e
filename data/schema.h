#pragma once

// The four table files of alias "contabil" and the fifteen views declared over them.

#include <string>
#include <vector>

#include "data/table.h"
#include "engine/driver.h"

namespace data {

// A view as the window declares it: its name, its file as it names it, its fields in order.
struct ViewDeclaration {
    std::string name;      // "Table1"
    std::string fileName;  // "tabela.DB": file names compare without regard to case
    std::vector<FieldDecl> fields;
};

// The four table files with their columns: "tabela.db", "tabela4.db", "tabela3.db", "tabela2.db".
const std::vector<engine::TableSchema>& tableSchemas();

// Tells `driver` the schemas of the four files, so that it accepts in each only what the program
// keeps there.
void declareTableSchemas(engine::Driver& driver);

// The side table of "tabela4.db" that keeps the access key ("Chave", 44 digits) of every NF-e
// imported and when it was imported ("Importada", "dd/mm/aaaa hh:mm:ss").
const engine::SideTable& importedInvoicesTable();

// Table1 to Table15, in order.
const std::vector<ViewDeclaration>& viewDeclarations();

// True when two table file names name the same file ("tabela.db" and "tabela.DB").
bool sameFileName(const std::string& first, const std::string& second);

}  // namespace data
