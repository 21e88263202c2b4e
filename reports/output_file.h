#pragma once

#include <string>
#include <string_view>

namespace reports {

// A file written under a temporary name beside its target and put in the target's place only
// when complete: until commit() the target keeps what it held, and a file dropped unfinished
// (destroyed without commit, cancelled, failed) leaves nothing behind. Throws ExportError.
class ReplacingFile {
public:
    // Creates the temporary file in the target's folder; throws when the folder cannot take it.
    explicit ReplacingFile(std::string targetPath);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Appends bytes (buffered); throws on a full disk or any other write fault.
    void write(std::string_view bytes);
    // Writes what is buffered, makes it durable and renames the file onto its target, with the
    // target's permissions when it existed and the usual ones otherwise.
    void commit();

private:
    void flushBuffer();
    void removeTemporary();

    std::string targetPath_;
    std::string temporaryPath_;
    std::string buffer_;
    int descriptor_ = -1;
    bool committed_ = false;
};

}  // namespace reports
