/*
 * Chooses how each report column writes its values and turns stored numbers into that text. The
 * format comes from the field's declaration; the converters answer nothing for a value that does
 * not fit, and printedText then falls back to the general number text, so an odd value is still
 * printed.
 */
#include "reports/cells.h"

#include <cmath>
#include <cstdio>

namespace reports {

namespace {

// Whole numbers below this are kept exactly by a stored number and written without exponent.
constexpr double kDigitsLimit = 1e15;
constexpr std::size_t kCnpjDigits = 14;

// Needs all 14 digits: substr throws when its start lies past the end, so callers pad or check the
// length first.
std::string masked(const std::string& digits) {
    return digits.substr(0, 2) + "." + digits.substr(2, 3) + "." + digits.substr(5, 3) + "/" +
           digits.substr(8, 4) + "-" + digits.substr(12, 2);
}

}  // namespace

CellFormat cellFormatOf(const data::FieldDecl& field) {
    if (field.kind == data::FieldKind::String) return CellFormat::Text;
    if (field.kind == data::FieldKind::Currency) return CellFormat::Money;
    // The kind is tested before the name, so a string field called CNPJ stays Text and is not
    // masked.
    if (field.name == "CNPJ") return CellFormat::Cnpj;
    if (field.name == "IE") return CellFormat::Digits;
    return CellFormat::Number;
}

std::optional<std::string> digitsOfNumber(double value) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(value >= 0 && value < kDigitsLimit) || std::trunc(value) != value) return std::nullopt;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", value);
    return std::string(digits);
}

std::optional<std::string> cnpjOfNumber(double value) {
    const std::optional<std::string> digits = digitsOfNumber(value);
    if (!digits || digits->size() > kCnpjDigits) return std::nullopt;
    // 1234567000195 has 13 digits, so one zero goes in front and the mask gives
    // 01.234.567/0001-95.
    return masked(std::string(kCnpjDigits - digits->size(), '0') + *digits);
}

std::optional<std::string> cnpjOfText(std::string_view text) {
    std::string digits;
    for (char character : text) {
        if (character >= '0' && character <= '9') {
            digits += character;
        } else if (character != '.' && character != '/' && character != '-' && character != ' ') {
            return std::nullopt;
        }
    }
    // A short text is refused, not padded as a number is.
    if (digits.size() != kCnpjDigits) return std::nullopt;
    return masked(digits);
}

std::string printedText(const engine::Value& value, CellFormat format) {
    if (const double* number = std::get_if<double>(&value)) {
        std::optional<std::string> text;
        if (format == CellFormat::Cnpj) text = cnpjOfNumber(*number);
        if (format == CellFormat::Digits) text = digitsOfNumber(*number);
        if (text) return *text;
    }
    return data::displayTextOf(
        value, format == CellFormat::Money ? data::FieldKind::Currency : data::FieldKind::Float);
}

}  // namespace reports
