#pragma once

#include <string>

namespace data {

// The user's regional settings that display, edit and conversion texts follow. The window
// layer reads them from the system locale and hands them over; the defaults are Brazil's.
struct RegionalSettings {
    char32_t decimalSeparator = U',';
    char32_t thousandSeparator = U'.';
    std::string currencySymbol = "R$";
    // Placement of the symbol for positive amounts: 0 "R$1", 1 "1R$", 2 "R$ 1", 3 "1 R$".
    int currencyFormat = 2;
    // Negative amounts: 0 "(R$1)", 1 "-R$1", 2 "R$-1", 3 "R$1-", 4 "(1R$)", 5 "-1R$", 6 "1-R$",
    // 7 "1R$-", 8 "-1 R$", 9 "-R$ 1", 10 "1 R$-", 11 "R$ 1-", 12 "R$ -1", 13 "1- R$",
    // 14 "(R$ 1)", 15 "(1 R$)".
    int negativeCurrencyFormat = 9;
    int currencyDecimals = 2;
};

// The settings in force; replaced at start-up and when the user changes them.
const RegionalSettings& regionalSettings();
void setRegionalSettings(const RegionalSettings& settings);

}  // namespace data
