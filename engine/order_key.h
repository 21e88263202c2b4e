#pragma once

// Order keys: short texts that give a table its own order when compared bytewise. A new key is
// made between two neighbours; only where no short key is left between them are a few neighbours
// given new keys (order_places.h), which moves no row in the order.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::order_key {

// The longest key a new or relabelled row is given.
inline constexpr std::size_t kLongestKey = 16;

// True when `key` is a well-formed order key.
bool isValid(std::string_view key);

// Returns a key that sorts strictly after `lower` and strictly before `upper`; an absent bound
// is open. Rows added again and again at either end, or each just before or just after the row
// added before it at any place, get keys whose length grows with the logarithm of their number.
// Throws std::invalid_argument for a malformed key, when `lower` does not sort before `upper`, or
// when no key lies between them.
std::string between(const std::optional<std::string>& lower,
                    const std::optional<std::string>& upper);

// True when some key sorts strictly between the keys `low` and `high` (low < high).
bool roomBetween(std::string_view low, std::string_view high);

// --- Keys as points on a line -------------------------------------------------------------------
// A key's label is its first kLongestKey characters read as a base-62 number, padded with zeros:
// keys in byte order have labels in numeric order, and a key no longer than kLongestKey is its
// label. The labels of keys no longer than kLongestKey run from kFirstLabel to kEndLabel.

using Label = unsigned __int128;

// 62 to the power `exponent`, for exponents up to kLongestKey.
constexpr Label powerOfBase(std::size_t exponent) {
    constexpr auto powers = [] {
        std::array<Label, kLongestKey + 1> made{};
        made[0] = 1;
        for (std::size_t i = 1; i < made.size(); ++i) made[i] = made[i - 1] * 62;
        return made;
    }();
    return powers[exponent];
}

// The label of "L", the lowest head whose integer part fits, and of "p", past the highest one.
inline constexpr Label kFirstLabel = 21 * powerOfBase(kLongestKey - 1);
inline constexpr Label kEndLabel = 51 * powerOfBase(kLongestKey - 1);

// The key's label; characters that are no digits count as zero.
Label labelOf(std::string_view key);

// The shortest key whose label lies in [low, high), from the middle half of the range when that
// holds one, and the nearest the middle among equals; a valid key of at most kLongestKey
// characters. Requires kFirstLabel <= low < high <= kEndLabel.
std::string shortestKeyIn(Label low, Label high);

}  // namespace engine::order_key
