#include "engine/order_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

TEST(OrderKey, RepeatedPlacementBeforeOneRowGrowsSlowly) {
    // Each new row goes just before the same row: the gap halves each time, so the key grows
    // by about one character per six rows, never by one per row.
    const std::string fixed = between(std::nullopt, std::nullopt);
    Key lower = between(std::nullopt, fixed);
    for (int i = 0; i < 600; ++i) {
        const std::string key = between(lower, fixed);
        ASSERT_LT(*lower, key);
        ASSERT_LT(key, fixed);
        lower = key;
    }
    EXPECT_LE(lower->size(), 150u);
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
