/*
 * Reads a report's table file in batches and sums its total fields. The constructor turns field
 * names into file column positions once, and nextBatch then picks values by position, dropping
 * rows outside the period. Between batches the reader keeps the last row's id and key, from which
 * the next read goes on. Rows read WithTotals can go to Totals, which adds whole currency units
 * and converts back to an amount only in value.
 */
#include "reports/reader.h"

#include <algorithm>
#include <bit>

#include "data/regional.h"

namespace reports {

namespace {

// Gives columns.size() for a name not found, so the constructor calls it only once the field check
// has passed.
std::size_t columnIndex(const std::vector<engine::ColumnSpec>& columns, const std::string& name) {
    auto found =
        std::find_if(columns.begin(), columns.end(),
                     [&](const engine::ColumnSpec& column) { return column.name == name; });
    return static_cast<std::size_t>(found - columns.begin());
}

}  // namespace

ReportReader::ReportReader(engine::Driver& driver, const ReportDefinition& report, Fields fields,
                           const Period& period)
    : period_(period) {
    if (period_.limited()) requireDates(report);
    file_ = driver.open(report.fileName);
    const std::vector<engine::ColumnSpec>& columns = file_->columns();
    std::vector<data::FieldDecl> checked = report.columns;
    if (fields == WithTotals) {
        for (const std::string& name : report.totals)
            checked.push_back({name, data::FieldKind::Currency, 0});
    }
    if (period_.limited()) checked.push_back({kDateField, data::FieldKind::String, 10});
    const std::vector<data::ViewError> problems =
        data::checkDeclaredFields(report.viewName, checked, columns);
    // Only the first problem is reported.
    if (!problems.empty()) throw problems.front();
    for (const data::FieldDecl& field : report.columns)
        cellColumns_.push_back(columnIndex(columns, field.name));
    if (fields == WithTotals) {
        for (const std::string& name : report.totals)
            totalColumns_.push_back(columnIndex(columns, name));
    }
    if (period_.limited()) dateColumn_ = columnIndex(columns, kDateField);
}

ReportReader::~ReportReader() = default;

std::size_t ReportReader::countRows() {
    return file_->placeOf("").rowCount;
}

bool ReportReader::inPeriod(const std::vector<engine::Value>& values) {
    if (!dateColumn_) return true;
    // A value that is not held as a string counts as undated too.
    const std::string* text = std::get_if<std::string>(&values[*dateColumn_]);
    const std::optional<Date> date = text ? parseDate(*text) : std::nullopt;
    if (!date) {
        ++undatedRows_;
        return false;
    }
    return period_.contains(*date);
}

const std::vector<ReportRow>& ReportReader::nextBatch() {
    // The caller's reference is to this same vector, so each call overwrites the rows handed out
    // before.
    batch_.clear();
    if (atEnd_) return batch_;
    // On from the row read last where its key stands now: another program may have given it
    // and its neighbours new keys since, in their order.
    std::vector<engine::Row> rows =
        lastRow_ ? file_->readAfterRow(lastRow_->id, lastRow_->orderKey, kBatchRows)
                 : file_->readForward(std::nullopt, kBatchRows);
    // A file of exactly 1000 rows takes a third, empty read to reach its end. An empty batch alone
    // proves nothing, as a full read may hold no row of the period.
    if (rows.size() < kBatchRows) atEnd_ = true;
    // Taken from the rows read, not those listed; otherwise the next batch would read trailing
    // dropped rows again and count them twice.
    if (!rows.empty()) lastRow_ = LastRow{rows.back().id, rows.back().orderKey};
    rowsRead_ += rows.size();
    batch_.reserve(rows.size());
    for (engine::Row& row : rows) {
        if (!inPeriod(row.values)) continue;
        ReportRow& reportRow = batch_.emplace_back();
        // Total fields first: a field that is also a column is then moved into its cell.
        for (std::size_t column : totalColumns_)
            reportRow.totalFields.push_back(row.values[column]);
        reportRow.cells.reserve(cellColumns_.size());
        for (std::size_t column : cellColumns_)
            reportRow.cells.push_back(std::move(row.values[column]));
    }
    rowsListed_ += batch_.size();
    return batch_;
}

// Without a last row, the next batch reads from the start; the open file and column positions
// stay.
void ReportReader::rewind() {
    lastRow_.reset();
    rowsRead_ = 0;
    rowsListed_ = 0;
    undatedRows_ = 0;
    atEnd_ = false;
    batch_.clear();
}

Totals::Totals(const ReportDefinition& report) : sums_(report.totals.size(), 0) {}

// Needs a row read WithTotals, since totalFields is indexed without a check.
void Totals::add(const ReportRow& row) {
    for (std::size_t index = 0; index < sums_.size(); ++index)
        sums_[index] = data::add(sums_[index], unitsOf(data::numberOf(row.totalFields[index])));
}

data::Extended Totals::unitsOf(double amount) {
    constexpr std::size_t kRemembered = 4096;
    const auto bits = std::bit_cast<std::uint64_t>(amount);
    const auto found = units_.find(bits);
    if (found != units_.end()) return found->second;
    // Emptying the full table bounds its memory and costs only repeated rounding.
    if (units_.size() >= kRemembered) units_.clear();
    return units_.emplace(bits, data::currencyUnits(amount)).first->second;
}

double Totals::value(std::size_t index) const {
    data::Extended scale = 1;
    // With two decimals the scale is 100, so 12345 units give 123.45.
    for (int place = 0; place < data::regionalSettings().currencyDecimals; ++place) scale *= 10;
    return data::toDouble(data::divide(sums_[index], scale));
}

}  // namespace reports
