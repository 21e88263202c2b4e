#pragma once

// Reading a report's rows from its table file, a batch at a time.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/numbers.h"
#include "engine/driver.h"
#include "reports/definitions.h"
#include "reports/period.h"

namespace reports {

// One row of a report as the file holds it.
struct ReportRow {
    std::vector<engine::Value> cells;        // one per report column
    std::vector<engine::Value> totalFields;  // one per total field, when read WithTotals
};

// Reads a report's rows in the file's own order, a batch at a time, so that what it holds does
// not grow with the file. Reads what the file holds: rows pending in a view are not there yet.
// Limited to a period, it hands out only the rows whose "Data" is a day of the period and counts
// the rows whose "Data" is no date at all, which it leaves out.
class ReportReader {
public:
    // Rows asked of the engine at a time.
    static constexpr std::size_t kBatchRows = 500;

    enum Fields {
        ColumnsOnly,  // total fields are neither checked nor read
        WithTotals,
    };

    // Opens the report's file through `driver` and checks its fields as the report's view does;
    // throws the engine's error or the view's ("Table11: Field 'Impostos' not found"), and
    // ExportError for a period on a report whose file holds no date.
    ReportReader(engine::Driver& driver, const ReportDefinition& report, Fields fields,
                 const Period& period = {});
    ~ReportReader();

    // The rows the file holds now, counted without reading them where the store can.
    std::size_t countRows();
    // The rows to list among the next kBatchRows rows of the file, in order: empty when none of
    // them is in the period, and once the file is read to its end.
    const std::vector<ReportRow>& nextBatch();
    // True once the file is read to its end.
    bool atEnd() const { return atEnd_; }
    // Starts again from the first row.
    void rewind();
    // Rows of the file read since the start or the last rewind, listed or not.
    std::size_t rowsRead() const { return rowsRead_; }
    // Rows handed out since then.
    std::size_t rowsListed() const { return rowsListed_; }
    // Rows since then left out of the period because their "Data" is no date.
    std::size_t undatedRows() const { return undatedRows_; }

private:
    // True when the row of file values `values` is to be listed; counts it when undated.
    bool inPeriod(const std::vector<engine::Value>& values);

    std::unique_ptr<engine::TableFile> file_;
    Period period_;
    std::vector<std::size_t> cellColumns_;   // file column of each report column
    std::vector<std::size_t> totalColumns_;  // file column of each total field
    std::optional<std::size_t> dateColumn_;  // file column of "Data", with a period
    // The row read last: its identity and its order key as read.
    struct LastRow {
        std::int64_t id;
        std::string orderKey;
    };
    std::optional<LastRow> lastRow_;
    std::vector<ReportRow> batch_;
    std::size_t rowsRead_ = 0;
    std::size_t rowsListed_ = 0;
    std::size_t undatedRows_ = 0;
    bool atEnd_ = false;
};

// The sums of a report's total fields as the report prints them: each row's amount rounded to
// the currency's last decimal, as its line shows it, and those added exactly, so that adding a
// printed column gives its printed total.
class Totals {
public:
    explicit Totals(const ReportDefinition& report);
    // Adds a row's total fields; an empty field adds 0. Throws FloatError on overflow.
    void add(const ReportRow& row);
    // The sum of total field `index`, as an amount.
    double value(std::size_t index) const;
    std::size_t size() const { return sums_.size(); }

private:
    data::Extended unitsOf(double amount);

    std::vector<data::Extended> sums_;  // in units of the currency's last decimal
    // The units of amounts met before, by the amount's bits: a report's amounts repeat, and
    // rounding one to the currency's last decimal costs more than finding it again.
    std::unordered_map<std::uint64_t, data::Extended> units_;
};

}  // namespace reports
