/*
 * Encodes one code point as UTF-8, and counts or cuts UTF-8 text by telling the bytes that start a
 * character from those that continue one.
 */
#include "data/text.h"

namespace data {

namespace {

// Continuation bytes have the top bits 10. In "é" (C3 A9), A9 & C0 gives 80 and continues, while
// C3 & C0 gives C0 and starts.
bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string utf8Encode(char32_t character) {
    std::string bytes;
    if (character < 0x80) {
        bytes += static_cast<char>(character);
    } else if (character < 0x800) {
        bytes += static_cast<char>(0xC0 | (character >> 6));
        bytes += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        bytes += static_cast<char>(0xE0 | (character >> 12));
        bytes += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (character >> 18));
        bytes += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (character & 0x3F));
    }
    return bytes;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t characters = 0;
    for (char byte : text) {
        if (!continuesCharacter(byte)) ++characters;
    }
    return characters;
}

std::string utf8Prefix(std::string_view text, std::size_t characters) {
    std::size_t started = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (continuesCharacter(text[index])) continue;
        // Tested only at a starting byte, so the last kept character is whole: "éa" cut to 1 stops
        // at index 2, keeping both bytes of "é".
        if (started == characters) return std::string(text.substr(0, index));
        ++started;
    }
    return std::string(text);
}

}  // namespace data
