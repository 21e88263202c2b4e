#pragma once

// What every fuzz target shares: the way a broken property stops the run, so that libFuzzer keeps
// the input that broke it, and the alias directory a target works in.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

// Says which property broke and for what, then aborts.
[[noreturn]] inline void fail(const std::string& property, const std::string& detail = {}) {
    std::fprintf(stderr, "broken: %s\n%s\n", property.c_str(), detail.c_str());
    std::abort();
}

// A fresh directory for an alias, removed with everything in it. In memory where the system has
// it: every save syncs, and the time is better spent in the code under test.
class AliasDirectory {
public:
    AliasDirectory() {
        namespace fs = std::filesystem;
        const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "quorvane-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fail("mkdtemp failed", pattern);
        path_ = pattern;
    }
    ~AliasDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    AliasDirectory(const AliasDirectory&) = delete;
    AliasDirectory& operator=(const AliasDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace fuzz
