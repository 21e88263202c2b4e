#include "engine/order_key.h"

#include <stdexcept>

// A key is an integer part and an optional fraction. The integer part is a head letter that
// tells how many digits follow ('a'..'z': 1..26 digits counting up, 'A'..'Z': 1..26 digits
// counting down), so adding at the front or the end only counts the integer down or up and the
// key grows by one character each time a whole range of digits is used up. Rows placed between
// two neighbours get a fraction halfway between theirs. Digits are base 62 in ASCII order, so
// plain byte comparison is the numeric order. A fraction never ends in the zero digit, which
// keeps every key distinct from its padded forms.

namespace engine::order_key {
namespace {

constexpr std::string_view kDigits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kBase = static_cast<int>(kDigits.size());
constexpr char kZeroDigit = '0';
constexpr char kLastDigit = 'z';
// The lowest integer has no key below it other than those with a fraction; it is never a key.
const std::string kSmallestInteger = "A" + std::string(26, kZeroDigit);
const std::string kFirstKey = "a0";

int digitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'Z') return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'z') return digit - 'a' + 36;
    return -1;
}

// Length of the integer part (head included) announced by its head letter; 0 when not a head.
std::size_t integerLength(char head) {
    if (head >= 'a' && head <= 'z') return static_cast<std::size_t>(head - 'a') + 2;
    if (head >= 'A' && head <= 'Z') return static_cast<std::size_t>('Z' - head) + 2;
    return 0;
}

std::string_view integerPart(std::string_view key) {
    return key.substr(0, integerLength(key[0]));
}

void requireValid(std::string_view key) {
    if (!isValid(key)) throw std::invalid_argument("malformed order key: " + std::string(key));
}

// A fraction strictly between `low` and `high` (absent: above every fraction). Both are
// fractions without a trailing zero digit, `low` below `high`.
std::string midpoint(std::string_view low, std::optional<std::string_view> high) {
    if (high) {
        // Keep the common prefix, reading missing digits of `low` as zeros.
        std::size_t common = 0;
        while (common < high->size() &&
               (common < low.size() ? low[common] : kZeroDigit) == (*high)[common])
            ++common;
        if (common > 0) {
            return std::string(high->substr(0, common)) +
                   midpoint(low.substr(std::min(common, low.size())), high->substr(common));
        }
    }
    const int lowDigit = low.empty() ? 0 : digitValue(low[0]);
    const int highDigit = high ? digitValue((*high)[0]) : kBase;
    if (highDigit - lowDigit > 1) return std::string(1, kDigits[(lowDigit + highDigit + 1) / 2]);
    // Neighbouring first digits: a longer `high` leaves room at its first digit alone;
    // otherwise keep the low digit and go one place deeper, above the rest of `low`.
    if (high && high->size() > 1) return std::string(high->substr(0, 1));
    return std::string(1, kDigits[lowDigit]) +
           midpoint(low.empty() ? low : low.substr(1), std::nullopt);
}

std::optional<std::string> incrementInteger(std::string_view integer) {
    const char head = integer[0];
    std::string digits(integer.substr(1));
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
    if (head == 'Z') return std::string("a") + kZeroDigit;
    if (head == 'z') return std::nullopt;
    const char nextHead = static_cast<char>(head + 1);
    if (nextHead > 'a')
        digits.push_back(kZeroDigit);
    else
        digits.pop_back();
    return nextHead + digits;
}

std::optional<std::string> decrementInteger(std::string_view integer) {
    const char head = integer[0];
    std::string digits(integer.substr(1));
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

}  // namespace

bool isValid(std::string_view key) {
    if (key.empty()) return false;
    const std::size_t length = integerLength(key[0]);
    if (length == 0 || key.size() < length) return false;
    for (std::size_t i = 1; i < key.size(); ++i)
        if (digitValue(key[i]) < 0) return false;
    if (key == kSmallestInteger) return false;
    return key.size() == length || key.back() != kZeroDigit;
}

std::string between(const std::optional<std::string>& lower,
                    const std::optional<std::string>& upper) {
    if (lower) requireValid(*lower);
    if (upper) requireValid(*upper);
    if (lower && upper && !(*lower < *upper))
        throw std::invalid_argument("order keys out of order: " + *lower + " >= " + *upper);

    if (!lower) {
        if (!upper) return kFirstKey;
        const std::string_view integer = integerPart(*upper);
        const std::string_view fraction = std::string_view(*upper).substr(integer.size());
        if (integer == kSmallestInteger) return std::string(integer) + midpoint("", fraction);
        if (!fraction.empty()) return std::string(integer);
        if (auto previous = decrementInteger(integer)) return *previous;
        throw std::invalid_argument("no order key below " + *upper);
    }
    const std::string_view lowInteger = integerPart(*lower);
    const std::string_view lowFraction = std::string_view(*lower).substr(lowInteger.size());
    if (!upper) {
        if (auto next = incrementInteger(lowInteger)) return *next;
        return std::string(lowInteger) + midpoint(lowFraction, std::nullopt);
    }
    const std::string_view highInteger = integerPart(*upper);
    if (lowInteger == highInteger) {
        const std::string_view highFraction = std::string_view(*upper).substr(highInteger.size());
        return std::string(lowInteger) + midpoint(lowFraction, highFraction);
    }
    auto next = incrementInteger(lowInteger);
    if (next && *next < *upper) return *next;
    return std::string(lowInteger) + midpoint(lowFraction, std::nullopt);
}

}  // namespace engine::order_key
