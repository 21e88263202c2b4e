#pragma once

// UTF-8 helpers: text is kept as UTF-8 and every width counts characters, not bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace data {

// The UTF-8 bytes of one character.
std::string utf8Encode(char32_t character);

// The number of characters in UTF-8 text (a byte that does not continue a character starts one).
std::size_t utf8Length(std::string_view text);

// The first `characters` characters of UTF-8 text, never cutting a character in two.
std::string utf8Prefix(std::string_view text, std::size_t characters);

}  // namespace data
