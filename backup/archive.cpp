/*
 * Packs table files into a tar archive and unpacks them again, led by a text manifest that gives
 * each file's rows, size and SHA-256. Writing runs through packFiles, which streams each
 * PackedSource into an ArchiveWriter; the archive gets its real name only in finish. Reading runs
 * forward only through an ArchiveReader: requireOpened, then readManifestMember, then the
 * remaining members, which extractArchive checks against the manifest. Failures detected here are
 * thrown as ArchiveError through fail.
 */
#include "backup/archive.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <set>
#include <sstream>

#include "backup/leftovers.h"
#include "backup/sha256.h"
#include "engine/regular_file.h"

namespace backup {

const char* const kManifestName = "quorvane-backup.txt";
const char* const kPostgresqlDriver = "postgresql";

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlockSize = 512;
using Block = std::array<char, kBlockSize>;
// manifestText writes this line and the format number, and parseManifest refuses a text in which
// either differs, so changing one makes existing archives unreadable.
constexpr const char* kFirstLine = "QUORVANE backup";
constexpr const char* kFormat = "1";
// Eleven octal digits, the most a tar header's size field holds.
constexpr std::uint64_t kLargestMember = 077777777777ULL;
// Bounds the memory that readManifestMember allocates on the word of the archive's own header.
constexpr std::uint64_t kLargestManifest = 64 * 1024;
constexpr std::size_t kChunk = 64 * 1024;
// Table files are packed a mebibyte at a time; what is written is set going to the disk every
// few mebibytes.
constexpr std::size_t kPackChunk = 1024 * 1024;
constexpr std::uint64_t kWriteBehind = 8 * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
    throw ArchiveError(message);
}

// Takes the errno value as an argument, so a caller has to read errno before another call can
// change it.
std::string systemReason(int error) {
    if (error == ENOSPC || error == EDQUOT) return "disco cheio";
    if (error == EACCES || error == EPERM || error == EROFS) return "sem permissão de gravação";
    return std::strerror(error);
}

// --- Tar headers ---------------------------------------------------------------------------

void putOctal(Block& block, std::size_t offset, std::size_t digits, std::uint64_t value) {
    // Fills the field from its last digit backwards, three bits at a time: 1000 in eleven digits
    // becomes "00000001750". Higher bits that do not fit are dropped, so the value must be below 8
    // to the power of `digits`. The field takes one byte more than `digits`, for the NUL.
    for (std::size_t at = digits; at-- > 0; value >>= 3)
        block[offset + at] = static_cast<char>('0' + (value & 7));
    block[offset + digits] = '\0';
}

// Copies no terminator: the block starts zeroed, which supplies it. The text has to fit its field,
// which for a member name is 100 bytes.
void putText(Block& block, std::size_t offset, const std::string& text) {
    std::memcpy(block.data() + offset, text.data(), text.size());
}

// The checksum's own eight bytes, 148 to 155, count as spaces, so the sum is the same before the
// field is filled, when memberHeader computes it, and afterwards, when readHeader compares it.
unsigned headerChecksum(const Block& block) {
    unsigned sum = 0;
    for (std::size_t at = 0; at < kBlockSize; ++at)
        sum += at >= 148 && at < 156 ? ' ' : static_cast<unsigned char>(block[at]);
    return sum;
}

Block memberHeader(const std::string& name, std::uint64_t size, std::time_t modified) {
    Block block{};
    putText(block, 0, name);
    putText(block, 100, "0000644");
    putText(block, 108, "0000000");
    putText(block, 116, "0000000");
    putOctal(block, 124, 11, size);
    putOctal(block, 136, 11, static_cast<std::uint64_t>(modified));
    block[156] = '0';
    // The length is given because the text contains a NUL, at which a plain string constructor
    // would stop. The literal is split so that "\0" and the digits after it are not read as one
    // octal escape.
    putText(block, 257,
            std::string("ustar\0"
                        "00",
                        8));
    putText(block, 265, "quorvane");
    putText(block, 297, "quorvane");
    // Comes after the other fields because it sums them. Six digits and a NUL fill bytes 148 to
    // 154, and the space below completes the field.
    putOctal(block, 148, 6, headerChecksum(block));
    block[155] = ' ';
    return block;
}

// Reads an octal field; false when it holds anything else.
bool readOctal(const Block& block, std::size_t offset, std::size_t width, std::uint64_t& value) {
    value = 0;
    std::size_t at = offset;
    while (at < offset + width && block[at] == ' ') ++at;
    // Remembers where the digits begin, so that a field of blanks alone is told from a zero.
    const std::size_t first = at;
    for (; at < offset + width && block[at] >= '0' && block[at] <= '7'; ++at) {
        // One more digit multiplies by eight, so a value above kLargestMember / 8 would pass
        // eleven octal digits; stopping here also keeps the arithmetic far from 64-bit overflow.
        if (value > (kLargestMember >> 3)) return false;
        value = value * 8 + static_cast<std::uint64_t>(block[at] - '0');
    }
    if (at == first) return false;
    // After the digits only NULs and spaces may follow: "12" with padding is accepted, "12x" is
    // not.
    for (; at < offset + width; ++at)
        if (block[at] != '\0' && block[at] != ' ') return false;
    return true;
}

struct MemberHeader {
    std::string name;
    std::uint64_t size = 0;
};

// Reads the next member's header; false at the archive's end marker.
bool readHeader(std::istream& input, const std::string& archivePath, MemberHeader& member) {
    Block block{};
    input.read(block.data(), kBlockSize);
    // An archive that ends without its zero block is reported as cut short too, because the loop
    // in extractArchive expects the end marker and not the end of the file.
    if (input.gcount() != static_cast<std::streamsize>(kBlockSize))
        fail("Cópia de segurança incompleta (cortada antes do fim): " + archivePath);
    // One zero block is enough to end the reading; the second one that finish writes is not looked
    // at.
    if (std::all_of(block.begin(), block.end(), [](char byte) { return byte == '\0'; }))
        return false;
    std::uint64_t stored = 0;
    // The checksum is verified before the type, name and size are used. Only the five letters are
    // compared, so the bytes after "ustar" may vary between tar dialects.
    if (std::memcmp(block.data() + 257, "ustar", 5) != 0 || !readOctal(block, 148, 8, stored) ||
        stored != headerChecksum(block))
        fail("Cópia de segurança danificada (cabeçalho de membro inválido): " + archivePath);
    // Type '0' or NUL marks a plain file. Byte 345 starts the prefix field, which holds the front
    // part of a long path; as only the 100-byte name is read below, a member that uses it is
    // refused.
    if ((block[156] != '0' && block[156] != '\0') || block[345] != '\0')
        fail("Cópia de segurança com um membro que não é um arquivo simples: " + archivePath);
    const char* name = block.data();
    // A name that fills its 100 bytes has no terminator, hence the bounded length.
    member.name.assign(name, strnlen(name, 100));
    if (!readOctal(block, 124, 12, member.size))
        fail("Cópia de segurança danificada (tamanho de membro inválido): " + archivePath);
    return true;
}

// An archive that someone placed, read as a stream once it is known to be a regular file: a
// named pipe in its place would hold an open or a read forever.
class ArchiveReader : private std::streambuf {
public:
    // The object is its own stream buffer: the streambuf base is constructed before the members,
    // so it exists when stream_ receives `this`.
    explicit ArchiveReader(const std::string& path) : file_(path), stream_(this) {}

    bool opened() const { return file_.opened(); }
    // What the path is when it is no regular file; empty otherwise.
    const std::string& kind() const { return file_.kind(); }
    std::istream& stream() { return stream_; }

private:
    // Called by the stream when the buffer is used up. A read error ends the stream just as the
    // end of the file does, so readers notice it as a short count and report an archive cut short.
    int_type underflow() override {
        ssize_t count = 0;
        do {
            count = ::read(file_.descriptor(), buffer_.data(), buffer_.size());
        } while (count < 0 && errno == EINTR);
        if (count <= 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
        // The conversion keeps a 0xFF byte from being taken for the end-of-file value.
        return traits_type::to_int_type(buffer_[0]);
    }

    engine::ReadableFile file_;
    std::istream stream_;
    std::array<char, kChunk> buffer_{};
};

// Bytes needed to reach the next block boundary: 1000 gives 24, while 1024 gives 0, where without
// the outer remainder it would give a whole block of 512.
std::uint64_t paddingOf(std::uint64_t size) {
    return (kBlockSize - size % kBlockSize) % kBlockSize;
}

// --- Writing -------------------------------------------------------------------------------

// Writes to an open descriptor, setting the disk writing behind it every few mebibytes so that a
// sync at the end has little left to wait for.
class WritingBehind {
public:
    // Writes every byte; the errno of a failure, 0 when written.
    int write(int descriptor, const char* bytes, std::size_t size) {
        // A write may take only part of the bytes, so the loop goes on from where the last one
        // stopped. A write of zero bytes is treated as a full disk, since repeating it could go on
        // forever.
        while (size > 0) {
            const ssize_t written = ::write(descriptor, bytes, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return written < 0 ? errno : ENOSPC;
            bytes += written;
            size -= static_cast<std::size_t>(written);
            offset_ += static_cast<std::uint64_t>(written);
        }
        // At least 8 MiB have gathered since the last request. The result is ignored because this
        // only spreads the work; it promises nothing about what is on the disk.
        if (offset_ - writingFrom_ >= kWriteBehind) {
            // Only starts the writing; the sync is what waits for it.
            ::sync_file_range(descriptor, static_cast<off_t>(writingFrom_),
                              static_cast<off_t>(offset_ - writingFrom_), SYNC_FILE_RANGE_WRITE);
            writingFrom_ = offset_;
        }
        return 0;
    }

private:
    // Counts the bytes written through this object, which equals the file offset only when the
    // descriptor starts at 0 and no one else moves it; so each output file needs its own
    // WritingBehind.
    std::uint64_t offset_ = 0;
    std::uint64_t writingFrom_ = 0;
};

// The archive being written under its temporary name; removed unless finished.
class ArchiveWriter {
public:
    explicit ArchiveWriter(const std::string& archivePath) : archivePath_(archivePath) {
        const fs::path target(archivePath);
        const fs::path directory = target.has_parent_path() ? target.parent_path() : ".";
        std::error_code error;
        if (!fs::is_directory(directory, error))
            fail("Diretório da cópia de segurança não encontrado: " + directory.string());
        // The temporary file lies in the target's own directory, so the rename in finish stays
        // within one file system and replaces an older archive in one step. mkstemp overwrites the
        // six X characters in temporary_ with the name it chose.
        temporary_ =
            (directory / (temporaryPrefix(target.filename().string()) + "XXXXXX")).string();
        descriptor_ = ::mkstemp(temporary_.data());
        if (descriptor_ < 0)
            fail("Não foi possível gravar a cópia de segurança em " + directory.string() + ": " +
                 systemReason(errno));
        ::fcntl(descriptor_, F_SETFD, FD_CLOEXEC);
        markInUse(descriptor_);
    }
    // Any exception between construction and the rename ends up here, so a failed backup removes
    // its partial file and an earlier archive under the real name stays as it was.
    ~ArchiveWriter() {
        if (descriptor_ >= 0) ::close(descriptor_);
        if (!finished_) ::unlink(temporary_.c_str());
    }
    // A copy would close the same descriptor and remove the same temporary file a second time.
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void write(const char* bytes, std::size_t size) {
        if (const int error = writer_.write(descriptor_, bytes, size)) failWriting(error);
    }
    // Writes `size` bytes over what was written at `offset`.
    void overwrite(std::uint64_t offset, const char* bytes, std::size_t size) {
        while (size > 0) {
            // pwrite leaves the file position alone, so later calls to write still append. It has
            // to come before finish, whose fsync covers these bytes as well.
            const ssize_t written = ::pwrite(descriptor_, bytes, size, static_cast<off_t>(offset));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failWriting(written < 0 ? errno : ENOSPC);
            bytes += written;
            size -= static_cast<std::size_t>(written);
            offset += static_cast<std::uint64_t>(written);
        }
    }
    // Takes the member's size, not the number of zeros; a size that is a multiple of 512 writes
    // nothing.
    void pad(std::uint64_t size) {
        const Block zeros{};
        write(zeros.data(), static_cast<std::size_t>(paddingOf(size)));
    }
    // Syncs the archive and gives it its name.
    void finish() {
        // Two zero blocks end a tar archive. The order that follows matters: the data is synced
        // before the rename, so the real name does not come to stand for contents that have not
        // reached the disk.
        const Block zeros{};
        write(zeros.data(), kBlockSize);
        write(zeros.data(), kBlockSize);
        if (::fsync(descriptor_) != 0) failWriting(errno);
        if (::close(descriptor_) != 0) {
            // The descriptor is given up even when close fails, and -1 keeps the destructor from
            // closing that number again.
            descriptor_ = -1;
            failWriting(errno);
        }
        descriptor_ = -1;
        if (::rename(temporary_.c_str(), archivePath_.c_str()) != 0) failWriting(errno);
        // Set right after the rename, since from here on there is no temporary file for the
        // destructor to remove.
        finished_ = true;
        const fs::path target(archivePath_);
        const std::string directory =
            target.has_parent_path() ? target.parent_path().string() : ".";
        // Syncing the directory makes the new name itself last through a crash. It is an extra
        // effort: the archive is already in place, so a failure here is not reported.
        const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

private:
    [[noreturn]] void failWriting(int error) {
        fail("Não foi possível gravar a cópia de segurança " + archivePath_ + ": " +
             systemReason(error));
    }

    std::string archivePath_;
    std::string temporary_;
    int descriptor_ = -1;
    bool finished_ = false;
    WritingBehind writer_;
};

// Passes the next `size` bytes of `input` through `hash` to `sink`; false when fewer follow.
template <typename Sink>
bool copyBytes(std::istream& input, std::uint64_t size, Sha256& hash, std::vector<char>& chunk,
               Sink sink) {
    // Works in pieces of at most chunk.size() bytes, so the chunk must not be empty. When false is
    // returned, the pieces before the short one have already reached the hash and the sink.
    for (std::uint64_t left = size; left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        input.read(chunk.data(), static_cast<std::streamsize>(count));
        if (input.gcount() != static_cast<std::streamsize>(count)) return false;
        hash.update(chunk.data(), count);
        sink(chunk.data(), count);
        left -= count;
    }
    return true;
}

std::time_t timeOf(const std::string& created) {
    std::tm parts{};
    std::istringstream input(created);
    input >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%SZ");
    // A text that does not parse gives 0, the start of 1970, instead of an error. timegm reads the
    // parts as UTC, to match the Z, whatever the local time zone is.
    return input.fail() ? 0 : timegm(&parts);
}

}  // namespace

// --- Manifest ------------------------------------------------------------------------------

std::string manifestText(const Manifest& manifest) {
    // Must stay in step with parseManifest. packFiles also depends on the length being the same
    // for the same names, counts and 64-character checksums, because it writes a second rendering
    // over the first.
    std::string text = std::string(kFirstLine) + "\nformat: " + kFormat +
                       "\nprogram: " + manifest.program + "\ncreated: " + manifest.created + "\n";
    if (!manifest.driver.empty()) text += "driver: " + manifest.driver + "\n";
    for (const ArchivedTable& table : manifest.tables)
        text += "table: " + table.fileName + "; rows=" + std::to_string(table.rows) + "\n";
    for (const ArchivedFile& file : manifest.files)
        text += "file: " + file.fileName + "; rows=" + std::to_string(file.rows) +
                "; bytes=" + std::to_string(file.bytes) + "; sha256=" + file.sha256 + "\n";
    return text;
}

namespace {

bool readCount(const std::string& text, std::uint64_t& value) {
    // Nineteen digits are at most 9999999999999999999, which fits 64 bits, so stoull cannot throw;
    // signs and spaces are refused by the digit test.
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return true;
}

ArchivedFile parseFileLine(const std::string& value) {
    ArchivedFile file;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at each "; ". A file name that contains this separator gives more than four parts,
    // and the line is refused below.
    for (std::size_t at; (at = value.find("; ", start)) != std::string::npos; start = at + 2)
        parts.push_back(value.substr(start, at - start));
    parts.push_back(value.substr(start));
    std::uint64_t rows = 0;
    // A missing part or a wrong key gives an empty text, which the count and length tests below
    // reject, so order and keys are checked in one place.
    const auto valueOf = [&](std::size_t index, const char* key) -> std::string {
        if (index >= parts.size() || parts[index].rfind(key, 0) != 0) return "";
        return parts[index].substr(std::strlen(key));
    };
    file.fileName = parts[0];
    const std::string sha = valueOf(3, "sha256=");
    if (parts.size() != 4 || file.fileName.empty() || !readCount(valueOf(1, "rows="), rows) ||
        !readCount(valueOf(2, "bytes="), file.bytes) || sha.size() != 64 ||
        sha.find_first_not_of("0123456789abcdef") != std::string::npos)
        fail("Manifesto da cópia de segurança com uma linha inválida: \"file: " + value + "\"");
    file.rows = static_cast<std::size_t>(rows);
    file.sha256 = sha;
    return file;
}

ArchivedTable parseTableLine(const std::string& value) {
    ArchivedTable table;
    // The name is what stands before the first "; rows=", whose seven characters are then skipped:
    // "x; rows=12" gives the name "x" and 12 rows.
    const auto separator = value.find("; rows=");
    std::uint64_t rows = 0;
    if (separator == std::string::npos || separator == 0 ||
        !readCount(value.substr(separator + 7), rows))
        fail("Manifesto da cópia de segurança com uma linha inválida: \"table: " + value + "\"");
    table.fileName = value.substr(0, separator);
    table.rows = static_cast<std::size_t>(rows);
    return table;
}

}  // namespace

Manifest parseManifest(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine)
        fail("Não é o manifesto de uma cópia de segurança do QUORVANE");
    Manifest manifest;
    std::string format;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        // Splits at the first ": ", so a value may contain the same characters again.
        const auto colon = line.find(": ");
        if (colon == std::string::npos)
            fail("Manifesto da cópia de segurança com uma linha inválida: \"" + line + "\"");
        const std::string key = line.substr(0, colon);
        const std::string value = line.substr(colon + 2);
        // Unknown keys are passed over. A repeated single key keeps its last value, while each
        // file or table line adds an entry.
        if (key == "format") format = value;
        if (key == "program") manifest.program = value;
        if (key == "created") manifest.created = value;
        if (key == "file") manifest.files.push_back(parseFileLine(value));
        if (key == "driver") manifest.driver = value;
        if (key == "table") manifest.tables.push_back(parseTableLine(value));
    }
    // A manifest without a format line ends here as well, with an empty format.
    if (format != kFormat)
        fail("Cópia de segurança no formato \"" + format +
             "\", que esta versão do programa não conhece");
    if (manifest.program.empty() || manifest.created.empty())
        fail("Manifesto da cópia de segurança sem o programa ou a data");
    return manifest;
}

ArchivedFile describeFile(const std::string& path, const std::string& fileName, std::size_t rows) {
    std::ifstream input(path, std::ios::binary);
    if (!input) fail("Não foi possível ler " + path);
    ArchivedFile file{fileName, rows, 0, ""};
    Sha256 hash;
    std::vector<char> chunk(kChunk);
    // The last, partial chunk makes read fail yet still leaves bytes to count: a file of 100000
    // bytes gives 65536, then 34464, and the next read, with a count of 0, ends the loop.
    while (input.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) ||
           input.gcount() > 0) {
        hash.update(chunk.data(), static_cast<std::size_t>(input.gcount()));
        file.bytes += static_cast<std::uint64_t>(input.gcount());
    }
    // The loop also ends on a device error; only bad() tells that from the normal end of the file.
    if (input.bad()) fail("Não foi possível ler " + path);
    file.sha256 = hash.hexDigest();
    return file;
}

// Looks only at the first header, so an archive damaged further on still counts as one and
// packFiles may replace it. An unreadable or foreign file gives false and no exception.
bool isArchive(const std::string& path) {
    ArchiveReader archive(path);
    MemberHeader member;
    try {
        return archive.opened() && readHeader(archive.stream(), path, member) &&
               member.name == kManifestName;
    } catch (const ArchiveError&) {
        return false;
    }
}

namespace {

// A table file being packed, read as a whole once from its descriptor.
class PackedSource {
public:
    explicit PackedSource(const std::string& path) : path_(path) {
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode))
            fail("Não foi possível ler " + path);
        // The size at opening is what packFiles announces when it takes the checksums itself; a
        // later change of length shows up against it.
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~PackedSource() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    PackedSource(const PackedSource&) = delete;
    PackedSource& operator=(const PackedSource&) = delete;

    std::uint64_t size() const { return size_; }
    // Reads up to `size` bytes; 0 at the end.
    std::size_t read(char* bytes, std::size_t size) {
        for (;;) {
            const ssize_t count = ::read(descriptor_, bytes, size);
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EINTR) fail("Não foi possível ler " + path_);
        }
    }

private:
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

// Writes the archive of `manifest`'s files read from `sourcePaths`. With `takeChecksums`, each
// file's size and checksum are taken as it is packed and the manifest, written first with the
// same length, is written again with them at the end; otherwise each file must match its entry.
Manifest packFiles(const std::string& archivePath, Manifest manifest,
                   const std::vector<std::string>& sourcePaths, bool takeChecksums) {
    std::error_code error;
    // Only an earlier backup may be overwritten; any other file under that name stops the run
    // before something is written.
    if (fs::exists(archivePath, error) && !isArchive(archivePath))
        fail("Já existe um arquivo " + archivePath +
             " que não é uma cópia de segurança; ele não foi substituído");
    // The sources are opened before the archive is created, so an unreadable table fails without
    // leaving a temporary file. sourcePaths runs parallel to manifest.files; at() throws when it
    // is shorter.
    std::vector<std::unique_ptr<PackedSource>> sources;
    for (std::size_t index = 0; index < manifest.files.size(); ++index) {
        sources.push_back(std::make_unique<PackedSource>(sourcePaths.at(index)));
        if (takeChecksums) {
            manifest.files[index].bytes = sources.back()->size();
            // Holds the place of the checksum: 64 characters, the same length as the hex digest
            // that replaces it after packing.
            manifest.files[index].sha256.assign(64, '0');
        }
    }
    ArchiveWriter archive(archivePath);
    const std::time_t modified = timeOf(manifest.created);
    const std::string text = manifestText(manifest);
    archive.write(memberHeader(kManifestName, text.size(), modified).data(), kBlockSize);
    archive.write(text.data(), text.size());
    archive.pad(text.size());
    std::vector<char> chunk(kPackChunk);
    for (std::size_t index = 0; index < manifest.files.size(); ++index) {
        ArchivedFile& file = manifest.files[index];
        // The header's size field has room for eleven octal digits, which is one byte less than 8
        // GiB.
        if (file.bytes > kLargestMember)
            fail("Arquivo grande demais para a cópia: " + file.fileName);
        archive.write(memberHeader(file.fileName, file.bytes, modified).data(), kBlockSize);
        Sha256 hash;
        std::uint64_t packed = 0;
        // Read to its end, to find a file that grew.
        for (std::size_t count; (count = sources[index]->read(chunk.data(), chunk.size())) > 0;) {
            packed += count;
            // The header already states file.bytes, so the surplus is not written; leaving with
            // the larger count makes the comparison below fail.
            if (packed > file.bytes) break;
            hash.update(chunk.data(), count);
            archive.write(chunk.data(), count);
        }
        const std::string digest = hash.hexDigest();
        // Catches a source that grew or shrank, and, when the caller supplied the checksums, one
        // whose contents differ at the same length. With takeChecksums the digest is new, so only
        // the length can be compared.
        if (packed != file.bytes || (!takeChecksums && digest != file.sha256))
            fail("O arquivo " + sourcePaths[index] + " mudou enquanto era gravado na cópia");
        file.sha256 = digest;
        archive.pad(file.bytes);
    }
    if (takeChecksums) {
        const std::string taken = manifestText(manifest);
        // The manifest's text starts right after its header, at byte 512. The header needs no
        // change: its size field still holds, and its checksum covers the header alone.
        archive.overwrite(kBlockSize, taken.data(), taken.size());
    }
    archive.finish();
    return manifest;
}

}  // namespace

void writeArchive(const std::string& archivePath, const Manifest& manifest,
                  const std::vector<std::string>& sourcePaths) {
    packFiles(archivePath, manifest, sourcePaths, false);
}

Manifest packArchive(const std::string& archivePath, Manifest manifest,
                     const std::vector<std::string>& sourcePaths) {
    return packFiles(archivePath, std::move(manifest), sourcePaths, true);
}

namespace {

// The archive at `archivePath`, opened as every outside file is; throws when it is no regular
// file or cannot be read.
void requireOpened(const ArchiveReader& archive, const std::string& archivePath) {
    // The kind is tested first, so that a directory or pipe gets a message that says what it is
    // instead of the general one.
    if (!archive.kind().empty())
        fail("Não é uma cópia de segurança: " +
             engine::notRegularFile(archivePath, archive.kind()));
    if (!archive.opened()) fail("Cópia de segurança não encontrada ou ilegível: " + archivePath);
}

// The manifest, the archive's first member, read from `input` at the archive's start.
Manifest readManifestMember(std::istream& input, const std::string& archivePath) {
    MemberHeader member;
    // The order of the tests matters: readHeader fills `member`, which the other two then examine.
    // An archive that starts with its end marker has no manifest and fails here too.
    if (!readHeader(input, archivePath, member) || member.name != kManifestName ||
        member.size > kLargestManifest)
        fail("Não é uma cópia de segurança do QUORVANE (falta o manifesto " +
             std::string(kManifestName) + "): " + archivePath);
    std::string text(static_cast<std::size_t>(member.size), '\0');
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    input.ignore(static_cast<std::streamsize>(paddingOf(member.size)));
    // Catches a text cut short, since a short read sets the fail state. Skipping the padding does
    // not set it, so missing padding comes to light when the next header is read.
    if (!input) fail("Cópia de segurança incompleta (cortada antes do fim): " + archivePath);
    return parseManifest(text);
}

}  // namespace

Manifest readManifest(const std::string& archivePath) {
    ArchiveReader archive(archivePath);
    requireOpened(archive, archivePath);
    return readManifestMember(archive.stream(), archivePath);
}

// Writes each member straight to its name in `directory`, replacing a file already there. When it
// throws, the files written so far stay behind, including the one that failed its check, so
// `directory` holds a usable set only after a normal return.
Manifest extractArchive(const std::string& archivePath, const std::string& directory,
                        const std::vector<std::string>& expectedNames) {
    ArchiveReader archive(archivePath);
    requireOpened(archive, archivePath);
    std::istream& input = archive.stream();

    // 1. The manifest comes first and lists exactly the expected files.
    const Manifest manifest = readManifestMember(input, archivePath);
    MemberHeader member;
    std::set<std::string> listed;
    for (const ArchivedFile& file : manifest.files) listed.insert(file.fileName);
    // As members must also be listed in the manifest, only names the caller expects become target
    // paths. The set drops repeats, so the size comparison finds a file listed twice.
    if (listed != std::set<std::string>(expectedNames.begin(), expectedNames.end()) ||
        listed.size() != manifest.files.size())
        fail("O manifesto da cópia de segurança não lista exatamente os arquivos de tabela: " +
             archivePath);

    // 2. Each file, once, with its size and checksum.
    std::set<std::string> found;
    std::vector<char> chunk(kChunk);
    while (readHeader(input, archivePath, member)) {
        const auto file =
            std::find_if(manifest.files.begin(), manifest.files.end(),
                         [&](const ArchivedFile& f) { return f.fileName == member.name; });
        // insert returns false in `second` for a name already seen, which refuses a member that
        // occurs twice.
        if (file == manifest.files.end() || !found.insert(member.name).second)
            fail("Cópia de segurança com um membro inesperado \"" + member.name +
                 "\": " + archivePath);
        if (member.size != file->bytes)
            fail(member.name + " tem " + std::to_string(member.size) + " bytes na cópia e " +
                 std::to_string(file->bytes) + " no manifesto: " + archivePath);
        const std::string target = (fs::path(directory) / member.name).string();
        const int output = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (output < 0) fail("Não foi possível gravar " + target + ": " + systemReason(errno));
        WritingBehind writer;
        int writeError = 0;
        Sha256 hash;
        const bool whole =
            copyBytes(input, member.size, hash, chunk, [&](const char* bytes, std::size_t size) {
                // After the first write error the rest of the member is still read but no longer
                // written; the first error is kept for the message.
                if (!writeError) writeError = writer.write(output, bytes, size);
            });
        // Closed before any of the checks can throw, so the descriptor is not lost. An error that
        // appears only at close counts as a write error.
        if (::close(output) != 0 && !writeError) writeError = errno;
        if (!whole) fail("Cópia de segurança incompleta (cortada antes do fim): " + archivePath);
        if (writeError) fail("Não foi possível gravar " + target + ": " + systemReason(writeError));
        // Moves to the next block boundary, where readHeader expects a header.
        input.ignore(static_cast<std::streamsize>(paddingOf(member.size)));
        if (hash.hexDigest() != file->sha256)
            fail(member.name +
                 " não confere com a soma de verificação do manifesto: " + archivePath);
    }
    // The end marker can come before all listed files have been met; the loop above notices only
    // members that are present.
    for (const ArchivedFile& file : manifest.files)
        if (!found.count(file.fileName))
            fail("Falta " + file.fileName + " na cópia de segurança: " + archivePath);
    return manifest;
}

}  // namespace backup
