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
    // The rows in all as the store's statistics tell them, where it keeps them at no cost and
    // they say the file holds at least kStatisticsRows.
    std::optional<std::size_t> statisticsRows;
};

// A file that the store's statistics size at this many rows or more takes its rows in all from
// them: a sample costs milliseconds there.
inline constexpr std::size_t kStatisticsRows = 100000;

// One probe of a file's ids: the id asked for, the first row at or after it, and how many rows
// hold the ids of a window from it on (0 where no window was asked).
struct IdProbe {
    std::size_t fraction = 0;  // which of the fractions asked for
    std::int64_t probedId = 0;
    std::int64_t foundId = 0;
    std::string key;
    std::size_t rowsInWindow = 0;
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
    // gone), each counted up to `limit`; whether a row holds that key; the lowest and highest ids;
    // the rows in all by the store's statistics, where they tell them.
    virtual NearPlace nearPlace(std::int64_t id, const std::string& lastKnown,
                                std::size_t limit) = 0;
    // The rows counted up to `countLimit`, the lowest and highest ids, the first and the last
    // key; and, unless the count stopped short of the limit, for each fraction f in [0, 1) the
    // first row whose id is at least lowest + floor(f * (highest - lowest + 1)), and for the
    // first `windowed` fractions the rows whose ids lie from that id on, fewer than `window` on.
    virtual RowSample sample(const std::vector<double>& fractions, std::size_t windowed,
                             std::int64_t window, std::size_t countLimit) = 0;
    // The rows of the file, counted up to `limit`.
    virtual std::size_t countRows(std::size_t limit) = 0;
    // The row with `offset` rows before it, or after it when `fromLast`; empty past the end.
    virtual std::optional<Row> rowAtOffset(std::size_t offset, bool fromLast) = 0;
    // The first row whose key sorts at or after `key`; empty when none does.
    virtual std::optional<Row> firstRowFrom(const std::string& key) = 0;
    // A number that moves whenever the file changes, where the store keeps one at no cost;
    // empty where it keeps none.
    virtual std::optional<std::int64_t> fileVersion() = 0;
};

// Estimates places for one open table file, keeping the sample it last took. A sample serves
// until the file changes, where the store tells; elsewhere until the file's ids move by a
// sixteenth or the place reaches an end of the file from between them, and a drag takes one anew.
// Where the store's statistics size a large file, the rows in all are theirs, and a place near an
// end takes no sample.
class PlaceEstimates {
public:
    // TableFile::estimatePlaceOf, through `reader`.
    RowPlace placeOf(PlaceReader& reader, std::int64_t id, const std::string& lastKnown);
    // TableFile::rowNearPlace, through `reader`; takes a fresh sample.
    std::optional<Row> rowNear(PlaceReader& reader, std::size_t rowsBefore);

    // How many ids a sample probes. Each probe reads a page of the table: a place near an end
    // needs only the rows in all, which a few probes tell; a place between the ends needs more,
    // and a drag to the middle lands within a few hundredths of the rows of it. The rows in all
    // come from the first probes alone, so that the range stays as it was when more are taken.
    static constexpr std::size_t kCountingProbes = 32;
    static constexpr std::size_t kProbes = 128;

private:
    // How many ids a probe counts the rows of: the ids of neighbouring rows lie on one page of
    // the table, and counting them tells the share of ids that hold a row far better.
    static constexpr std::int64_t kWindow = 64;

    struct Sample {
        std::optional<std::int64_t> version;  // the file's version when it was taken
        std::optional<std::size_t> rows;      // the rows in all, where they were counted
        std::int64_t lowestId = 0;
        std::int64_t highestId = 0;
        bool placing = false;           // probed kProbes ids, enough to place rows between
        double density = 0;             // the share of probed ids that a row holds
        std::size_t fewest = 0;         // the rows in all are at least this many
        std::vector<std::string> keys;  // the keys of the rows found, each once, in order
        std::string firstKey;
        std::string lastKey;
    };

    // Takes a sample through `reader`: one that places rows between the ends when `placing`,
    // else one that tells the rows in all.
    void takeSample(PlaceReader& reader, bool placing, std::optional<std::int64_t> version);
    bool sampleFits(const NearPlace& near, std::optional<std::int64_t> version) const;
    // The rows the file holds by the sample and its ids now, and at least `atLeast`.
    std::size_t estimatedRows(std::int64_t lowestId, std::int64_t highestId,
                              std::size_t atLeast) const;
    // Where the sample puts a key, or the key it puts at a place, of `rows` rows.
    double rankOf(const std::string& key, std::size_t rows) const;
    std::string keyAt(double rank, std::size_t rows) const;
    // The key of anchor `index` and its rank: the first key, the sample's keys, the last key.
    const std::string& anchorKey(std::size_t index) const;
    double anchorRank(std::size_t index, std::size_t rows) const;

    // Where the last place lay: within the rows counted at the first or the last end, or between.
    enum class Stretch { First, Between, Last };
    std::optional<Sample> sample_;
    // The rows in all by the store's statistics at the last place asked, where they told them.
    std::optional<std::size_t> statisticsRows_;
    Stretch lastStretch_ = Stretch::Between;
};

}  // namespace engine
