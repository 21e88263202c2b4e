#pragma once

// Opening a file that someone else placed (a table file, a table of the old program, a backup
// archive) for reading, without waiting on it: a named pipe or a device would hold a plain open
// or its first read forever. Only regular files are read. No Qt.

#include <string>

namespace engine {

// A file opened for reading only, or why it was not.
class ReadableFile {
public:
    // Opens the file at `path` (following a symbolic link) without blocking, and keeps it only
    // when it is a regular file; reads on it then block as on any file.
    explicit ReadableFile(const std::string& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    // The open descriptor (close-on-exec); -1 when the file was not opened.
    int descriptor() const { return descriptor_; }
    bool opened() const { return descriptor_ >= 0; }
    // errno of a failed open (ENOENT, EACCES, ...); 0 when opened or refused for its kind.
    int error() const { return error_; }
    // What the path is when it is no regular file ("um pipe nomeado (FIFO)"); empty otherwise.
    const std::string& kind() const { return kind_; }
    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    int descriptor_ = -1;
    int error_ = 0;
    std::string kind_;
};

// What the file at `path` is when it exists and is no regular file ("um diretório", "um pipe
// nomeado (FIFO)"), found without opening it; empty for a regular file or nothing at all.
std::string irregularKind(const std::string& path);

// The words of a refusal of `path` for being `kind` and no regular file.
std::string notRegularFile(const std::string& path, const std::string& kind);

}  // namespace engine
