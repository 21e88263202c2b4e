#pragma once

// What every way out of the screen shares: how it reports progress, how it ends, how it fails.

#include <cstddef>
#include <functional>

#include "data/errors.h"

namespace reports {

// How far an export has come, told after each batch of rows. The file's rows are counted before
// the first batch, so the share done is known from the start.
struct ExportProgress {
    // Steps of work done and in all (at least `done`): a row read counts one step in each pass
    // over the file, weighted by what the pass does to it, so that the share done tells the
    // share of time gone.
    std::size_t done = 0;
    std::size_t total = 0;
    // The pages are being painted: a printer has been handed some, which not every printing
    // system can call back.
    bool paging = false;
};

// Told how far the export has come; answers false to stop it.
using Progress = std::function<bool(const ExportProgress& progress)>;

enum class Outcome {
    Written,    // the whole report is in its place
    Cancelled,  // stopped on request; nothing was left behind
};

// How an export ended and what it listed.
struct ExportSummary {
    Outcome outcome = Outcome::Written;
    std::size_t rows = 0;  // rows listed
    // Rows left out of a period because their "Data" is no date; 0 without a period.
    std::size_t undatedRows = 0;
};

// A report file that could not be made: the message names the file and says why, in Portuguese.
class ExportError : public data::Error {
public:
    using data::Error::Error;
};

}  // namespace reports
