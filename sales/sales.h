#pragma once

// What the steps of the sales-price screen share: their own messages and the reading of a rate
// box.

#include "data/numbers.h"
#include "ui/controls.h"

namespace sales {

inline constexpr const char* kNeedRevenue = "Por Favor, Preciso da Receita";
inline constexpr const char* kCalculatePrice = "Por Favor, Calcule o preço de venda";

// The percentage in a rate box, read with the user's decimal separator and held as a double.
// Throws ConversionError for text that is no number and FloatError(Overflow) beyond a double.
inline double rate(const ui::EditBox& box) {
    return data::toDouble(data::textToFloat(box.Text()));
}

}  // namespace sales
