#pragma once

// What a report writes for each value, the same on paper and in a spreadsheet: money in the
// currency format, the CNPJ with its mask and leading zeros, the IE as digits, the rest as the
// screens show it.

#include <optional>
#include <string>
#include <string_view>

#include "data/table.h"
#include "engine/driver.h"

namespace reports {

enum class CellFormat {
    Text,
    Number,
    Money,
    Cnpj,    // a company's tax number: 14 digits, "12.345.678/0001-95"
    Digits,  // a registration number (the IE): its digits, never an exponent or decimals
};

// How a report writes the values of `field`.
CellFormat cellFormatOf(const data::FieldDecl& field);

// The CNPJ of a stored number, its leading zeros put back: "01.234.567/0001-95". Empty for a
// number that is no CNPJ (not whole, negative or longer than 14 digits).
std::optional<std::string> cnpjOfNumber(double value);

// The CNPJ of a text typed in a setting, with or without its mask ("12.345.678/0001-95",
// "12345678000195"): masked. Empty unless it holds exactly 14 digits.
std::optional<std::string> cnpjOfText(std::string_view text);

// The decimal digits of a whole number ("110042490114"). Empty for a number that is not whole,
// is negative or has more digits than a stored number keeps exactly (15).
std::optional<std::string> digitsOfNumber(double value);

// The text of a value in a printed cell. A number that is no CNPJ or registration number is
// printed as the screens show it.
std::string printedText(const engine::Value& value, CellFormat format);

}  // namespace reports
