#include "data/numbers.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "data/errors.h"
#include "data/regional.h"
#include "data/text.h"

namespace data {

namespace {

// Compares with the ASCII digits alone, so the bytes of a multi-byte UTF-8 character are never
// taken for digits, whatever the locale.
bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

// strtold follows the process locale, which the window toolkit sets from the user's; the text
// handed to it here is always written with a full stop.
Extended readCanonical(const std::string& canonical) {
    // Created on the first call and kept for the life of the process. strtold_l gets no end
    // pointer because parseDecimal has already checked the whole text.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtold_l(canonical.c_str(), nullptr, cLocale);
}

// A value as decimal digits: value = 0.d1d2d3... x 10^exponent. No digits means zero.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The digits of a finite value rounded half away from zero to at most `precision` significant
// digits and at most `decimals` digits after the decimal point, trailing zeros removed.
DecimalDigits toDecimal(double value, int precision, int decimals) {
    DecimalDigits result;
    // Catches negative zero too, so it loses its sign and no text shows "-0".
    if (value == 0) return result;
    result.negative = std::signbit(value);
    char buffer[64];
    // 18 significant digits, as many as an extended value carries.
    auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific, 17);
    std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    std::size_t exponentAt = text.find('e');
    for (char character : text.substr(0, exponentAt)) {
        if (isDigit(character)) result.digits += character;
    }
    int exponent10 = 0;
    std::string_view exponentText = text.substr(exponentAt + 1);
    // from_chars accepts a minus but not a plus, and to_chars writes 150 with the exponent "e+02".
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent10);
    // Scientific text has one digit before the point, this form has none: 150 is 1.5e+02, which
    // becomes 0.15 x 10^3.
    result.exponent = exponent10 + 1;

    // The number of leading digits that survive, whichever limit is tighter. For 0.125 with two
    // decimals the exponent is 0, so keep is 2, the third digit 5 rounds up and "13" remains. The
    // sum is taken in long long, as is the comparison.
    long long keep =
        std::min<long long>(precision, static_cast<long long>(result.exponent) + decimals);
    // The first digit lies more than one place past the last decimal, so the value rounds to zero:
    // 0.04 without decimals has exponent -1 and keep -1. With keep 0 the first digit still
    // decides: 0.5 becomes 1.
    if (keep < 0) return DecimalDigits{};
    if (static_cast<std::size_t>(keep) < result.digits.size()) {
        // Looks at the digits of the binary value actually held: 1.005 is stored as
        // 1.00499999999999989, so with two decimals the digit examined is 4 and the result is
        // 1.00.
        bool roundUp = result.digits[static_cast<std::size_t>(keep)] >= '5';
        result.digits.resize(static_cast<std::size_t>(keep));
        if (roundUp) {
            std::size_t position = result.digits.size();
            while (position > 0 && result.digits[position - 1] == '9') {
                result.digits[position - 1] = '0';
                --position;
            }
            // Every kept digit was a 9, or none was kept, so the carry needs a new leading digit:
            // 9.5 without decimals goes from "9" to "0" to "10", and the exponent from 1 to 2.
            if (position == 0) {
                result.digits.insert(result.digits.begin(), '1');
                ++result.exponent;
            } else {
                ++result.digits[position - 1];
            }
        }
    }
    while (!result.digits.empty() && result.digits.back() == '0') result.digits.pop_back();
    // A fresh result rather than the emptied one, so that -0.004 at two decimals does not keep its
    // minus sign.
    if (result.digits.empty()) return DecimalDigits{};
    return result;
}

// The text of a value that is not finite, as the general format writes it.
std::string nonFiniteText(double value) {
    // Tested first, since a NaN compares false with 0 and would otherwise come out as "INF".
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Integer digits of `decimal` (at least "0") and its fraction padded or cut to `decimals` digits.
void splitFixed(const DecimalDigits& decimal, int decimals, std::string& integerPart,
                std::string& fractionPart) {
    const std::string& digits = decimal.digits;
    integerPart.clear();
    fractionPart.clear();
    // Places beyond the stored digits are the trailing zeros toDecimal removed: "12" with exponent
    // 4 gives "1200".
    for (int position = 0; position < decimal.exponent; ++position) {
        std::size_t index = static_cast<std::size_t>(position);
        integerPart += index < digits.size() ? digits[index] : '0';
    }
    if (integerPart.empty()) integerPart = "0";
    // Starts at the decimal point, which is a negative position when the fraction has leading
    // zeros: 0.05 is "5" with exponent -1, so position -1 gives '0' and position 0 gives '5'.
    for (int position = decimal.exponent; position < decimal.exponent + decimals; ++position) {
        char digit = '0';
        if (position >= 0 && static_cast<std::size_t>(position) < digits.size()) {
            digit = digits[static_cast<std::size_t>(position)];
        }
        fractionPart += digit;
    }
}

std::string groupThousands(const std::string& integerPart, const std::string& separator) {
    std::string grouped;
    std::size_t length = integerPart.size();
    for (std::size_t index = 0; index < length; ++index) {
        // Counts from the right, so the first group may be short: "1234567" gets separators before
        // the 2 and the 5. The index test keeps one from leading "123".
        if (index > 0 && (length - index) % 3 == 0) grouped += separator;
        grouped += integerPart[index];
    }
    return grouped;
}

// A money amount has more integer digits than the precision shows: written in general format.
constexpr int displayPrecision = 15;

// Expects the amount without a sign, since the chosen pattern supplies it. Positive format 0 and
// negative format 9 have no case of their own: they share the default with numbers outside the
// table.
std::string placeCurrency(const std::string& amount, bool negative,
                          const RegionalSettings& settings) {
    const std::string& symbol = settings.currencySymbol;
    if (!negative) {
        switch (settings.currencyFormat) {
            case 1:
                return amount + symbol;
            case 2:
                return symbol + " " + amount;
            case 3:
                return amount + " " + symbol;
            default:
                return symbol + amount;
        }
    }
    switch (settings.negativeCurrencyFormat) {
        case 0:
            return "(" + symbol + amount + ")";
        case 1:
            return "-" + symbol + amount;
        case 2:
            return symbol + "-" + amount;
        case 3:
            return symbol + amount + "-";
        case 4:
            return "(" + amount + symbol + ")";
        case 5:
            return "-" + amount + symbol;
        case 6:
            return amount + "-" + symbol;
        case 7:
            return amount + symbol + "-";
        case 8:
            return "-" + amount + " " + symbol;
        case 10:
            return amount + " " + symbol + "-";
        case 11:
            return symbol + " " + amount + "-";
        case 12:
            return symbol + " -" + amount;
        case 13:
            return amount + "- " + symbol;
        case 14:
            return "(" + symbol + " " + amount + ")";
        case 15:
            return "(" + amount + " " + symbol + ")";
        default:
            return "-" + symbol + " " + amount;
    }
}

// Judges only the result, so an infinite operand is reported as an overflow if the result is
// infinite, and infinity minus infinity as invalid.
Extended checked(Extended result) {
    if (std::isnan(result)) throw FloatError(FloatFault::Invalid);
    if (std::isinf(result)) throw FloatError(FloatFault::Overflow);
    return result;
}

}  // namespace

// Thousands separators are not part of the grammar: with a decimal comma, "1.234,5" stops at the
// full stop and does not read. "-1,5E2" becomes "1.5e2", reads as 150 and is negated last.
std::optional<Extended> parseDecimal(std::string_view text, char32_t decimalSeparator) {
    const std::string separator = utf8Encode(decimalSeparator);
    std::size_t index = 0;
    const std::size_t length = text.size();
    while (index < length && text[index] == ' ') ++index;
    bool negative = false;
    if (index < length && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    std::string canonical;
    bool anyDigit = false;
    bool seenSeparator = false;
    while (index < length) {
        if (isDigit(text[index])) {
            canonical += text[index++];
            anyDigit = true;
        } else if (!seenSeparator && text.substr(index).starts_with(separator)) {
            canonical += '.';
            seenSeparator = true;
            // The separator is matched as UTF-8 and may take several bytes, so the index moves by
            // its full length.
            index += separator.size();
        } else {
            break;
        }
    }
    if (!anyDigit && !seenSeparator) return std::nullopt;
    std::string exponent;
    if (index < length && (text[index] == 'E' || text[index] == 'e')) {
        ++index;
        std::string exponentSign;
        if (index < length && (text[index] == '+' || text[index] == '-')) {
            exponentSign = text[index++];
        }
        std::string exponentDigits;
        while (index < length && isDigit(text[index])) exponentDigits += text[index++];
        // An exponent without digits counts as no exponent at all.
        if (!exponentDigits.empty()) exponent = "e" + exponentSign + exponentDigits;
    }
    while (index < length && text[index] == ' ') ++index;
    if (index != length) return std::nullopt;
    // A lone separator, even with a sign or an exponent, gives plain zero here, as strtold finds
    // no number in ".".
    if (!anyDigit) return Extended{0};
    Extended value = readCanonical(canonical + exponent);
    return negative ? -value : value;
}

Extended textToFloat(std::string_view text) {
    std::optional<Extended> value = parseDecimal(text, regionalSettings().decimalSeparator);
    if (!value) {
        throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
    }
    return *value;
}

// Unlike parseDecimal, this refuses trailing blanks.
int textToInteger(std::string_view text) {
    auto refuse = [&]() -> int {
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    };
    std::size_t index = 0;
    while (index < text.size() && text[index] == ' ') ++index;
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    // Only decimal digits: a rate is never written in hexadecimal ("$11" is no 17).
    if (index == text.size()) return refuse();
    long long magnitude = 0;
    for (; index < text.size(); ++index) {
        if (!isDigit(text[index])) return refuse();
        magnitude = magnitude * 10 + (text[index] - '0');
        // Lets 2147483648 through because it is the magnitude of INT_MIN; the check after the loop
        // refuses it without a minus. Testing at each digit also keeps a long text from
        // overflowing the long long.
        if (magnitude > 2147483648LL) return refuse();
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX) return refuse();
    return static_cast<int>(value);
}

Extended add(Extended a, Extended b) {
    return checked(a + b);
}

Extended subtract(Extended a, Extended b) {
    return checked(a - b);
}

Extended multiply(Extended a, Extended b) {
    return checked(a * b);
}

Extended divide(Extended a, Extended b) {
    // Must come before the division: a non-zero number over zero gives an infinity, which checked
    // would report as an overflow.
    if (b == 0) {
        if (a == 0 || std::isnan(a)) throw FloatError(FloatFault::Invalid);
        throw FloatError(FloatFault::DivisionByZero);
    }
    return checked(a / b);
}

double toDouble(Extended value) {
    if (std::isnan(value)) throw FloatError(FloatFault::Invalid);
    // Tested after narrowing, so this catches both an infinite input and a finite Extended too
    // large for a double.
    double rounded = static_cast<double>(value);
    if (std::isinf(rounded)) throw FloatError(FloatFault::Overflow);
    return rounded;
}

std::string formatGeneral(double value) {
    return formatGeneral(value, regionalSettings().decimalSeparator);
}

std::string formatGeneral(double value, char32_t decimalSeparator) {
    if (!std::isfinite(value)) return nonFiniteText(value);
    // The decimals limit is set too high to matter for any double, which leaves the 15 significant
    // digits as the only bound.
    DecimalDigits decimal = toDecimal(value, displayPrecision, 9999);
    if (decimal.digits.empty()) return "0";
    const std::string separator = utf8Encode(decimalSeparator);
    std::string text = decimal.negative ? "-" : "";
    // With a decimal comma, 0.0001234 has exponent -3 and stays fixed, 0.00001234 has -4 and
    // becomes "1,234E-5", and 10^15 has 16 and becomes "1E15".
    if (decimal.exponent > displayPrecision || decimal.exponent < -3) {
        text += decimal.digits[0];
        if (decimal.digits.size() > 1) text += separator + decimal.digits.substr(1);
        int exponent = decimal.exponent - 1;
        text += "E" + std::to_string(exponent);
        return text;
    }
    // Just enough decimals for the digits left: 12.5 has three digits and exponent 2, hence one.
    // 1200 gives -2, which is raised to none.
    int decimals = static_cast<int>(decimal.digits.size()) - decimal.exponent;
    std::string integerPart;
    std::string fractionPart;
    splitFixed(decimal, decimals > 0 ? decimals : 0, integerPart, fractionPart);
    text += integerPart;
    if (!fractionPart.empty()) text += separator + fractionPart;
    return text;
}

// With the default settings -1234.5 gives the digits "12345" and exponent 4, then "1.234,50", then
// "-R$ 1.234,50".
std::string formatCurrency(double value) {
    if (!std::isfinite(value)) return nonFiniteText(value);
    const RegionalSettings& settings = regionalSettings();
    int decimals = settings.currencyDecimals < 0 ? 0 : settings.currencyDecimals;
    DecimalDigits decimal = toDecimal(value, displayPrecision, decimals);
    // Tested after rounding, because a carry can add the sixteenth integer digit. Such an amount
    // is shown without symbol or thousands separators.
    if (decimal.exponent > displayPrecision) return formatGeneral(value);
    std::string integerPart;
    std::string fractionPart;
    splitFixed(decimal, decimals, integerPart, fractionPart);
    std::string amount = groupThousands(integerPart, utf8Encode(settings.thousandSeparator));
    if (decimals > 0) amount += utf8Encode(settings.decimalSeparator) + fractionPart;
    return placeCurrency(amount, decimal.negative, settings);
}

std::string formatFixedCurrency(double value) {
    const RegionalSettings& settings = regionalSettings();
    return formatFixed(value, settings.currencyDecimals, settings.decimalSeparator);
}

std::string formatFixed(double value, int decimals, char32_t decimalSeparator) {
    if (!std::isfinite(value)) return nonFiniteText(value);
    if (decimals < 0) decimals = 0;
    // The 15-digit limit can cut into the decimals: 12345678901234.56 with two decimals is shown
    // ending in ",60".
    DecimalDigits decimal = toDecimal(value, displayPrecision, decimals);
    if (decimal.exponent > displayPrecision) return formatGeneral(value, decimalSeparator);
    std::string integerPart;
    std::string fractionPart;
    splitFixed(decimal, decimals, integerPart, fractionPart);
    std::string text = decimal.negative ? "-" + integerPart : integerPart;
    if (decimals > 0) text += utf8Encode(decimalSeparator) + fractionPart;
    return text;
}

// Builds the number from the displayed digits instead of multiplying, so amounts that look equal
// give equal units: 1234.5 becomes "1234" and "50", read as 123450, and 1.005 gives 100, just as
// it is shown.
Extended currencyUnits(double value) {
    const int decimals = std::max(regionalSettings().currencyDecimals, 0);
    Extended scale = 1;
    for (int place = 0; place < decimals; ++place) scale *= 10;
    if (!std::isfinite(value)) return value * scale;
    DecimalDigits decimal = toDecimal(value, displayPrecision, decimals);
    if (decimal.exponent > displayPrecision) return value * scale;
    std::string integerPart;
    std::string fractionPart;
    splitFixed(decimal, decimals, integerPart, fractionPart);
    // At most 15 significant digits and the decimals: a long long holds them exactly.
    const Extended units = static_cast<Extended>(std::stoll(integerPart + fractionPart));
    return decimal.negative ? -units : units;
}

}  // namespace data
