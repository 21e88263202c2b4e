// Text to number and number to text under varied regional settings. Every conversion either
// reads or refuses with its own error; a display text reads back as the value it shows.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <string>

#include "data/errors.h"
#include "data/numbers.h"
#include "data/regional.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr char32_t kSeparators[] = {U',', U'.', U'\u066B', U' '};
constexpr char32_t kThousands[] = {U'.', U',', U'\u00A0', U'\''};
const char* const kSymbols[] = {"R$", "$", "\u20AC", ""};

data::RegionalSettings settingsFrom(FuzzedDataProvider& input) {
    data::RegionalSettings settings;
    settings.decimalSeparator = input.PickValueInArray(kSeparators);
    settings.thousandSeparator = input.PickValueInArray(kThousands);
    settings.currencySymbol = input.PickValueInArray(kSymbols);
    settings.currencyFormat = input.ConsumeIntegralInRange(0, 3);
    settings.negativeCurrencyFormat = input.ConsumeIntegralInRange(0, 15);
    settings.currencyDecimals = input.ConsumeIntegralInRange(0, 4);
    return settings;
}

// How far a text showing 15 significant digits and `decimals` decimals may lie from its value.
data::Extended tolerance(double value, int decimals) {
    return std::fabs(data::Extended{value}) * 1e-14L + 0.5L * std::pow(10.0L, -decimals) + 1e-300L;
}

// A display text must read back, under the same settings, as the value it shows. It is compared
// as an extended value: the 15 digits shown of the largest doubles lie beyond a double's range.
void readsBack(const std::string& text, double value, int decimals, const char* format) {
    const auto read = data::parseDecimal(text, data::regionalSettings().decimalSeparator);
    if (!read) fuzz::fail(std::string(format) + " writes a text that does not read", text);
    if (std::fabs(*read - value) > tolerance(value, decimals))
        fuzz::fail(std::string(format) + " writes a text far from its value", text);
}

void convertText(const std::string& text) {
    try {
        const data::Extended value = data::textToFloat(text);
        if (std::isnan(value)) fuzz::fail("textToFloat reads a NaN", text);
        try {
            const double stored = data::toDouble(value);
            readsBack(data::formatGeneral(stored), stored, 400, "formatGeneral");
        } catch (const data::FloatError&) {
        }
    } catch (const data::ConversionError&) {
    }
    try {
        const int whole = data::textToInteger(text);
        if (data::textToInteger(std::to_string(whole)) != whole)
            fuzz::fail("textToInteger does not read its own digits", text);
    } catch (const data::ConversionError&) {
    }
}

void computeWith(double a, double b) {
    using Operation = data::Extended (*)(data::Extended, data::Extended);
    for (Operation operation : {&data::add, &data::subtract, &data::multiply, &data::divide}) {
        try {
            const data::Extended result = operation(a, b);
            if (!std::isfinite(result)) fuzz::fail("arithmetic returns a value that is not finite");
            data::toDouble(result);
        } catch (const data::FloatError&) {
        }
    }
}

void writeValue(double value) {
    const int decimals = data::regionalSettings().currencyDecimals;
    if (!std::isfinite(value)) {
        data::formatGeneral(value);
        data::formatCurrency(value);
        return;
    }
    readsBack(data::formatGeneral(value), value, 400, "formatGeneral");
    readsBack(data::formatFixedCurrency(value), value, decimals, "formatFixedCurrency");
    if (data::formatCurrency(value).empty()) fuzz::fail("formatCurrency writes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    data::setRegionalSettings(settingsFrom(input));
    const double a = input.ConsumeFloatingPoint<double>();
    const double b = input.ConsumeFloatingPoint<double>();
    const std::string text = input.ConsumeRemainingBytesAsString();
    convertText(text);
    computeWith(a, b);
    writeValue(a);
    writeValue(b);
    return 0;
}
