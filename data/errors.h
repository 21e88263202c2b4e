#pragma once

#include <stdexcept>
#include <string>

namespace data {

// Every failure the program shows in its error box derives from std::exception; these are the
// ones raised above the engine (the engine raises engine::EngineError).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An error a view reports itself: "Table1: Dataset not in edit or insert mode".
class ViewError : public Error {
public:
    ViewError(const std::string& viewName, const std::string& message)
        : Error(viewName + ": " + message), viewName_(viewName), message_(message) {}
    const std::string& viewName() const { return viewName_; }
    const std::string& message() const { return message_; }

private:
    std::string viewName_;
    std::string message_;
};

// A text that does not read as a number: "'1-2' is not a valid floating point value".
class ConversionError : public Error {
public:
    using Error::Error;
};

enum class FloatFault { DivisionByZero, Invalid, Overflow };

// "Floating point division by zero", "Invalid floating point operation", "Floating point overflow".
class FloatError : public Error {
public:
    explicit FloatError(FloatFault fault);
    FloatFault fault() const { return fault_; }

private:
    FloatFault fault_;
};

}  // namespace data
