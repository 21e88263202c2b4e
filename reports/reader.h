#pragma once

// Reading a report's rows from its table file, a batch at a time.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/numbers.h"
#include "engine/driver.h"
#include "reports/definitions.h"

namespace reports {

// One row of a report as the file holds it.
struct ReportRow {
    std::vector<engine::Value> cells;        // one per report column
    std::vector<engine::Value> totalFields;  // one per total field, when read WithTotals
};

// Reads a report's rows in the file's own order, a batch at a time, so that what it holds does
// not grow with the file. Reads what the file holds: rows pending in a view are not there yet.
class ReportReader {
public:
    // Rows asked of the engine at a time.
    static constexpr std::size_t kBatchRows = 500;

    enum Fields {
        ColumnsOnly,  // total fields are neither checked nor read
        WithTotals,
    };

    // Opens the report's file through `driver` and checks its fields as the report's view does;
    // throws the engine's error or the view's ("Table11: Field 'Impostos' not found").
    ReportReader(engine::Driver& driver, const ReportDefinition& report, Fields fields);
    ~ReportReader();

    // The next rows in order, at most kBatchRows; empty once the file is read to its end.
    const std::vector<ReportRow>& nextBatch();
    // Starts again from the first row.
    void rewind();
    // Rows handed out since the start or the last rewind.
    std::size_t rowsRead() const { return rowsRead_; }

private:
    std::unique_ptr<engine::TableFile> file_;
    std::vector<std::size_t> cellColumns_;   // file column of each report column
    std::vector<std::size_t> totalColumns_;  // file column of each total field
    std::optional<std::string> lastKey_;
    std::vector<ReportRow> batch_;
    std::size_t rowsRead_ = 0;
    bool atEnd_ = false;
};

// The sums of a report's total fields, carried in extended precision and rounded to double only
// when read.
class Totals {
public:
    explicit Totals(const ReportDefinition& report);
    // Adds a row's total fields; an empty field adds 0. Throws FloatError on overflow.
    void add(const ReportRow& row);
    // The sum of total field `index`, rounded to double.
    double value(std::size_t index) const;
    std::size_t size() const { return sums_.size(); }

private:
    std::vector<data::Extended> sums_;
};

}  // namespace reports
