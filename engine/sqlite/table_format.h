#pragma once

// What makes a SQLite database a table file of this program. Internal to the SQLite driver.

#include <cstdint>
#include <string>

#include "engine/table_rules.h"  // stemOf: the table inside a file is named after its stem

namespace engine::sqlite {

// Marks a database file as a QUORVANE table file ("QVN1"); files of other programs differ.
constexpr std::int64_t kApplicationId = 0x51564E31;
constexpr int kFormatVersion = 1;

}  // namespace engine::sqlite
