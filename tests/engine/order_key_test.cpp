#include "engine/order_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using engine::order_key::between;
using engine::order_key::isValid;
using Key = std::optional<std::string>;

TEST(OrderKey, RandomPlacementsKeepStrictOrder) {
    // Keys made between random neighbours, at the ends too, always sort where they were put.
    std::mt19937 random(20240611);
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) {
        const std::size_t place =
            std::uniform_int_distribution<std::size_t>(0, keys.size())(random);
        const Key lower = place > 0 ? Key(keys[place - 1]) : std::nullopt;
        const Key upper = place < keys.size() ? Key(keys[place]) : std::nullopt;
        const std::string key = between(lower, upper);
        ASSERT_TRUE(isValid(key)) << key;
        if (lower) {
            ASSERT_LT(*lower, key);
        }
        if (upper) {
            ASSERT_LT(key, *upper);
        }
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(place), key);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

struct GrowthCase {
    const char* name;
    bool atFront;
};

class OrderKeyGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(OrderKeyGrowth, StaysShortOverAHundredThousandRowsAtOneEnd) {
    // The stock screen always adds before its first row; appends always after the last.
    Key edge;
    std::size_t longest = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string key =
            GetParam().atFront ? between(std::nullopt, edge) : between(edge, std::nullopt);
        if (edge) {
            ASSERT_TRUE(GetParam().atFront ? key < *edge : *edge < key);
        }
        longest = std::max(longest, key.size());
        edge = key;
    }
    EXPECT_LE(longest, 4u);
}

INSTANTIATE_TEST_SUITE_P(Ends, OrderKeyGrowth,
                         testing::Values(GrowthCase{"Front", true}, GrowthCase{"End", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A table's keys in order, with rows placed as a view places them: before a given row.
class KeyedRows {
public:
    // A table of `rows` rows added at the end, as a grid appends them.
    explicit KeyedRows(std::size_t rows) {
        for (std::size_t i = 0; i < rows; ++i) placeBefore(std::nullopt);
    }
    explicit KeyedRows(const std::vector<std::string>& keys) : keys_(keys.begin(), keys.end()) {}

    // Stores a new row before the row of key `upper` (at the end when absent) and returns its
    // key; checks that it sorts where it was put.
    std::string placeBefore(const Key& upper) {
        const auto next = upper ? keys_.find(*upper) : keys_.end();
        const Key lower = next == keys_.begin() ? std::nullopt : Key(*std::prev(next));
        const std::string key = between(lower, upper);
        EXPECT_TRUE(isValid(key)) << key;
        EXPECT_TRUE(!lower || *lower < key) << *lower << " " << key;
        EXPECT_TRUE(!upper || key < *upper) << key << " " << *upper;
        longest_ = std::max(longest_, key.size());
        keys_.insert(key);
        return key;
    }
    // The key of the row after the row of `key`; absent after the last row.
    Key after(const std::string& key) const {
        const auto next = std::next(keys_.find(key));
        return next == keys_.end() ? std::nullopt : Key(*next);
    }
    std::string at(std::size_t place) const { return *std::next(keys_.begin(), place); }
    std::size_t longest() const { return longest_; }

private:
    std::set<std::string> keys_;
    std::size_t longest_ = 0;
};

struct RunCase {
    const char* name;
    // The row the next row goes before, given the table, the row stored before it and the row
    // the run began at.
    Key (*upper)(const KeyedRows& rows, const std::string& stored, const std::string& start);
};

class OrderKeyRuns : public testing::TestWithParam<RunCase> {};

TEST_P(OrderKeyRuns, KeysGrowWithTheLogarithmOfTheRowsAtAnyPlace) {
    // Rows stored again and again at one place in the middle of a table: each key is placed
    // between its neighbours and no existing key changes, yet keys stay a few characters long.
    KeyedRows rows(100);
    const std::string start = rows.at(50);
    std::string stored = rows.placeBefore(start);
    std::size_t longestAfterThousands = 0;
    for (int count = 1; count < 30000; ++count) {
        stored = rows.placeBefore(GetParam().upper(rows, stored, start));
        if (count == 3000) longestAfterThousands = rows.longest();
    }
    EXPECT_LE(rows.longest(), 12u);
    EXPECT_LE(rows.longest(), longestAfterThousands + 2) << "ten times the rows, a few characters";
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, OrderKeyRuns,
    testing::Values(
        // The registration screen: each new row before the one just stored.
        RunCase{"BeforeTheRowJustStored", [](const KeyedRows&, const std::string& stored,
                                             const std::string&) { return Key(stored); }},
        RunCase{"AfterTheRowJustStored", [](const KeyedRows& rows, const std::string& stored,
                                            const std::string&) { return rows.after(stored); }},
        RunCase{"BeforeOneRow", [](const KeyedRows&, const std::string&,
                                   const std::string& start) { return Key(start); }},
        RunCase{"AfterOneRow", [](const KeyedRows& rows, const std::string&,
                                  const std::string& start) { return rows.after(start); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OrderKey, RunsBesideKeysOfTheEarlierFormatStayShort) {
    // Keys with a fraction of plain digits, as earlier versions made them between neighbours.
    for (const std::vector<std::string>& keys :
         {std::vector<std::string>{"a5", "a5V", "a6"}, std::vector<std::string>{"Zz", "Zz1", "a0"},
          std::vector<std::string>{"a0", "a0zzzzV", "a1"}}) {
        for (const std::string& key : keys) EXPECT_TRUE(isValid(key)) << key;
        for (const bool before : {true, false}) {
            KeyedRows rows(keys);
            std::string stored = keys[1];
            for (int count = 0; count < 5000; ++count)
                stored = rows.placeBefore(before ? Key(stored) : rows.after(stored));
            EXPECT_LE(rows.longest(), keys[1].size() + 6)
                << keys[1] << (before ? " before" : " after");
        }
    }
}

TEST(OrderKey, RefusesMalformedKeysAndReversedBounds) {
    const std::string smallest = "A" + std::string(26, '0');
    for (const std::string& key : {std::string(), std::string("a"), std::string("a00"),
                                   std::string("a0!"), std::string("!0"), smallest}) {
        EXPECT_FALSE(isValid(key)) << key;
        EXPECT_THROW(between(key, std::nullopt), std::invalid_argument) << key;
    }
    EXPECT_THROW(between(std::string("a1"), std::string("a0")), std::invalid_argument);
    EXPECT_THROW(between(std::string("a1"), std::string("a1")), std::invalid_argument);
}

}  // namespace
