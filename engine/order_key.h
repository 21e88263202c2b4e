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
// is open. Keys stay a few characters long when rows are added again and again at either end.
// Throws std::invalid_argument for a malformed key or when `lower` does not sort before `upper`.
std::string between(const std::optional<std::string>& lower,
                    const std::optional<std::string>& upper);

}  // namespace engine::order_key
