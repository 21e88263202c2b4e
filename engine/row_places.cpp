// The places of rows in a table's order, found by stepping through the rows: what a driver that
// cannot count its rows offers a grid's scroll bar.

#include "engine/driver.h"

namespace engine {

namespace {

constexpr std::size_t kBatchRows = 1024;

}  // namespace

RowPlace TableFile::placeOf(const std::string& key) {
    RowPlace place;
    std::optional<std::string> after;
    for (;;) {
        const std::vector<Row> rows = readForward(after, kBatchRows);
        for (const Row& row : rows) {
            if (row.orderKey < key) ++place.rowsBefore;
            ++place.rowCount;
        }
        if (rows.size() < kBatchRows) return place;
        after = rows.back().orderKey;
    }
}

std::optional<Row> TableFile::rowAtPlace(std::size_t rowsBefore) {
    std::optional<Row> last;
    std::optional<std::string> after;
    std::size_t passed = 0;
    for (;;) {
        std::vector<Row> rows = readForward(after, kBatchRows);
        if (rows.empty()) return last;
        if (rowsBefore < passed + rows.size()) return std::move(rows[rowsBefore - passed]);
        passed += rows.size();
        after = rows.back().orderKey;
        last = std::move(rows.back());
        if (rows.size() < kBatchRows) return last;
    }
}

RowPlace TableFile::estimatePlaceOf(std::int64_t id, const std::string& lastKnown) {
    return placeOf(currentKey(id, lastKnown));
}

std::optional<Row> TableFile::rowNearPlace(std::size_t rowsBefore) {
    return rowAtPlace(rowsBefore);
}

}  // namespace engine
