#pragma once

// What the admin tool does with an alias: make its four table files and check them against the
// views that the program declares over them.

#include <ostream>

#include "engine/driver.h"

namespace data {

// Exit codes of the admin tool; `./run` reads them.
enum AdminStatus {
    AdminOk = 0,
    AdminProblem = 1,     // a file is missing, damaged or lacks a field; the alias is wrong
    AdminNothingYet = 2,  // none of the four files exists yet
};

// Creates every one of the four table files that does not exist yet, with its schema; files
// that exist are left untouched. Prints one line per file. AdminProblem when a file could not
// be created or when every file existed already (nothing was created).
AdminStatus createTableFiles(engine::Driver& driver, std::ostream& out);

// Opens each table file and checks every view declared over it, printing "ok" per sound file and
// each view's own message for each missing or wrongly kinded field. AdminNothingYet when none of
// the four files exists.
AdminStatus checkTableFiles(engine::Driver& driver, std::ostream& out);

}  // namespace data
