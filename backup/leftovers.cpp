#include "backup/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace backup {
namespace {

namespace fs = std::filesystem;

// The six characters that mkdtemp and mkstemp put in place of "XXXXXX".
constexpr std::size_t kUniqueLength = 6;

bool madeUnique(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t at = prefix.size(); at < name.size(); ++at) {
        const char character = name[at];
        const bool letterOrDigit = (character >= 'a' && character <= 'z') ||
                                   (character >= 'A' && character <= 'Z') ||
                                   (character >= '0' && character <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

// Opens the entry at `path` when it is of `kind` (S_IFDIR, S_IFREG) and this user's, and no
// backup at work holds it; -1 otherwise. The caller closes it, which lets go of the hold.
int openLeftover(const std::string& path, mode_t kind) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != kind ||
        status.st_uid != ::geteuid())
        return -1;
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (kind == S_IFDIR ? O_DIRECTORY : 0);
    const int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

std::string partsPrefix(const std::string& archiveName) {
    return "." + archiveName + ".parts-";
}

std::string temporaryPrefix(const std::string& archiveName) {
    return "." + archiveName + ".tmp-";
}

void markInUse(int descriptor) {
    // A lock the kernel lets go of when the backup ends, however it ends.
    ::flock(descriptor, LOCK_EX);
}

void removeLeftovers(const std::string& directory, const std::string& archiveName) {
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        const std::string path = entry->path().string();
        if (madeUnique(name, temporaryPrefix(archiveName))) {
            const int held = openLeftover(path, S_IFREG);
            if (held < 0) continue;
            ::unlink(path.c_str());
            ::close(held);
        } else if (madeUnique(name, partsPrefix(archiveName))) {
            const int held = openLeftover(path, S_IFDIR);
            if (held < 0) continue;
            std::error_code ignored;
            for (fs::directory_iterator part(path, ignored), last; !ignored && part != last;
                 part.increment(ignored))
                if (part->is_regular_file(ignored) && !part->is_symlink(ignored))
                    ::unlinkat(held, part->path().filename().c_str(), 0);
            ::rmdir(path.c_str());
            ::close(held);
        }
    }
}

}  // namespace backup
