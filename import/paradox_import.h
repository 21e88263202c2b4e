#pragma once

// The import of the old program's four Paradox tables ("tabela.db", "tabela4.db", "tabela3.db",
// "tabela2.db", with their companion files) into the alias's table files.

#include <ostream>
#include <string>

#include "data/admin.h"
#include "engine/driver.h"

namespace paradox {

struct ImportOptions {
    bool append = false;  // add the rows after those the alias holds; refused otherwise
    bool dryRun = false;  // read and convert everything, store nothing
};

// Reads the four Paradox tables in `directory`, never changing them, and stores their rows, in
// each file's own order, after the rows of the alias's files, all in one unit of work: fields
// matched by name, text from the code page the header states to UTF-8 exactly, empty fields
// empty, numbers and money as they are, texts longer than the field cut with a warning naming the
// record. The alias's four files are made when it has none; a non-empty alias is refused unless
// appending. Prints each warning and refusal to `problems` and a summary per file to `out`.
// AdminOk when every row was stored (or would be, in a dry run); AdminProblem otherwise, with
// nothing stored.
data::AdminStatus importTables(engine::Driver& driver, const std::string& directory,
                               const ImportOptions& options, std::ostream& out,
                               std::ostream& problems);

}  // namespace paradox
