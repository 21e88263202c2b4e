#pragma once

// Order keys: short texts that give a table its own order when compared bytewise. A new key is
// made between two neighbours, so no existing row is ever renumbered or moved.

#include <optional>
#include <string>
#include <string_view>

namespace engine::order_key {

// True when `key` is a well-formed order key.
bool isValid(std::string_view key);

// Returns a key that sorts strictly after `lower` and strictly before `upper`; an absent bound
// is open. Rows added again and again at either end, or each just before or just after the row
// added before it at any place, get keys whose length grows with the logarithm of their number.
// Throws std::invalid_argument for a malformed key, when `lower` does not sort before `upper`, or
// when no key lies between them.
std::string between(const std::optional<std::string>& lower,
                    const std::optional<std::string>& upper);

}  // namespace engine::order_key
