#pragma once

// What makes a SQLite database a table file of this program. Internal to the SQLite driver.

#include <cstdint>
#include <string>

namespace engine::sqlite {

// Marks a database file as a QUORVANE table file ("QVN1"); files of other programs differ.
constexpr std::int64_t kApplicationId = 0x51564E31;
constexpr int kFormatVersion = 1;

// The table inside a file is named after the file's stem: "tabela2.db" holds "tabela2".
inline std::string stemOf(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace engine::sqlite
