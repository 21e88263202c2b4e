#include "engine/sqlite/super_journals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "engine/regular_file.h"

namespace engine::sqlite {
namespace {

namespace fs = std::filesystem;

// SQLite names a super-journal "-mj", six capital hexadecimal digits, a 9 and two more.
constexpr const char* kSuperMark = "-mj";
constexpr std::size_t kSuperSuffixLength = 3 + 6 + 1 + 2;
// No list of journals is larger; a file that is is no super-journal.
constexpr off_t kLargestList = 1 << 20;

bool hexDigit(char character) {
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F');
}

// True when `name` is that of a super-journal of one of `databases` (file names).
bool superJournalOf(const std::string& name, const std::vector<std::string>& databases) {
    if (name.size() <= kSuperSuffixLength) return false;
    const std::string base = name.substr(0, name.size() - kSuperSuffixLength);
    const std::string suffix = name.substr(base.size());
    if (suffix.compare(0, 3, kSuperMark) != 0 || suffix[9] != '9') return false;
    for (std::size_t at = 3; at < suffix.size(); ++at)
        if (at != 9 && !hexDigit(suffix[at])) return false;
    return std::find(databases.begin(), databases.end(), base) != databases.end();
}

// The bytes `count` from `offset` of the open file; empty when they cannot all be read.
std::optional<std::string> readAt(int descriptor, off_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t filled = 0; filled < count;) {
        const ssize_t read = ::pread(descriptor, bytes.data() + filled, count - filled,
                                     offset + static_cast<off_t>(filled));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) return std::nullopt;
        filled += static_cast<std::size_t>(read);
    }
    return bytes;
}

off_t sizeOf(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? status.st_size : -1;
}

// The journals that the super-journal at `path` lists; empty when it cannot be read whole.
std::optional<std::vector<std::string>> journalsListedBy(const std::string& path) {
    const ReadableFile super(path);
    if (!super.opened()) return std::nullopt;
    const off_t size = sizeOf(super.descriptor());
    if (size < 0 || size > kLargestList) return std::nullopt;
    const std::optional<std::string> bytes =
        readAt(super.descriptor(), 0, static_cast<std::size_t>(size));
    if (!bytes) return std::nullopt;
    std::vector<std::string> journals;
    for (std::size_t start = 0; start < bytes->size();) {
        const std::size_t end = std::min(bytes->find('\0', start), bytes->size());
        if (end > start) journals.push_back(bytes->substr(start, end - start));
        start = end + 1;
    }
    return journals;
}

}  // namespace

void removeOrphanSuperJournals(const std::string& directory,
                               const std::vector<std::string>& lockedFiles) {
    std::error_code error;
    const fs::path place = fs::canonical(directory, error);
    if (error) return;
    std::vector<std::string> locked;
    for (const std::string& file : lockedFiles) locked.push_back(fs::path(file).filename());
    std::vector<std::string> supers;
    for (fs::directory_iterator entry(place, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (superJournalOf(name, locked)) supers.push_back(name);
    }
    if (error) return;

    // A super-journal lists the journal of every file of its save. When each of them is a
    // locked file's, none of them is hot, for SQLite puts a hot journal back before it grants
    // the lock (and one killed before its header was written is never played back): no journal
    // needs the super-journal any more.
    for (const std::string& super : supers) {
        const std::string path = (place / super).string();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        const std::optional<std::vector<std::string>> journals = journalsListedBy(path);
        if (!journals) continue;
        const bool lockedOnly =
            std::all_of(journals->begin(), journals->end(), [&](const std::string& journal) {
                const fs::path listed(journal);
                std::error_code ignored;
                return fs::weakly_canonical(listed.parent_path(), ignored) == place &&
                       std::any_of(locked.begin(), locked.end(), [&](const std::string& file) {
                           return listed.filename() == file + "-journal";
                       });
            });
        if (lockedOnly) ::unlink(path.c_str());
    }
}

}  // namespace engine::sqlite
