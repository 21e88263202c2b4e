#pragma once

// What every fuzz target shares: the way a broken property stops the run, so that libFuzzer keeps
// the input that broke it.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Says which property broke and for what, then aborts.
[[noreturn]] inline void fail(const std::string& property, const std::string& detail = {}) {
    std::fprintf(stderr, "broken: %s\n%s\n", property.c_str(), detail.c_str());
    std::abort();
}

}  // namespace fuzz
