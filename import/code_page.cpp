/*
 * Asks iconv once, in the constructor, for the UTF-8 form of each byte from 1 to 255 and then
 * converts text by looking its bytes up in that table, so toUtf8 needs no converter and changes
 * nothing in the object.
 */
#include "import/code_page.h"

#include <iconv.h>

#include "import/paradox_table.h"

namespace paradox {

CodePage::CodePage(int number) : number_(number) {
    const std::string name = "CP" + std::to_string(number);
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw ImportError("código de página " + std::to_string(number) +
                          " desconhecido do sistema");
    // One byte is one character in these code pages, so each byte is converted once, here.
    for (int byte = 1; byte < 256; ++byte) {
        char input = static_cast<char>(byte);
        char output[8];
        char* in = &input;
        char* out = output;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof output;
        // Puts the converter back in its initial state, so that a byte iconv rejected leaves
        // nothing behind for the next one.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
            inLeft == 0)
            characters_[static_cast<std::size_t>(byte)].assign(output, sizeof output - outLeft);
    }
    iconv_close(converter);
    if (characters_[static_cast<unsigned char>('A')] != "A")
        throw ImportError("código de página " + std::to_string(number) +
                          " não é de um byte por caractere");
}

std::optional<std::string> CodePage::toUtf8(std::string_view bytes,
                                            unsigned char* strayByte) const {
    std::string text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // The cast keeps the index within 0 to 255 where char is signed. Byte 0 is not converted
        // by the constructor, so its empty entry makes a NUL in the text a stray byte.
        const std::string& character = characters_[static_cast<unsigned char>(byte)];
        if (character.empty()) {
            if (strayByte) *strayByte = static_cast<unsigned char>(byte);
            return std::nullopt;
        }
        text += character;
    }
    return text;
}

}  // namespace paradox
