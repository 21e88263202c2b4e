#pragma once

// Places of rows in proportion, for a grid's scroll bar over a file of any size: counted near the
// ends of the file, and estimated in between from a sample of its rows found through their ids,
// so that each answer takes a bounded number of index seeks whatever the file holds. The drivers
// answer the reads (PlaceReader); what is made of them is written here once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/driver.h"

namespace engine {

// The rows on either side of the place of a key, each side counted up to a limit, and the
// file's ids.
struct NearPlace {
    std::string key;  // the key placed: the row's own, or the one last known
    std::size_t before = 0;
    std::size_t after = 0;  // the row that holds the key not counted
    bool present = false;   // a row holds the key
    std::int64_t lowestId = 0;
    std::int64_t highestId = 0;  // both 0 in an empty file
};

// One probe of a file's ids: the id asked for, and the first row at or after it.
struct IdProbe {
    std::int64_t probedId = 0;
    std::int64_t foundId = 0;
    std::string key;
};

// What probing a file's ids found, with the file's ends.
struct RowSample {
    std::int64_t lowestId = 0;
    std::int64_t highestId = 0;   // both 0 in an empty file
    std::vector<IdProbe> probes;  // one per fraction; none in a file counted whole
    std::string firstKey;
    std::string lastKey;
    std::size_t rowsUpTo = 0;  // the rows in all, counted up to the limit asked
};

// The reads a driver answers for PlaceEstimates, each in one statement.
class PlaceReader {
public:
    virtual ~PlaceReader() = default;
    // The rows before and after the key that row `id` holds now (`lastKnown` when the row is
    // gone), each counted up to `limit`; whether a row holds that key; the lowest and highest ids.
    virtual NearPlace nearPlace(std::int64_t id, const std::string& lastKnown,
                                std::size_t limit) = 0;
    // The rows counted up to `countLimit`, the lowest and highest ids, the first and the last
    // key; and, unless the count stopped short of the limit, for each fraction f in [0, 1) the
    // first row whose id is at least lowest + floor(f * (highest - lowest + 1)).
    virtual RowSample sample(const std::vector<double>& fractions, std::size_t countLimit) = 0;
    // The row with `offset` rows before it, or after it when `fromLast`; empty past the end.
    virtual std::optional<Row> rowAtOffset(std::size_t offset, bool fromLast) = 0;
    // The first row whose key sorts at or after `key`; empty when none does.
    virtual std::optional<Row> firstRowFrom(const std::string& key) = 0;
};

// Estimates places for one open table file, keeping the sample it last took.
class PlaceEstimates {
public:
    // TableFile::estimatePlaceOf, through `reader`.
    RowPlace placeOf(PlaceReader& reader, std::int64_t id, const std::string& lastKnown);
    // TableFile::rowNearPlace, through `reader`; takes a fresh sample.
    std::optional<Row> rowNear(PlaceReader& reader, std::size_t rowsBefore);

    // How many ids a sample probes: each probe reads a page of the table, and a drag to the
    // middle lands within a few hundredths of the rows of it.
    static constexpr std::size_t kProbes = 128;

private:
    struct Sample {
        std::int64_t lowestId = 0;
        std::int64_t highestId = 0;
        double density = 0;             // the share of probed ids that a row holds
        std::vector<std::string> keys;  // the keys of the rows found, each once, in order
        std::string firstKey;
        std::string lastKey;
    };

    void takeSample(const RowSample& found);
    bool sampleFits(std::int64_t lowestId, std::int64_t highestId) const;
    // The rows the file holds by the sample and its ids now, and at least `atLeast`.
    std::size_t estimatedRows(std::int64_t lowestId, std::int64_t highestId,
                              std::size_t atLeast) const;
    // Where the sample puts a key, or the key it puts at a place, of `rows` rows.
    double rankOf(const std::string& key, std::size_t rows) const;
    std::string keyAt(double rank, std::size_t rows) const;
    // The key of anchor `index` and its rank: the first key, the sample's keys, the last key.
    const std::string& anchorKey(std::size_t index) const;
    double anchorRank(std::size_t index, std::size_t rows) const;

    std::optional<Sample> sample_;
};

}  // namespace engine
