#pragma once

// What every way out of the screen shares: how it reports progress, how it ends, how it fails.

#include <cstddef>
#include <functional>

#include "data/errors.h"

namespace reports {

// Told, after each batch of rows, the rows done so far and the rows in all (0 while not known
// yet). Answers false to stop the export.
using Progress = std::function<bool(std::size_t rowsDone, std::size_t rowsTotal)>;

enum class Outcome {
    Written,    // the whole report is in its place
    Cancelled,  // stopped on request; nothing was left behind
};

// A report file that could not be made: the message names the file and says why, in Portuguese.
class ExportError : public data::Error {
public:
    using data::Error::Error;
};

}  // namespace reports
