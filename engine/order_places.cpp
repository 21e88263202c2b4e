#include "engine/order_places.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/order_key.h"

// Relabelling follows the list-labelling scheme of order-maintenance structures. Labels are the
// points of kFirstLabel..kEndLabel; the ranges around a place are the aligned blocks of 2^level
// labels that hold it. A block may be filled up to a density of kGrowth^-level: when no key is
// left between two neighbours, the smallest block around them within its density is found and
// its rows, the new one among them, are spread evenly over it. A block's keys, once spread, take
// many inserts to fill again, so each insert relabels O(log^2 n) rows in amortised terms, and the
// whole line holds far more rows than any table of the program.

namespace engine::order_key {
namespace {

// Between 1 and 2: smaller packs blocks fuller before their parents are relabelled.
constexpr long double kGrowth = 1.5L;
// The widest block: the whole line.
constexpr int kTopLevel = 96;
// Rows read at once around the place, doubled each time more are needed.
constexpr std::size_t kFirstRead = 16;

std::optional<std::string> lowerKeyOf(const std::vector<KeyedRow>& below) {
    if (below.empty()) return std::nullopt;
    return below.front().key;
}

// A key strictly between `lower` and `upper` (absent: open) chosen by label, as short as the
// labels between them allow; empty when they leave no label of a short key.
std::optional<std::string> keyByLabel(const std::optional<std::string>& lower,
                                      const std::optional<std::string>& upper) {
    const Label low = lower ? std::max(labelOf(*lower) + 1, kFirstLabel) : kFirstLabel;
    const Label high = upper ? std::min(labelOf(*upper), kEndLabel) : kEndLabel;
    if (low >= high) return std::nullopt;
    std::string key = shortestKeyIn(low, high);
    if ((lower && !(*lower < key)) || (upper && !(key < *upper))) return std::nullopt;
    return key;
}

// The rows read on one side of the place, nearest first, and whether they reach the table's end.
struct Side {
    std::vector<KeyedRow> rows;
    bool complete = false;
};

// Counts on from `count` the rows of one side, nearest first, whose labels `inside` accepts,
// reading more rows while the count reaches past those read.
template <typename Inside, typename ReadMore>
void countInside(Side& side, std::size_t& count, Inside inside, ReadMore readMore) {
    for (;;) {
        while (count < side.rows.size() && inside(labelOf(side.rows[count].key))) ++count;
        if (count < side.rows.size() || side.complete) return;
        const std::size_t wanted = std::max(kFirstRead, side.rows.size());
        std::vector<KeyedRow> more = readMore(side.rows.back().key, wanted);
        side.complete = more.size() < wanted;
        for (KeyedRow& row : more) side.rows.push_back(std::move(row));
    }
}

// The new keys of the block's `count` rows in order (the new row among them), spread evenly over
// [start, end); empty when they would not sort strictly between `outsideLow` and `outsideHigh`,
// the keys of the nearest rows outside the block.
std::optional<std::vector<std::string>> spreadKeys(std::size_t count, Label start, Label end,
                                                   const std::optional<std::string>& outsideLow,
                                                   const std::optional<std::string>& outsideHigh) {
    const Label width = (end - start) / count;
    const Label extra = (end - start) % count;
    std::vector<std::string> keys;
    keys.reserve(count);
    Label slotStart = start;
    for (std::size_t slot = 0; slot < count; ++slot) {
        const Label slotEnd = slotStart + width + (slot < extra ? 1 : 0);
        keys.push_back(shortestKeyIn(slotStart, slotEnd));
        if (slot > 0 && !(keys[slot - 1] < keys[slot])) return std::nullopt;
        slotStart = slotEnd;
    }
    // Keys of another form than this program makes could sort apart from their labels.
    if ((outsideLow && !(*outsideLow < keys.front())) ||
        (outsideHigh && !(keys.back() < *outsideHigh)))
        return std::nullopt;
    return keys;
}

// Gives the rows of the smallest block around the place that stays within its density new keys
// spread over it, the new row's among them; empty when even the whole line is too full.
std::optional<Placement> relabel(const std::optional<std::string>& upper, Neighbours& neighbours) {
    Side below{neighbours.before(upper, kFirstRead), false};
    below.complete = below.rows.size() < kFirstRead;
    Side above{neighbours.after(lowerKeyOf(below.rows), kFirstRead), false};
    above.complete = above.rows.size() < kFirstRead;
    if (below.rows.empty() && above.rows.empty()) return std::nullopt;
    const Label place = labelOf((below.rows.empty() ? above.rows : below.rows).front().key);
    if (place < kFirstLabel || place >= kEndLabel) return std::nullopt;

    const auto readBelow = [&](const std::string& key, std::size_t limit) {
        return neighbours.before(key, limit);
    };
    const auto readAbove = [&](const std::string& key, std::size_t limit) {
        return neighbours.after(key, limit);
    };
    // Blocks only grow with the level, so the rows counted in one stay counted in the next.
    std::size_t lowerCount = 0;
    std::size_t upperCount = 0;
    for (int level = 1; level <= kTopLevel; ++level) {
        const Label size = static_cast<Label>(1) << level;
        const Label start = std::max(place / size * size, kFirstLabel);
        const Label end = std::min(place / size * size + size, kEndLabel);
        countInside(
            below, lowerCount, [start](Label label) { return label >= start; }, readBelow);
        countInside(
            above, upperCount, [end](Label label) { return label < end; }, readAbove);
        const std::size_t count = lowerCount + 1 + upperCount;
        const long double capacity = static_cast<long double>(end - start) *
                                     std::pow(kGrowth, -static_cast<long double>(level));
        if (static_cast<long double>(count) > capacity) continue;

        const auto outside = [](const Side& side,
                                std::size_t inside) -> std::optional<std::string> {
            if (inside < side.rows.size()) return side.rows[inside].key;
            return std::nullopt;
        };
        const std::optional<std::vector<std::string>> keys =
            spreadKeys(count, start, end, outside(below, lowerCount), outside(above, upperCount));
        if (!keys) continue;

        // The block's rows in order, the new row at `lowerCount`, and their new keys.
        std::vector<const KeyedRow*> ordered;
        for (std::size_t i = lowerCount; i-- > 0;) ordered.push_back(&below.rows[i]);
        ordered.push_back(nullptr);
        for (std::size_t i = 0; i < upperCount; ++i) ordered.push_back(&above.rows[i]);
        // Rows moving up take their keys from the highest down, then rows moving down from the
        // lowest up: each new key is then held by no row when it is given.
        std::vector<KeyedRow> changes;
        for (std::size_t i = ordered.size(); i-- > 0;)
            if (ordered[i] && (*keys)[i] > ordered[i]->key)
                changes.push_back({ordered[i]->id, (*keys)[i]});
        for (std::size_t i = 0; i < ordered.size(); ++i)
            if (ordered[i] && (*keys)[i] < ordered[i]->key)
                changes.push_back({ordered[i]->id, (*keys)[i]});
        neighbours.rekey(changes);
        return Placement{(*keys)[lowerCount], changes.size()};
    }
    return std::nullopt;
}

}  // namespace

std::vector<KeyedRow> AppendNeighbours::before(const std::optional<std::string>& key,
                                               std::size_t limit) {
    if (key || limit != 1) return rows_.before(key, limit);
    if (!last_) {
        std::vector<KeyedRow> read = rows_.before(key, limit);
        if (read.empty()) return read;
        last_ = std::move(read.front());
    }
    return {*last_};
}

void AppendNeighbours::rekey(const std::vector<KeyedRow>& rows) {
    last_.reset();
    rows_.rekey(rows);
}

Placement placeBefore(const std::optional<std::string>& upper, Neighbours& rows) {
    std::optional<std::string> lower;
    for (const bool held : {false, true}) {
        // Another program may have placed rows meanwhile where the store had to wait for it.
        if (held && !rows.holdForRelabelling()) break;
        lower = lowerKeyOf(rows.before(upper, 1));
        // The counters first: runs of rows at one place keep short keys that way.
        if (!lower || !upper || roomBetween(*lower, *upper)) {
            std::string key = between(lower, upper);
            if (key.size() <= kLongestKey) return {std::move(key), 0};
        } else if (!isValid(*lower)) {
            throw std::invalid_argument("malformed order key: " + *lower);
        }
        if (std::optional<std::string> key = keyByLabel(lower, upper)) return {std::move(*key), 0};
    }
    if (std::optional<Placement> placed = relabel(upper, rows)) return std::move(*placed);
    // Keys at the far ends of what the line holds: a longer key still keeps the order.
    return {between(lower, upper), 0};
}

}  // namespace engine::order_key
