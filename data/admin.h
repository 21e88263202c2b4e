#pragma once

// What the admin tool does with an alias: make its four table files and check them against the
// views that the program declares over them.

#include <ostream>

#include "engine/driver.h"

namespace data {

// Exit codes of the admin tool; `./run` reads them.
enum AdminStatus {
    AdminOk = 0,
    AdminProblem = 1,     // a file is damaged or lacks a field, a file holding rows misses its
                          // companions, or the alias is wrong
    AdminNothingYet = 2,  // no file holds a row yet and some are missing or left half made by an
                          // interrupted create: creating them loses nothing
};

// Creates every one of the four table files that does not exist yet, with its schema, and makes
// again each that an interrupted create left half made; other files are left untouched. Prints
// one line per file. AdminProblem when a file could not be created, when one that exists cannot
// be used, or when every file existed already (nothing was created).
AdminStatus createTableFiles(engine::Driver& driver, std::ostream& out);

// Checks each table file without changing it: its pages as `depth` says, and every view
// declared over it. Prints "ok" per sound file, else what is wrong with it and what to do.
AdminStatus checkTableFiles(engine::Driver& driver, std::ostream& out,
                            engine::PageCheck depth = engine::PageCheck::Quick);

}  // namespace data
