// Placing keys under every pattern of inserts: keys stay within the bound, relabelling keeps every
// row's identity and place, and no key is held twice while rows are given new ones.

#include "engine/order_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

#include "engine/order_key.h"

namespace {

using engine::order_key::KeyedRow;
using engine::order_key::kLongestKey;
using engine::order_key::placeBefore;
using Key = std::optional<std::string>;

// A table's keys in memory, with the order the rows were placed in kept apart from the keys, so
// that a relabelling that moves a row shows.
class MemoryTable : public engine::order_key::Neighbours {
public:
    // Stores a new row before row `beforeId` (at the end when absent) and returns its id.
    std::int64_t placeBefore(std::optional<std::int64_t> beforeId) {
        const Key upper = beforeId ? Key(keys_.at(static_cast<std::size_t>(*beforeId))) : Key();
        const engine::order_key::Placement placed = engine::order_key::placeBefore(upper, *this);
        EXPECT_TRUE(engine::order_key::isValid(placed.key)) << placed.key;
        if (!byKey_.emplace(placed.key, nextId()).second) ADD_FAILURE() << "held: " << placed.key;
        const std::int64_t id = nextId();
        keys_.push_back(placed.key);
        // The rows in the order they were placed: a list linked through the ids.
        const std::int64_t following = beforeId.value_or(kEnd);
        const std::int64_t preceding = following == kEnd ? last_ : previous_.at(following);
        next_.push_back(following);
        previous_.push_back(preceding);
        if (preceding == kEnd) {
            first_ = id;
        } else {
            next_.at(static_cast<std::size_t>(preceding)) = id;
        }
        if (following == kEnd) {
            last_ = id;
        } else {
            previous_.at(static_cast<std::size_t>(following)) = id;
        }
        longest_ = std::max(longest_, placed.key.size());
        relabelled_ += placed.relabelled;
        return id;
    }

    // True when the keys order the rows as they were placed.
    bool keysKeepThePlacedOrder() const {
        std::int64_t expected = first_;
        for (const auto& [key, id] : byKey_) {
            if (id != expected) return false;
            expected = next_.at(static_cast<std::size_t>(id));
        }
        return expected == kEnd;
    }

    std::int64_t firstRow() const { return byKey_.begin()->second; }
    // The row after row `id` in the order; absent after the last row.
    std::optional<std::int64_t> following(std::int64_t id) const {
        const auto next = byKey_.upper_bound(keyOf(id));
        return next == byKey_.end() ? std::nullopt : std::optional(next->second);
    }
    const std::string& keyOf(std::int64_t id) const {
        return keys_.at(static_cast<std::size_t>(id));
    }
    std::size_t longest() const { return longest_; }
    std::size_t relabelled() const { return relabelled_; }
    std::size_t rows() const { return keys_.size(); }
    std::size_t longestStored() const {
        std::size_t longest = 0;
        for (const auto& [key, id] : byKey_) longest = std::max(longest, key.size());
        return longest;
    }

    // Rows of the earlier format, stored with their keys as they are.
    void storeAsItIs(const std::string& key) {
        byKey_.emplace(key, nextId());
        previous_.push_back(last_);
        next_.push_back(kEnd);
        if (last_ == kEnd) {
            first_ = nextId();
        } else {
            next_.at(static_cast<std::size_t>(last_)) = nextId();
        }
        last_ = nextId();
        keys_.push_back(key);
    }

    std::vector<KeyedRow> before(const Key& key, std::size_t limit) override {
        std::vector<KeyedRow> rows;
        auto at = key ? byKey_.lower_bound(*key) : byKey_.end();
        while (rows.size() < limit && at != byKey_.begin()) {
            --at;
            rows.push_back({at->second, at->first});
        }
        return rows;
    }
    std::vector<KeyedRow> after(const Key& key, std::size_t limit) override {
        std::vector<KeyedRow> rows;
        for (auto at = key ? byKey_.upper_bound(*key) : byKey_.begin();
             rows.size() < limit && at != byKey_.end(); ++at)
            rows.push_back({at->second, at->first});
        return rows;
    }
    void rekey(const std::vector<KeyedRow>& rows) override {
        for (const KeyedRow& row : rows) {
            std::string& key = keys_.at(static_cast<std::size_t>(row.id));
            ASSERT_EQ(byKey_.erase(key), 1u) << key;
            ASSERT_TRUE(byKey_.emplace(row.key, row.id).second) << "held twice: " << row.key;
            key = row.key;
        }
    }

private:
    static constexpr std::int64_t kEnd = -1;
    std::int64_t nextId() const { return static_cast<std::int64_t>(keys_.size()); }

    std::map<std::string, std::int64_t> byKey_;
    std::vector<std::string> keys_;  // by id
    std::vector<std::int64_t> next_, previous_;
    std::int64_t first_ = kEnd;
    std::int64_t last_ = kEnd;
    std::size_t longest_ = 0;
    std::size_t relabelled_ = 0;
};

struct Pattern {
    const char* name;
    // The row the next row goes before (absent: the end), given the rows and the ids of the two
    // rows stored last.
    std::optional<std::int64_t> (*beforeWhich)(const MemoryTable& table, std::int64_t last,
                                               std::int64_t previous, std::mt19937& random);
};

const Pattern kPatterns[] = {
    {"AfterTheLast", [](const MemoryTable&, std::int64_t, std::int64_t,
                        std::mt19937&) { return std::optional<std::int64_t>(); }},
    {"BeforeTheFirst", [](const MemoryTable& table, std::int64_t, std::int64_t,
                          std::mt19937&) { return std::optional(table.firstRow()); }},
    {"BeforeTheRowJustStored", [](const MemoryTable&, std::int64_t last, std::int64_t,
                                  std::mt19937&) { return std::optional(last); }},
    {"AfterTheRowJustStored", [](const MemoryTable& table, std::int64_t last, std::int64_t,
                                 std::mt19937&) { return table.following(last); }},
    // Each row between the two stored last: before, after, before...
    {"ZigZag",
     [](const MemoryTable& table, std::int64_t last, std::int64_t previous, std::mt19937&) {
         return std::optional(table.keyOf(last) < table.keyOf(previous) ? previous : last);
     }},
    {"Random",
     [](const MemoryTable& table, std::int64_t, std::int64_t, std::mt19937& random) {
         const auto row = std::uniform_int_distribution<std::int64_t>(
             0, static_cast<std::int64_t>(table.rows()))(random);
         return row == static_cast<std::int64_t>(table.rows()) ? std::optional<std::int64_t>()
                                                               : std::optional(row);
     }},
};

class KeyPatterns : public testing::TestWithParam<Pattern> {};

TEST_P(KeyPatterns, KeysStayWithinTheBoundAndKeepTheOrderOfEveryRow) {
    // A hundred rows, and a first row placed in the middle of them.
    MemoryTable table;
    for (int row = 0; row < 100; ++row) table.placeBefore(std::nullopt);
    std::mt19937 random(19);
    std::int64_t previous = 50;
    std::int64_t last = table.placeBefore(previous);
    // The bench places a million rows through the drivers; here fewer keep the test quick.
    constexpr std::size_t kRows = 100000;
    while (table.rows() < kRows) {
        const std::int64_t stored =
            table.placeBefore(GetParam().beforeWhich(table, last, previous, random));
        ASSERT_LE(table.keyOf(stored).size(), kLongestKey) << table.rows() << " rows";
        previous = last;
        last = stored;
        if (table.rows() % 25000 == 0) {
            ASSERT_TRUE(table.keysKeepThePlacedOrder()) << table.rows() << " rows";
        }
    }
    EXPECT_LE(table.longest(), kLongestKey);
    EXPECT_LE(table.longestStored(), kLongestKey);
    // Rows relabelled per insert stay within log2(n)^2 in amortised terms.
    const double perRow = static_cast<double>(table.relabelled()) / kRows;
    EXPECT_LE(perRow, std::pow(std::log2(kRows), 2));
}

INSTANTIATE_TEST_SUITE_P(Inserts, KeyPatterns, testing::ValuesIn(kPatterns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyPlaces, LongKeysOfEarlierVersionsAreRelabelledWhereRowsArePlacedAmongThem) {
    // Keys as earlier versions made them row after row in a zig-zag: one character longer each.
    MemoryTable table;
    Key low = engine::order_key::between(std::nullopt, std::nullopt);
    Key high = engine::order_key::between(low, std::nullopt);
    table.storeAsItIs(*low);
    std::vector<std::string> zigZag;
    for (int row = 0; row < 60; ++row) {
        const std::string key = engine::order_key::between(low, high);
        zigZag.push_back(key);
        (row % 2 ? high : low) = key;
    }
    std::sort(zigZag.begin(), zigZag.end());
    for (const std::string& key : zigZag) table.storeAsItIs(key);
    table.storeAsItIs(engine::order_key::between(std::string("a1"), std::nullopt));
    ASSERT_GT(table.longestStored(), 50u);

    // Rows placed among them, before each of the longest rows in turn.
    for (std::int64_t row = 30; row <= 61; ++row) {
        const std::int64_t placed = table.placeBefore(row);
        ASSERT_LE(table.keyOf(placed).size(), kLongestKey) << row;
        ASSERT_TRUE(table.keysKeepThePlacedOrder()) << row;
    }
    EXPECT_GT(table.relabelled(), 0u);
    EXPECT_LE(table.longest(), kLongestKey);
}

TEST(KeyPlaces, AMalformedNeighbourIsRefused) {
    MemoryTable table;
    table.storeAsItIs("a1");
    table.storeAsItIs("a1!");
    table.storeAsItIs("a2");
    EXPECT_THROW(engine::order_key::placeBefore(std::string("a2"), table), std::invalid_argument);
}

}  // namespace
