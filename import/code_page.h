#pragma once

// Text in a DOS or Windows code page (850, 1252, 437, 860, ...) converted to UTF-8 exactly.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace paradox {

class CodePage {
public:
    // The converter of single-byte code page `number`; throws ImportError when the system's
    // converter does not know it.
    explicit CodePage(int number);

    int number() const { return number_; }

    // The UTF-8 text of `bytes`, every byte one character and blanks kept. Empty when a byte
    // stands for no character of the code page; `strayByte` then holds it.
    std::optional<std::string> toUtf8(std::string_view bytes, unsigned char* strayByte) const;

private:
    int number_;
    std::array<std::string, 256> characters_;  // empty: the byte is no character
};

}  // namespace paradox
