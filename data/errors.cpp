/*
 * Turns a FloatFault into the fixed English text that a FloatError carries as its what().
 */
#include "data/errors.h"

namespace data {

namespace {

const char* floatFaultMessage(FloatFault fault) {
    switch (fault) {
        case FloatFault::DivisionByZero:
            return "Floating point division by zero";
        case FloatFault::Invalid:
            return "Invalid floating point operation";
        case FloatFault::Overflow:
            return "Floating point overflow";
    }
    // Reached only by a value outside the enumerators; the function must still return a string.
    return "Invalid floating point operation";
}

}  // namespace

FloatError::FloatError(FloatFault fault) : Error(floatFaultMessage(fault)), fault_(fault) {}

}  // namespace data
