// UTF-8 helpers over any bytes: a prefix is a prefix, never cuts a character and holds the
// characters asked for; an encoded character counts as one and decodes to itself.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "data/text.h"
#include "fuzz/fuzz_support.h"

namespace {

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so the top two bits
// decide. In "ã" (C3 A3), A3 & C0 gives 80 and continues, while C3 & C0 gives C0 and starts a
// character.
bool continuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Decodes one well-formed UTF-8 sequence of any length from 1 to 4 bytes.
char32_t decode(const std::string& bytes) {
    // Needs at least one byte; encodeCharacter checks the size before it calls this.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 1) return lead;
    // The mask drops the length marker of the first byte and keeps its 5, 4 or 3 value bits. For
    // C3 A3, C3 & 1F is 3, then 3 << 6 | 23 gives E3, which is "ã".
    const unsigned leadBits = bytes.size() == 2 ? 0x1F : bytes.size() == 3 ? 0x0F : 0x07;
    char32_t character = lead & leadBits;
    for (std::size_t index = 1; index < bytes.size(); ++index)
        character = (character << 6) | (static_cast<unsigned char>(bytes[index]) & 0x3F);
    return character;
}

void cutText(const std::string& text, std::size_t characters) {
    const std::string prefix = data::utf8Prefix(text, characters);
    if (text.compare(0, prefix.size(), prefix) != 0) fuzz::fail("utf8Prefix is not a prefix", text);
    // The first byte left out must start a character. For "ação" cut to two characters the prefix
    // is three bytes, and the next byte is the first of "ã".
    if (prefix.size() < text.size() && continuesCharacter(text[prefix.size()]))
        fuzz::fail("utf8Prefix cuts a character in two", text);
    const std::size_t length = data::utf8Length(text);
    const std::size_t expected = characters < length ? characters : length;
    if (data::utf8Length(prefix) != expected)
        fuzz::fail("utf8Prefix holds another number of characters", text);
    // Equal counts do not prove equal bytes, so a request that covers the whole text must also
    // give it back unchanged.
    if (characters >= length && prefix != text) fuzz::fail("utf8Prefix drops characters", text);
}

void encodeCharacter(char32_t character) {
    const std::string bytes = data::utf8Encode(character);
    if (bytes.empty() || bytes.size() > 4) fuzz::fail("utf8Encode writes no sequence");
    if (data::utf8Length(bytes) != 1) fuzz::fail("utf8Encode writes more than one character");
    if (decode(bytes) != character) fuzz::fail("utf8Encode writes another character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    // The range has no gap, so the surrogate values D800 to DFFF must also encode and decode to
    // themselves.
    encodeCharacter(input.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF));
    const std::size_t characters = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    cutText(input.ConsumeRemainingBytesAsString(), characters);
    return 0;
}
