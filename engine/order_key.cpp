#include "engine/order_key.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

// A key is a sequence of counters. Each counter is a head letter that tells how many digits follow
// ('a'..'z': 1..26 digits counting up, 'A'..'Z': 1..26 digits counting down) and its digits, in
// base 62 in ASCII order, so plain byte comparison is the numeric order and a counter that needs
// one more digit sorts beyond every shorter one. The first counter is the key's integer part: rows
// added again and again at either end only count it down or up.
//
// Rows placed between two neighbours count too: the new key is a neighbour with its last counter
// one step nearer the other neighbour, or, when they touch, the lower neighbour with a new counter
// appended. A run of rows each placed just before (or just after) the one stored before it thus
// counts one counter down (or up), and the key grows by one character each time a whole range of
// digits is used up: its length grows with the logarithm of the run, whatever place it is in.
// Keys made by earlier versions (an integer part and a fraction of plain digits) are read as they
// are. Every key is also a number of up to 16 base-62 digits, its label: where the counters would
// pass that length, a key is chosen by label instead, or neighbours are relabelled
// (order_places.cpp).

namespace engine::order_key {
namespace {

constexpr std::string_view kDigits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = static_cast<int>(kDigits.size());
constexpr char kZeroDigit = '0';
constexpr char kLastDigit = 'z';
constexpr std::size_t kLongestCounter = 27;
// The lowest integer has no key below it other than those with more counters; it is never a key.
const std::string kSmallestInteger = "A" + std::string(26, kZeroDigit);
// The first key of an empty table, and the counter that a new level of a key starts from.
const std::string kFirstCounter = "a0";
// A label is read and written as two halves of this many digits.
constexpr std::size_t kHalfDigits = kLongestKey / 2;
constexpr Label kHalfPower = powerOfBase(kHalfDigits);

int digitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'Z') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'z') return digit - 'a' + 36;
    return -1;
}

// Length of a counter (head included) announced by its head letter; 0 when not a head.
std::size_t counterLength(char head) {
    if (head >= 'a' && head <= 'z') return static_cast<std::size_t>(head - 'a') + 2;
    if (head >= 'A' && head <= 'Z') return static_cast<std::size_t>('Z' - head) + 2;
    return 0;
}

void requireValid(std::string_view key) {
    if (!isValid(key)) throw std::invalid_argument("malformed order key: " + std::string(key));
}

std::optional<std::string> increment(std::string_view counter) {
    const char head = counter[0];
    std::string digits(counter.substr(1));
    bool carry = true;
    for (std::size_t i = digits.size(); carry && i-- > 0;) {
        const int value = digitValue(digits[i]) + 1;
        if (value == kBase) {
            digits[i] = kZeroDigit;
        } else {
            digits[i] = kDigits[value];
            carry = false;
        }
    }
    if (!carry) return head + digits;
    if (head == 'Z') return kFirstCounter;
    if (head == 'z') return std::nullopt;
    const char nextHead = static_cast<char>(head + 1);
    if (nextHead > 'a')
        digits.push_back(kZeroDigit);
    else
        digits.pop_back();
    return nextHead + digits;
}

std::optional<std::string> decrement(std::string_view counter) {
    const char head = counter[0];
    std::string digits(counter.substr(1));
    bool borrow = true;
    for (std::size_t i = digits.size(); borrow && i-- > 0;) {
        const int value = digitValue(digits[i]) - 1;
        if (value < 0) {
            digits[i] = kLastDigit;
        } else {
            digits[i] = kDigits[value];
            borrow = false;
        }
    }
    if (!borrow) return head + digits;
    if (head == 'a') return std::string("Z") + kLastDigit;
    if (head == 'A') return std::nullopt;
    const char previousHead = static_cast<char>(head - 1);
    if (previousHead < 'Z')
        digits.push_back(kLastDigit);
    else
        digits.pop_back();
    return previousHead + digits;
}

// How many characters the key's last counter takes: the longest well-formed counter that ends the
// key; 0 when none does (a fraction written by an earlier version).
std::size_t lastCounterLength(std::string_view key) {
    for (std::size_t length = std::min(key.size(), kLongestCounter); length >= 2; --length)
        if (counterLength(key[key.size() - length]) == length) return length;
    return 0;
}

// The key with its last counter moved one step up or down; empty when it has none or the counter
// has no step left that way.
std::optional<std::string> stepLastCounter(std::string_view key, bool up) {
    const std::size_t length = lastCounterLength(key);
    if (length == 0) return std::nullopt;
    const std::string_view counter = key.substr(key.size() - length);
    const std::optional<std::string> stepped = up ? increment(counter) : decrement(counter);
    if (!stepped) return std::nullopt;
    return std::string(key.substr(0, key.size() - length)) + *stepped;
}

// A key strictly between `low` and `high` (absent: no bound above), chosen digit by digit: the
// first place where the two leave room takes the digit halfway between theirs. The fallback for
// neighbours that no counter step fits between.
std::string halfway(std::string_view low, std::optional<std::string_view> high) {
    std::string key;
    for (std::size_t at = 0;; ++at) {
        const int lowDigit = at < low.size() ? digitValue(low[at]) : 0;
        const int highDigit = high ? digitValue((*high)[at]) : kBase;
        if (highDigit - lowDigit > 1) {
            key += kDigits[(lowDigit + highDigit + 1) / 2];
            break;
        }
        key += kDigits[lowDigit];
        // Once a digit is below the high one, every continuation stays below it.
        if (high && highDigit > lowDigit) high.reset();
    }
    // A key never ends inside its integer part.
    if (const std::size_t integer = counterLength(key[0]); key.size() < integer)
        key.append(integer - key.size(), kZeroDigit);
    return key;
}

}  // namespace

bool roomBetween(std::string_view low, std::string_view high) {
    // Unless `high` is `low` followed by zero digits only.
    if (high.size() <= low.size() || high.substr(0, low.size()) != low) return true;
    return high.substr(low.size()).find_first_not_of(kZeroDigit) != std::string_view::npos;
}

Label labelOf(std::string_view key) {
    // Two halves of eight digits each fit a 64-bit number.
    std::uint64_t halves[2] = {0, 0};
    for (std::size_t at = 0; at < kLongestKey; ++at) {
        const int digit = at < key.size() ? std::max(digitValue(key[at]), 0) : 0;
        halves[at / kHalfDigits] = halves[at / kHalfDigits] * kBase + digit;
    }
    return static_cast<Label>(halves[0]) * kHalfPower + halves[1];
}

std::string shortestKeyIn(Label low, Label high) {
    const Label quarter = (high - low) / 4;
    Label from = low + quarter;
    Label to = high - quarter;
    if (from >= to) {
        from = low;
        to = high;
    }
    // Labels with the most zeros at the end give the shortest keys once those zeros are dropped.
    // The range holds a multiple of every step up to its width, and of the next step at most one.
    const Label width = to - from;
    std::size_t zeros = 0;
    while (zeros + 1 < kLongestKey && powerOfBase(zeros + 1) <= width) ++zeros;
    Label step = powerOfBase(zeros + 1);
    Label chosen = (from + step - 1) / step * step;
    if (zeros + 1 >= kLongestKey || chosen >= to) {
        // Of the multiples of the step in the range, the one nearest its middle.
        step = powerOfBase(zeros);
        const Label middle = from + width / 2;
        const Label first = (from + step - 1) / step * step;
        const Label last = (to - 1) / step * step;
        const Label below = std::clamp(middle / step * step, first, last);
        const Label above = std::min(below + step, last);
        const auto distance = [middle](Label label) {
            return label > middle ? label - middle : middle - label;
        };
        chosen = distance(below) <= distance(above) ? below : above;
    }
    std::string key(kLongestKey, kZeroDigit);
    std::uint64_t halves[2] = {static_cast<std::uint64_t>(chosen / kHalfPower),
                               static_cast<std::uint64_t>(chosen % kHalfPower)};
    for (std::size_t at = kLongestKey; at-- > 0; halves[at / kHalfDigits] /= kBase)
        key[at] = kDigits[halves[at / kHalfDigits] % kBase];
    key.erase(key.find_last_not_of(kZeroDigit) + 1);
    // A key never ends inside its integer part.
    if (const std::size_t integer = counterLength(key[0]); key.size() < integer)
        key.append(integer - key.size(), kZeroDigit);
    return key;
}

bool isValid(std::string_view key) {
    if (key.empty()) return false;
    const std::size_t length = counterLength(key[0]);
    if (length == 0 || key.size() < length) return false;
    for (char character : key)
        if (digitValue(character) < 0) return false;
    if (key == kSmallestInteger) return false;
    // A key ends in the zero digit only where a counter ends: a fraction never does, which keeps
    // every key distinct from its padded forms.
    return key.size() == length || key.back() != kZeroDigit || lastCounterLength(key) > 0;
}

std::string between(const std::optional<std::string>& lower,
                    const std::optional<std::string>& upper) {
    if (lower) requireValid(*lower);
    if (upper) requireValid(*upper);
    if (lower && upper && !(*lower < *upper))
        throw std::invalid_argument("order keys out of order: " + *lower + " >= " + *upper);
    if (lower && upper && !roomBetween(*lower, *upper))
        throw std::invalid_argument("no order key between " + *lower + " and " + *upper);

    if (!lower && !upper) return kFirstCounter;
    const auto fits = [&](const std::optional<std::string>& key) {
        return key && isValid(*key) && (!lower || (*lower < *key && roomBetween(*lower, *key))) &&
               (!upper || (*key < *upper && roomBetween(*key, *upper)));
    };
    if (!lower) {
        // Before the first row: the first row's integer part, counted down unless it is all the
        // first row holds.
        const std::string integer = upper->substr(0, counterLength((*upper)[0]));
        if (integer != *upper && fits(integer)) return integer;
        if (const auto below = decrement(integer)) {
            if (fits(below)) return *below;
            // The smallest integer is no key by itself, only with more after it.
            return *below + halfway("", std::nullopt);
        }
        return integer + halfway("", std::string_view(*upper).substr(integer.size()));
    }
    if (!upper) {
        // After the last row: the last row's integer part counted up.
        const std::string integer = lower->substr(0, counterLength((*lower)[0]));
        if (const auto above = increment(integer); fits(above)) return *above;
        return halfway(*lower, std::nullopt);
    }
    // Between two rows: a step of either neighbour's last counter, or a counter of its own below
    // the upper one or above the lower one; the shortest that fits, the first of equals.
    const std::string upperLowered =
        upper->back() == kZeroDigit ? std::string()
                                    : upper->substr(0, upper->size() - 1) +
                                          kDigits[digitValue(upper->back()) - 1] + kFirstCounter;
    const std::array<std::optional<std::string>, 4> candidates{
        stepLastCounter(*lower, true),
        stepLastCounter(*upper, false),
        *lower + kFirstCounter,
        upperLowered.empty() ? std::nullopt : std::optional(upperLowered),
    };
    const std::optional<std::string>* best = nullptr;
    for (const std::optional<std::string>& candidate : candidates)
        if (fits(candidate) && (!best || candidate->size() < (*best)->size())) best = &candidate;
    if (best) return **best;
    return halfway(*lower, *upper);
}

}  // namespace engine::order_key
