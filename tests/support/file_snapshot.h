#pragma once

// The bytes and modification times of the files in a directory, to show that nothing in it
// changed and nothing was added beside them.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace test_support {

struct FileSnapshot {
    std::string bytes;
    std::filesystem::file_time_type modified;
    bool operator==(const FileSnapshot&) const = default;
};

using DirectorySnapshot = std::map<std::string, FileSnapshot>;

// Every regular file of `directory`, by name.
inline DirectorySnapshot snapshotDirectory(const std::filesystem::path& directory) {
    DirectorySnapshot snapshot;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        snapshot[entry.path().filename().string()] = {
            std::string(std::istreambuf_iterator<char>(file), {}), entry.last_write_time()};
    }
    return snapshot;
}

// The names of the files, for a readable failure when files came or went.
inline std::string fileNames(const DirectorySnapshot& snapshot) {
    std::string names;
    for (const auto& [name, file] : snapshot) names += (names.empty() ? "" : " ") + name;
    return names;
}

}  // namespace test_support
