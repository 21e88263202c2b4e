// Text to number under the grammar, whole numbers, checked arithmetic and the display texts.

#include "data/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>

#include "data/errors.h"
#include "data/regional.h"

namespace {

using data::Extended;

// Expected values are plain doubles although parseDecimal returns the wider Extended, so the test
// narrows the result before comparing.
struct DecimalCase {
    const char* text;
    std::optional<double> expected;  // empty: the text does not read
};

class DecimalGrammar : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalGrammar, ReadsWithCommaSeparator) {
    const DecimalCase& c = GetParam();
    // The separator is passed in, so these cases do not depend on the regional settings that other
    // tests change.
    std::optional<Extended> value = data::parseDecimal(c.text, U',');
    if (!c.expected) {
        // The streamed text is evaluated only when the expectation fails, that is when there is a
        // value, so dereferencing it there is allowed.
        EXPECT_FALSE(value.has_value())
            << "'" << c.text << "' read as " << static_cast<double>(*value);
        return;
    }
    // ASSERT stops the test here, since the next line dereferences the value.
    ASSERT_TRUE(value.has_value()) << "'" << c.text << "' did not read";
    EXPECT_DOUBLE_EQ(static_cast<double>(*value), *c.expected) << "'" << c.text << "'";
}

// At least one digit or separator is needed: "," reads as 0, but "+" and "E5" are refused. An
// exponent without digits counts as zero, so "1E" is 1, while "2,5E+1" is 2.5 times 10, or 25.
// Spaces may surround the number but tabs may not, and a point is refused even where it would
// group thousands.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalGrammar,
    ::testing::Values(DecimalCase{"0,65", 0.65}, DecimalCase{"17", 17}, DecimalCase{"  3 ", 3},
                      DecimalCase{"+2", 2}, DecimalCase{"-2,25", -2.25}, DecimalCase{",", 0},
                      DecimalCase{"-,", 0}, DecimalCase{"5,", 5}, DecimalCase{",5", 0.5},
                      DecimalCase{"1E3", 1000}, DecimalCase{"1e-2", 0.01},
                      DecimalCase{"2,5E+1", 25}, DecimalCase{"1E", 1}, DecimalCase{"1e+ ", 1},
                      DecimalCase{",E5", 0}, DecimalCase{"007", 7},
                      // refused
                      DecimalCase{"", std::nullopt}, DecimalCase{"   ", std::nullopt},
                      DecimalCase{"+", std::nullopt}, DecimalCase{"E5", std::nullopt},
                      DecimalCase{"1.5", std::nullopt}, DecimalCase{"1,2,3", std::nullopt},
                      DecimalCase{"1.000,5", std::nullopt}, DecimalCase{"1 2", std::nullopt},
                      DecimalCase{"\t1", std::nullopt}, DecimalCase{"1\t", std::nullopt},
                      DecimalCase{"--1", std::nullopt}, DecimalCase{"1-2", std::nullopt},
                      DecimalCase{"1E2,5", std::nullopt}, DecimalCase{"1EE2", std::nullopt},
                      DecimalCase{"17%", std::nullopt}, DecimalCase{"R$ 1", std::nullopt},
                      DecimalCase{"0x10", std::nullopt}, DecimalCase{"inf", std::nullopt},
                      DecimalCase{"nan", std::nullopt}));

// The given separator replaces the comma instead of being accepted beside it: with a point chosen,
// "1,5" no longer reads.
TEST(DecimalText, SeparatorIsTheOneGiven) {
    EXPECT_DOUBLE_EQ(static_cast<double>(*data::parseDecimal("1.5", U'.')), 1.5);
    EXPECT_FALSE(data::parseDecimal("1,5", U'.'));
    // A separator outside ASCII is matched as its UTF-8 bytes (Arabic decimal separator).
    EXPECT_DOUBLE_EQ(static_cast<double>(*data::parseDecimal("1\u066B5", U'\u066B')), 1.5);
    EXPECT_FALSE(data::parseDecimal("1,5", U'\u066B'));
}

TEST(DecimalText, BeyondDoubleReadsButOverflowsWhenMadeDouble) {
    std::optional<Extended> value = data::parseDecimal("1E400", U',');
    ASSERT_TRUE(value.has_value());
    EXPECT_GT(*value, static_cast<Extended>(DBL_MAX));
    try {
        data::toDouble(*value);
        FAIL() << "1E400 became a double";
    } catch (const data::FloatError& error) {
        EXPECT_EQ(error.fault(), data::FloatFault::Overflow);
        EXPECT_STREQ(error.what(), "Floating point overflow");
    }
}

// Unlike parseDecimal, textToFloat takes no separator argument and follows the current regional
// settings, so the same "0.65" is refused under the defaults and read once the separator is a
// point.
TEST(DecimalText, RateConversionNamesTheTextAndFollowsTheSettings) {
    // Set explicitly so that the result does not depend on what an earlier test left behind.
    data::setRegionalSettings(data::RegionalSettings{});
    EXPECT_DOUBLE_EQ(static_cast<double>(data::textToFloat("0,65")), 0.65);
    try {
        data::textToFloat("0.65");
        FAIL() << "0.65 read with a comma separator";
    } catch (const data::ConversionError& error) {
        EXPECT_STREQ(error.what(), "'0.65' is not a valid floating point value");
    }
    data::RegionalSettings dot;
    dot.decimalSeparator = U'.';
    data::setRegionalSettings(dot);
    EXPECT_DOUBLE_EQ(static_cast<double>(data::textToFloat("0.65")), 0.65);
    // The settings are shared by the whole program, so the defaults are put back for the tests
    // that follow.
    data::setRegionalSettings(data::RegionalSettings{});
}

struct IntegerCase {
    const char* text;
    std::optional<int> expected;
};

class IntegerText : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerText, Reads) {
    const IntegerCase& c = GetParam();
    if (c.expected) {
        EXPECT_EQ(data::textToInteger(c.text), *c.expected) << "'" << c.text << "'";
        return;
    }
    try {
        data::textToInteger(c.text);
        FAIL() << "'" << c.text << "' read as a whole number";
    } catch (const data::ConversionError& error) {
        // The message quotes the text exactly as given, spaces included: "17 " must yield "'17 '
        // is not a valid integer value".
        EXPECT_EQ(std::string(error.what()),
                  "'" + std::string(c.text) + "' is not a valid integer value");
    }
}

// Leading spaces are accepted but trailing ones are not, which is stricter than the decimal
// grammar, where "  3 " reads. The limits are those of a 32-bit int: 2147483647 reads and
// 2147483648 is refused. The lowest value is written as a subtraction because 2147483648 is not an
// int literal that could be negated.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerText,
    ::testing::Values(IntegerCase{"17", 17}, IntegerCase{"  17", 17}, IntegerCase{"+17", 17},
                      IntegerCase{"-17", -17}, IntegerCase{"2147483647", 2147483647},
                      IntegerCase{"-2147483648", -2147483647 - 1}, IntegerCase{"$11", std::nullopt},
                      IntegerCase{"$1F", std::nullopt}, IntegerCase{"0x11", std::nullopt},
                      IntegerCase{"17,5", std::nullopt}, IntegerCase{"", std::nullopt},
                      IntegerCase{" ", std::nullopt}, IntegerCase{"-", std::nullopt},
                      IntegerCase{"17 ", std::nullopt}, IntegerCase{"1E2", std::nullopt},
                      IntegerCase{"2147483648", std::nullopt}, IntegerCase{"abc", std::nullopt}));

struct FaultCase {
    const char* name;
    // A plain function pointer, so each case names one of the data:: operations directly and the
    // loop can call them all alike.
    Extended (*operation)(Extended, Extended);
    Extended a;
    Extended b;
    data::FloatFault fault;
    const char* message;
};

TEST(CheckedArithmetic, EachFaultHasItsMessage) {
    // The largest Extended, not the largest double: doubling it has to overflow the wide type
    // itself, before any rounding to double.
    const Extended huge = LDBL_MAX;
    const Extended infinity = INFINITY;
    // The dividend decides the fault when dividing by zero: 1 and -3 give DivisionByZero, but 0
    // over 0 has no defined result and gives Invalid, as does infinity less infinity.
    const FaultCase cases[] = {
        {"non-zero over zero", data::divide, 1, 0, data::FloatFault::DivisionByZero,
         "Floating point division by zero"},
        {"negative over zero", data::divide, -3, 0, data::FloatFault::DivisionByZero,
         "Floating point division by zero"},
        {"zero over zero", data::divide, 0, 0, data::FloatFault::Invalid,
         "Invalid floating point operation"},
        {"infinity less infinity", data::subtract, infinity, infinity, data::FloatFault::Invalid,
         "Invalid floating point operation"},
        {"product beyond range", data::multiply, huge, 2, data::FloatFault::Overflow,
         "Floating point overflow"},
        {"sum beyond range", data::add, huge, huge, data::FloatFault::Overflow,
         "Floating point overflow"},
    };
    for (const FaultCase& c : cases) {
        // The try block is inside the loop, so one operation that raises no fault is reported by
        // name and the others are still checked.
        try {
            c.operation(c.a, c.b);
            ADD_FAILURE() << c.name << ": no fault";
        } catch (const data::FloatError& error) {
            EXPECT_EQ(error.fault(), c.fault) << c.name;
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
    }
}

TEST(CheckedArithmetic, CarriesExtendedPrecisionUntilRounded) {
    // 1 + 2^-60 is not a double but is an extended value; rounding to double loses it.
    Extended tiny = std::ldexp(Extended{1}, -60);
    Extended sum = data::add(1, tiny);
    EXPECT_GT(sum, Extended{1});
    EXPECT_EQ(data::toDouble(sum), 1.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(data::divide(24.9, 3)), 8.3);
    EXPECT_THROW(data::toDouble(NAN), data::FloatError);
}

// Display texts, under the settings each case names.
class DisplayTexts : public ::testing::Test {
protected:
    // TearDown runs even when an assertion ended the test early, so changed settings cannot leak
    // into later tests.
    void TearDown() override { data::setRegionalSettings(data::RegionalSettings{}); }
};

TEST_F(DisplayTexts, GeneralFormat) {
    // At most 15 significant digits are shown and trailing zeros are dropped, so 0.1 + 0.2 comes
    // out as 0,3. Exponent form starts at 1E15 and again below 0,0001. It is chosen after
    // rounding: 999999999999999.9 needs 16 digits, rounds up and becomes 1E15.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {1, "1"},
        {1.5, "1,5"},
        {-2.25, "-2,25"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {1234567.891, "1234567,891"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {1.5e20, "1,5E20"},
        {-1.5e20, "-1,5E20"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.25e-7, "1,25E-7"},
        {999999999999999.9, "1E15"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(data::formatGeneral(value), text) << value;
}

TEST_F(DisplayTexts, BrazilianCurrency) {
    // A negative amount that rounds to zero loses its sign, so -0.001 shows as R$ 0,00. Very large
    // amounts such as 1e20 fall back to the general format, without symbol or grouping. 0.125 is
    // exact in binary and so a true half, which 1.005 is not.
    const std::pair<double, const char*> cases[] = {
        {0, "R$ 0,00"},
        {1234.5, "R$ 1.234,50"},
        {-1234.5, "-R$ 1.234,50"},
        {1234567.891, "R$ 1.234.567,89"},
        {999.995, "R$ 1.000,00"},  // stored just above the half cent
        {0.125, "R$ 0,13"},        // a half rounds away from zero
        {1.005, "R$ 1,00"},        // stored just below the half cent
        {-0.001, "R$ 0,00"},
        {1e20, "1E20"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(data::formatCurrency(value), text) << value;
    // The fixed form keeps the decimals and the minus but has neither symbol nor thousand
    // separator: 1234.5 gives 1234,50 where formatCurrency gives R$ 1.234,50.
    EXPECT_EQ(data::formatFixedCurrency(1234.5), "1234,50");
    EXPECT_EQ(data::formatFixedCurrency(-0.5), "-0,50");
    EXPECT_EQ(data::formatFixedCurrency(0), "0,00");
    EXPECT_EQ(data::formatFixedCurrency(8.3), "8,30");
}

TEST_F(DisplayTexts, CurrencyPlacementFollowsTheSettings) {
    data::RegionalSettings settings;
    settings.currencySymbol = "$";
    settings.decimalSeparator = U'.';
    settings.thousandSeparator = U',';
    // The position in the array is the currencyFormat value: 0 and 1 put the symbol directly
    // before or after the amount, 2 and 3 do the same with a space between.
    const char* positive[] = {"$1,234.50", "1,234.50$", "$ 1,234.50", "1,234.50 $"};
    for (int format = 0; format < 4; ++format) {
        settings.currencyFormat = format;
        data::setRegionalSettings(settings);
        EXPECT_EQ(data::formatCurrency(1234.5), positive[format]) << "format " << format;
    }
    const char* negative[] = {"($1.00)", "-$1.00",  "$-1.00",   "$1.00-",  "(1.00$)", "-1.00$",
                              "1.00-$",  "1.00$-",  "-1.00 $",  "-$ 1.00", "1.00 $-", "$ 1.00-",
                              "$ -1.00", "1.00- $", "($ 1.00)", "(1.00 $)"};
    // currencyFormat is still 3 from the loop above, symbol last, yet pattern 0 must give ($1.00).
    // The placement for negative amounts therefore comes from negativeCurrencyFormat alone.
    for (int format = 0; format < 16; ++format) {
        settings.negativeCurrencyFormat = format;
        data::setRegionalSettings(settings);
        EXPECT_EQ(data::formatCurrency(-1), negative[format]) << "negative format " << format;
    }
}

TEST_F(DisplayTexts, CurrencyDecimalsAndSeparatorsOutsideAscii) {
    data::RegionalSettings settings;
    settings.currencySymbol = "€";
    settings.thousandSeparator = U'\u00A0';
    settings.currencyFormat = 3;
    settings.currencyDecimals = 0;
    data::setRegionalSettings(settings);
    EXPECT_EQ(data::formatCurrency(1234.5), "1\u00A0235 €");
    EXPECT_EQ(data::formatFixedCurrency(1234.5), "1235");
    settings.currencyDecimals = 3;
    data::setRegionalSettings(settings);
    // More decimals than the value has are filled with zeros, so .5 becomes ,500, and nothing is
    // rounded up this time.
    EXPECT_EQ(data::formatCurrency(1234.5), "1\u00A0234,500 €");
}

}  // namespace
