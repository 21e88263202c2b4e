// Filters evaluated by reading: the meaning of a RowFilter, and what a driver that cannot evaluate
// filters itself offers a filtered view.

#include <algorithm>

#include "engine/driver.h"
#include "engine/table_rules.h"

namespace engine {

namespace {

constexpr std::size_t kBatchRows = 256;

bool containsFolded(const std::string& text, const std::string& part) {
    // An empty part matches no row; without this line std::search would find it at the start of
    // every non-empty text.
    if (part.empty()) return false;
    const auto folded = [](char first, char second) {
        return upperAsciiByte(first) == upperAsciiByte(second);
    };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), folded) != text.end();
}

// Reads whole batches from the boundary and keeps accepted rows in reading order, until the limit
// is met or the file ends. With limit 300 and every second row accepted, two batches give 128 each
// and the third is left after its 44th match.
std::vector<Row> readFiltered(TableFile& file, const std::optional<std::string>& boundary,
                              std::size_t limit, const RowFilter& filter, bool forward) {
    std::vector<Row> accepted;
    if (limit == 0 || filter.kind == RowFilter::Kind::Nothing) return accepted;
    // Checked before reading, because accepts would merely reject every row and the mistake would
    // look like an empty result.
    if (filter.kind == RowFilter::Kind::ContainsFolded &&
        (filter.column >= file.columns().size() ||
         file.columns()[filter.column].kind != ColumnKind::Text))
        throw EngineError(ErrorKind::Other, "Filtro sobre uma coluna que não é de texto");
    std::optional<std::string> key = boundary;
    for (;;) {
        std::vector<Row> rows =
            forward ? file.readForward(key, kBatchRows) : file.readBackward(key, kBatchRows);
        if (rows.empty()) return accepted;
        // Taken before the rows move into what is kept.
        std::string last = rows.back().orderKey;
        for (Row& row : rows) {
            if (accepts(filter, row)) accepted.push_back(std::move(row));
            if (accepted.size() == limit) return accepted;
        }
        // A short batch is the end of the file. When the rows end exactly on a batch boundary, one
        // more read comes back empty and ends the loop above.
        if (rows.size() < kBatchRows) return accepted;
        key = std::move(last);
    }
}

}  // namespace

// Judges one row without throwing: a column past the row's values, or a value that holds no text,
// is not accepted.
bool accepts(const RowFilter& filter, const Row& row) {
    switch (filter.kind) {
        case RowFilter::Kind::Everything:
            return true;
        case RowFilter::Kind::Nothing:
            return false;
        case RowFilter::Kind::ContainsFolded:
            if (filter.column >= row.values.size()) return false;
            if (const auto* text = std::get_if<std::string>(&row.values[filter.column]))
                return containsFolded(*text, filter.text);
            return false;
    }
    return false;
}

std::vector<Row> TableFile::readForwardFiltered(const std::optional<std::string>& afterKey,
                                                std::size_t limit, const RowFilter& filter) {
    return readFiltered(*this, afterKey, limit, filter, true);
}

std::vector<Row> TableFile::readBackwardFiltered(const std::optional<std::string>& beforeKey,
                                                 std::size_t limit, const RowFilter& filter) {
    return readFiltered(*this, beforeKey, limit, filter, false);
}

// Reads just the row itself and leaves the other two parts unset. The filter is not applied, so a
// row it would reject is still returned.
RowsAround TableFile::readAround(std::int64_t id, const std::string&, std::size_t, const RowFilter&,
                                 bool) {
    return {readRow(id), std::nullopt, std::nullopt};
}

// Does nothing with the lookups: filtering by reading has no use for them.
void Driver::keepLookups(const std::string&, const std::vector<ColumnLookup>&) {}

}  // namespace engine
