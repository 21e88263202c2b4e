#include "engine/place_estimates.h"

#include <algorithm>
#include <cmath>

#include "engine/order_key.h"

namespace engine {

namespace {

// Each side of a place is counted up to this many rows: a count that stops short is exact.
constexpr std::size_t kNearLimit = kExactPlaces + 1;
// A file of up to this many rows is counted whole.
constexpr std::size_t kSmallFile = 2 * kExactPlaces + 1;
// A sample serves while the file's ids moved by no more than this share of those it probed.
constexpr std::int64_t kSampleDrift = 16;
// The windows of a sample must find this many rows to tell the share of ids that hold one...
constexpr std::size_t kFewestHeld = 64;
// ... or the rows are counted up to this many.
constexpr std::size_t kCountedRows = std::size_t{1} << 16;

// Where a point falls within its stretch of the ids: multiples of the golden ratio follow no
// pattern the ids may have, and are the same on every run.
double within(std::size_t point) {
    constexpr double kGoldenRatio = 0.6180339887498949;
    return std::fmod(static_cast<double>(point + 1) * kGoldenRatio, 1.0);
}

// The fractions of a sample that places rows: one in each of kProbes equal stretches of the ids.
// The first kCountingProbes of them, one in each of that many stretches, are those of a sample
// that tells the rows in all.
std::vector<double> placingFractions() {
    constexpr std::size_t kShare = PlaceEstimates::kProbes / PlaceEstimates::kCountingProbes;
    std::vector<double> counting;
    std::vector<double> more;
    for (std::size_t stretch = 0; stretch < PlaceEstimates::kCountingProbes; ++stretch) {
        const double point = within(stretch);
        counting.push_back((static_cast<double>(stretch) + point) /
                           static_cast<double>(PlaceEstimates::kCountingProbes));
        const auto taken = static_cast<std::size_t>(point * kShare);
        for (std::size_t part = 0; part < kShare; ++part) {
            if (part == taken) continue;
            const std::size_t small = stretch * kShare + part;
            more.push_back((static_cast<double>(small) + within(PlaceEstimates::kProbes + small)) /
                           static_cast<double>(PlaceEstimates::kProbes));
        }
    }
    counting.insert(counting.end(), more.begin(), more.end());
    return counting;
}

const std::vector<double>& probeFractions(bool placing) {
    static const std::vector<double> all = placingFractions();
    static const std::vector<double> counting(
        all.begin(), all.begin() + static_cast<std::ptrdiff_t>(PlaceEstimates::kCountingProbes));
    return placing ? all : counting;
}

std::int64_t spanOf(std::int64_t lowestId, std::int64_t highestId) {
    return highestId >= lowestId ? highestId - lowestId + 1 : 0;
}

// Where `label` lies between `low` and `high`, from 0 to 1.
long double shareBetween(order_key::Label low, order_key::Label label, order_key::Label high) {
    if (high <= low || label <= low) return label > low ? 1 : 0;
    if (label >= high) return 1;
    return static_cast<long double>(label - low) / static_cast<long double>(high - low);
}

}  // namespace

RowPlace PlaceEstimates::placeOf(PlaceReader& reader, std::int64_t id,
                                 const std::string& lastKnown) {
    const NearPlace near = reader.nearPlace(id, lastKnown, kNearLimit);
    const std::size_t here = near.present ? 1 : 0;
    // 1. Both counts stopped short: the file is small, and every place in it exact.
    if (near.before < kNearLimit && near.after < kNearLimit)
        return {near.before, near.before + here + near.after};
    // 2. The rows in all by the store's statistics, where they size a large file, or by the
    // sample, taken again once it may no longer hold.
    statisticsRows_ = near.statisticsRows;
    const std::optional<std::int64_t> version = reader.fileVersion();
    const Stretch stretch = near.before < kNearLimit  ? Stretch::First
                            : near.after < kNearLimit ? Stretch::Last
                                                      : Stretch::Between;
    const bool reachedAnEnd = stretch != Stretch::Between && stretch != lastStretch_;
    lastStretch_ = stretch;
    const bool placing = stretch == Stretch::Between;
    if ((placing || !statisticsRows_) &&
        (!sampleFits(near, version) || (!version && reachedAnEnd) ||
         (placing && !sample_->placing)))
        takeSample(reader, placing, version);
    const std::size_t rows =
        estimatedRows(near.lowestId, near.highestId, near.before + here + near.after);
    // 3. Counted from the nearer end, or put by the sample between the rows counted at each end.
    if (near.before < kNearLimit) return {near.before, rows};
    if (near.after < kNearLimit) return {rows - here - near.after, rows};
    const double rank = std::round(rankOf(near.key, rows));
    const auto highest = static_cast<double>(rows - here - kNearLimit);
    return {static_cast<std::size_t>(std::clamp(rank, static_cast<double>(kNearLimit), highest)),
            rows};
}

std::optional<Row> PlaceEstimates::rowNear(PlaceReader& reader, std::size_t rowsBefore) {
    // A sample that places rows serves while the store tells that the file is unchanged;
    // elsewhere a drag takes one anew.
    const std::optional<std::int64_t> version = reader.fileVersion();
    if (!version || !sample_ || sample_->version != version || !(sample_->placing || sample_->rows))
        takeSample(reader, true, version);
    if (sample_->rows == 0) return std::nullopt;
    std::optional<Row> row;
    if (sample_->rows) {
        // 1. A small file: every place is exact.
        row = reader.rowAtOffset(std::min(rowsBefore, *sample_->rows - 1), false);
    } else {
        // 2. Counted from the nearer end as placeOf counts, or where the sample puts the place.
        const std::size_t rows =
            estimatedRows(sample_->lowestId, sample_->highestId, kSmallFile + 1);
        const std::size_t place = std::min(rowsBefore, rows - 1);
        if (place < kNearLimit)
            row = reader.rowAtOffset(place, false);
        else if (place + kNearLimit >= rows)
            row = reader.rowAtOffset(rows - 1 - place, true);
        else
            row = reader.firstRowFrom(keyAt(static_cast<double>(place), rows));
    }
    // Rows removed meanwhile leave the place past the end: the last row.
    if (!row) row = reader.rowAtOffset(0, true);
    return row;
}

void PlaceEstimates::takeSample(PlaceReader& reader, bool placing,
                                std::optional<std::int64_t> version) {
    const RowSample found =
        reader.sample(probeFractions(placing), kCountingProbes, kWindow, kSmallFile + 1);
    Sample sample;
    sample.version = version;
    if (found.probes.empty()) {
        // A file counted whole.
        sample.rows = found.rowsUpTo;
        sample.lowestId = found.lowestId;
        sample.highestId = found.highestId;
        sample_ = std::move(sample);
        return;
    }
    sample.placing = found.probes.size() >= kProbes;
    sample.lowestId = found.lowestId;
    sample.highestId = found.highestId;
    sample.firstKey = found.firstKey;
    sample.lastKey = found.lastKey;
    // The rows in the windows of the first probes, over the ids the windows cover within the
    // file's, tell the share of ids that hold a row. Every row found is a point of the order,
    // each counted once, so that the probes of a stretch of removed rows, which all meet the row
    // after it, weigh as one.
    std::int64_t covered = 0;
    std::size_t held = 0;
    std::vector<std::pair<std::int64_t, std::string>> rows;
    for (const IdProbe& probe : found.probes) {
        if (probe.fraction < kCountingProbes) {
            covered += std::min(kWindow, found.highestId + 1 - probe.probedId);
            held += probe.rowsInWindow;
        }
        rows.emplace_back(probe.foundId, probe.key);
    }
    sample.density =
        covered > 0 ? std::min(1.0, static_cast<double>(held) / static_cast<double>(covered)) : 1;
    // Ids far apart, or a few far past the rest, leave the windows too few rows to tell the share
    // by: the rows are counted then, up to a bound, and exact when the count stops short.
    if (held < kFewestHeld) {
        const std::size_t counted = reader.countRows(kCountedRows);
        if (counted < kCountedRows)
            sample.rows = counted;
        else
            sample.fewest = kCountedRows;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (auto& [rowId, key] : rows)
        if (found.firstKey < key && key < found.lastKey) sample.keys.push_back(std::move(key));
    std::sort(sample.keys.begin(), sample.keys.end());
    sample_ = std::move(sample);
}

bool PlaceEstimates::sampleFits(const NearPlace& near, std::optional<std::int64_t> version) const {
    if (!sample_) return false;
    if (version) return version == sample_->version;
    const std::int64_t drift =
        std::abs(near.lowestId - sample_->lowestId) + std::abs(near.highestId - sample_->highestId);
    return drift * kSampleDrift <= spanOf(sample_->lowestId, sample_->highestId);
}

std::size_t PlaceEstimates::estimatedRows(std::int64_t lowestId, std::int64_t highestId,
                                          std::size_t atLeast) const {
    if (statisticsRows_) return std::max(*statisticsRows_, atLeast);
    if (sample_ && sample_->rows) return std::max(*sample_->rows, atLeast);
    const double density = sample_ ? sample_->density : 1;
    const auto rows = static_cast<std::size_t>(
        std::llround(density * static_cast<double>(spanOf(lowestId, highestId))));
    return std::max({rows, atLeast, sample_ ? sample_->fewest : 0});
}

const std::string& PlaceEstimates::anchorKey(std::size_t index) const {
    if (index == 0) return sample_->firstKey;
    if (index > sample_->keys.size()) return sample_->lastKey;
    return sample_->keys[index - 1];
}

double PlaceEstimates::anchorRank(std::size_t index, std::size_t rows) const {
    // The sample's keys stand for equal shares of the rows, each at the middle of its share.
    const std::size_t count = sample_->keys.size();
    const auto last = static_cast<double>(rows - 1);
    if (index == 0) return 0;
    if (index > count) return last;
    return std::min(last, (static_cast<double>(index) - 0.5) * static_cast<double>(rows) /
                              static_cast<double>(count));
}

double PlaceEstimates::rankOf(const std::string& key, std::size_t rows) const {
    if (!sample_ || key <= sample_->firstKey) return 0;
    if (key >= sample_->lastKey) return static_cast<double>(rows - 1);
    // Between the anchor before the key and the first one at or after it, in proportion to the
    // labels: keys in order have labels in order.
    const auto after = static_cast<std::size_t>(
        std::lower_bound(sample_->keys.begin(), sample_->keys.end(), key) - sample_->keys.begin());
    const std::size_t upper = after + 1;
    const std::size_t lower = after;
    if (anchorKey(upper) == key) return anchorRank(upper, rows);
    const long double share =
        shareBetween(order_key::labelOf(anchorKey(lower)), order_key::labelOf(key),
                     order_key::labelOf(anchorKey(upper)));
    const double low = anchorRank(lower, rows);
    return low + static_cast<double>(share) * (anchorRank(upper, rows) - low);
}

std::string PlaceEstimates::keyAt(double rank, std::size_t rows) const {
    // The anchors around the place, and the label that lies between theirs as the place lies
    // between their ranks.
    const std::size_t anchors = sample_->keys.size() + 2;
    std::size_t upper = 1;
    while (upper + 1 < anchors && anchorRank(upper, rows) <= rank) ++upper;
    const std::size_t lower = upper - 1;
    const double low = anchorRank(lower, rows);
    const double high = anchorRank(upper, rows);
    const long double share = high > low ? (rank - low) / (high - low) : 0;
    const order_key::Label lowLabel = order_key::labelOf(anchorKey(lower));
    const order_key::Label highLabel = order_key::labelOf(anchorKey(upper));
    order_key::Label label = lowLabel;
    if (highLabel > lowLabel)
        label += static_cast<order_key::Label>(std::clamp<long double>(share, 0, 1) *
                                               static_cast<long double>(highLabel - lowLabel));
    label = std::clamp(label, order_key::kFirstLabel, order_key::kEndLabel - 1);
    // Keys of earlier versions may lie outside the labels' line: the anchors bound the key.
    const std::string key = order_key::shortestKeyIn(label, label + 1);
    return std::clamp(key, anchorKey(lower), anchorKey(upper));
}

}  // namespace engine
