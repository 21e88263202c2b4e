#pragma once

// Text to number and back, and arithmetic that reports its faults. One place for all of it: the
// rate boxes, the edit boxes and the grid cells all convert through here.

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace data {

using Extended = long double;  // 64-bit significand on x86-64: intermediate results

// The figures are those of extended precision with a 64-bit significand (the x87 format); with
// any other long double the arithmetic would store other figures, so such a build stops here.
static_assert(std::numeric_limits<Extended>::digits == 64,
              "QUORVANE needs a long double with a 64-bit significand (x87 extended precision): "
              "its arithmetic carries intermediate results in it, and another one stores other "
              "figures");

// Reads decimal text under the grammar: optional blanks, optional "+"/"-", digits with at most one
// decimal separator (the given one), optional exponent "E"/"e" with optional sign and digits that
// may be absent, optional trailing blanks, nothing else. At least one digit or the separator
// must be present; a lone separator reads 0. Empty when the text does not read.
std::optional<Extended> parseDecimal(std::string_view text, char32_t decimalSeparator);

// The rate-box conversion under the current regional settings. Throws ConversionError
// "'%s' is not a valid floating point value". The result may exceed a double's range.
Extended textToFloat(std::string_view text);

// Whole number: optional leading blanks, optional sign, decimal digits, within 32 bits; any other
// text fails. Throws ConversionError "'%s' is not a valid integer value".
int textToInteger(std::string_view text);

// Checked arithmetic on extended values: each throws FloatError on division by zero (non-zero
// over zero), invalid operation (zero over zero, a NaN) or overflow (an infinite result).
Extended add(Extended a, Extended b);
Extended subtract(Extended a, Extended b);
Extended multiply(Extended a, Extended b);
Extended divide(Extended a, Extended b);

// Rounds an extended result to the double a field stores; FloatError(Overflow) beyond range.
double toDouble(Extended value);

// Display texts under the current regional settings.
std::string formatGeneral(double value);        // shortest, at most 15 significant digits
std::string formatCurrency(double value);       // symbol placed as the settings say, decimals
std::string formatFixedCurrency(double value);  // currency decimals, no symbol, no thousands

// The general format with the given decimal separator, whatever the regional settings say.
std::string formatGeneral(double value, char32_t decimalSeparator);

// Fixed-point with `decimals` digits after `decimalSeparator`, no thousands separator, rounded
// half away from zero as the currency format rounds; in general format beyond 15 significant
// digits, as the currency format writes such an amount.
std::string formatFixed(double value, int decimals, char32_t decimalSeparator);

// The amount the currency format shows for `value`, in units of its last decimal (cents with
// two currency decimals): a whole number, rounded as the display rounds. An amount the format
// writes in general format (beyond 15 significant digits, not finite) is given unrounded.
Extended currencyUnits(double value);

}  // namespace data
