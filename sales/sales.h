#pragma once

// What the steps of the sales-price screen share: their own messages, their order and the
// reading of a rate box.

#include <cstddef>

#include "data/numbers.h"
#include "ui/controls.h"

namespace sales {

inline constexpr const char* kNeedRevenue = "Por Favor, Preciso da Receita";
inline constexpr const char* kCalculatePrice = "Por Favor, Calcule o preço de venda";
inline constexpr const char* kQuantityAboveZero =
    "Por Favor, Informe uma quantidade maior que zero";

// The steps of a sale, in the order the form's saleRows lists them.
inline constexpr std::size_t kPriceStep = 0;
inline constexpr std::size_t kRevenueStep = 1;
inline constexpr std::size_t kTaxStep = 2;

// The percentage in a rate box, read with the user's decimal separator and held as a double.
// Throws ConversionError for text that is no number and FloatError(Overflow) beyond a double.
inline double rate(const ui::EditBox& box) {
    return data::toDouble(data::textToFloat(box.Text()));
}

}  // namespace sales
