#pragma once

// A file's bytes read and written whole, and the bytes and modification times of the files in a
// directory, to show that nothing in it changed and nothing was added beside them.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace test_support {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Replaces what the file at `path` holds, making it when there is none.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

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
        snapshot[entry.path().filename().string()] = {readFile(entry.path()),
                                                      entry.last_write_time()};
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
