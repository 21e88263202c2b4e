// The backup archive: SHA-256, and a tar file with its manifest that any tar program reads and
// that is refused, saying why, when anything in it is wrong.

#include "backup/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "backup/sha256.h"
#include "data/data_fixtures.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using backup::ArchiveError;
using backup::Manifest;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads through the stream buffer, so every byte comes back as it is, newlines and NULs included.
// A file that cannot be opened gives an empty string instead of an error, so a missing file shows
// up as a difference in the comparisons below.
std::string fileBytes(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
}

// Runs the operation and hands back the text of the ArchiveError it throws, for the caller to look
// for its message in. An exception of another type passes through and fails the test by itself.
// When nothing is thrown the failure is recorded here, and the empty string returned then contains
// no expected message either.
template <typename Operation>
std::string archiveErrorOf(Operation operation) {
    try {
        operation();
    } catch (const ArchiveError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no archive error";
    return "";
}

// The instructions this processor can compress with: the portable code always.
std::vector<backup::Sha256::Instructions> availableInstructions() {
    // The portable code comes first, and the fastest is added only when it differs, so the list
    // has one or two entries and no instruction set is tested twice.
    std::vector<backup::Sha256::Instructions> found{backup::Sha256::Instructions::Portable};
    if (backup::Sha256::fastest() != backup::Sha256::Instructions::Portable)
        found.push_back(backup::Sha256::fastest());
    return found;
}

const char* nameOf(backup::Sha256::Instructions instructions) {
    return instructions == backup::Sha256::Instructions::Portable ? "portable" : "SHA extensions";
}

TEST(Sha256, KnownDigestsWhateverTheSizeOfEachUpdate) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const backup::Sha256::Instructions instructions : availableInstructions()) {
        for (const auto& known : cases) {
            // The sizes feed the hash one byte at a time, one byte short of a 64-byte block,
            // exactly one block, 15 blocks and 40 bytes over, and 1024 whole blocks. Between them
            // they make a block be gathered from several updates, and many blocks arrive in one.
            for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                      std::size_t{1000}, std::size_t{65536}}) {
                backup::Sha256 hash(instructions);
                // The substr cuts the last piece to what is left: the 56-byte message with a piece
                // of 63 is one update of 56 bytes. For the empty message the loop does not run at
                // all, so its digest is that of a hash never updated.
                for (std::size_t at = 0; at < known.message.size(); at += piece)
                    hash.update(std::string_view(known.message).substr(at, piece));
                EXPECT_EQ(hash.hexDigest(), known.digest)
                    << nameOf(instructions) << " " << known.message.size() << "/" << piece;
            }
        }
    }
}

// The processor's SHA extensions give the portable code's digest on every length around the
// 64-byte block (where the padding spills into a block of its own at 56), however the bytes come
// and from unaligned places; on a processor without them there is nothing to compare.
TEST(Sha256, TheShaExtensionsAgreeWithThePortableCodeAroundEveryBlockEdge) {
    if (backup::Sha256::fastest() == backup::Sha256::Instructions::Portable)
        GTEST_SKIP() << "this processor has no SHA extensions";
    // The seed is fixed and the standard defines this generator's sequence, so a failure comes
    // back with the same bytes and the same random piece sizes on the next run.
    std::mt19937 random(20040602);
    // Long enough for the largest slice taken below: 65538 bytes from an offset of at most 13 end
    // at 65551.
    std::string bytes(70000, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::vector<std::size_t> lengths;
    // Around the edge 64 this gives 55, 56, 57, 63, 64, 65 and 66. The sum is tested as an int
    // because an unsigned one would wrap round to a huge length instead of going below zero; for
    // the edge 0 only 0, 1 and 2 remain.
    for (const std::size_t edge : {0, 64, 128, 192, 4096, 65536})
        for (const int step : {-9, -8, -7, -1, 0, 1, 2})
            if (static_cast<int>(edge) + step >= 0) lengths.push_back(edge + step);
    for (const std::size_t length : lengths) {
        // Whole, byte by byte, in pieces that straddle blocks, and in pieces of random sizes.
        constexpr std::size_t kWhole = 0, kRandomSizes = ~std::size_t{0};
        // The first and last values are not sizes but markers: 0 asks for the whole text in one
        // update, and the largest size_t for a new random size at each update.
        for (const std::size_t piece :
             {kWhole, std::size_t{1}, std::size_t{63}, std::size_t{65}, kRandomSizes}) {
            // From 1 to 13, so the text does not start at the beginning of the buffer: length 0
            // starts at 1, length 64 at 13 (64 % 13 is 12).
            const std::size_t offset = 1 + length % 13;
            const std::string_view text = std::string_view(bytes).substr(offset, length);
            backup::Sha256 portable(backup::Sha256::Instructions::Portable);
            backup::Sha256 extensions(backup::Sha256::Instructions::ShaExtensions);
            // The portable code gets the text in one update whatever the piece size, so it is the
            // fixed reference that each way of cutting is compared with.
            portable.update(text);
            for (std::size_t at = 0; at < text.size();) {
                // A random size lies between 0 and 299. A 0 makes an empty update, which must
                // leave the digest alone; the position does not move then and the loop draws
                // again.
                const std::size_t size = piece == kRandomSizes ? random() % 300
                                         : piece == kWhole     ? length
                                                               : piece;
                extensions.update(text.substr(at, size));
                // Moves by what was really taken: 65 bytes in pieces of 63 go 63 and then 2, and
                // the position ends exactly at the length.
                at += std::min(size, text.size() - at);
            }
            EXPECT_EQ(extensions.hexDigest(), portable.hexDigest())
                << "length " << length << ", pieces of " << piece;
        }
    }
}

// Four small files with their manifest, ready to be packed. The entries of paths, names and
// manifest.files go together by index, so a test that changes one file's contents must renew the
// entry at the same index, unless the mismatch is what it tests.
class ArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(sources.path());
        fs::create_directories(extracted.path());
        // Sizes on, before and after a tar block's boundary.
        const std::pair<const char*, std::size_t> files[] = {
            {"tabela.db", 512}, {"tabela4.db", 0}, {"tabela3.db", 1000}, {"tabela2.db", 513}};
        manifest = {"quorvane 0.1", "2004-06-02T14:03:11Z", {}};
        for (const auto& [name, size] : files) {
            std::string bytes(size, '\0');
            // Consecutive bytes differ by 7 modulo 256 and the start depends on the size:
            // tabela3.db begins 232, 239, 246, 253, 4. Bytes lost or shifted therefore change the
            // contents.
            for (std::size_t at = 0; at < size; ++at) bytes[at] = static_cast<char>(at * 7 + size);
            // The stream is a temporary, closed at the end of this statement, so the whole file is
            // on disk before describeFile reads it below.
            std::ofstream(sources / name, std::ios::binary) << bytes;
            paths.push_back(sources / name);
            names.push_back(name);
            // These files are no databases, so the row count is simply made up from the size: 51,
            // 0, 100 and 51. It only has to come back unchanged from the manifest.
            manifest.files.push_back(backup::describeFile(paths.back(), name, size / 10));
        }
    }
    Manifest extract() { return backup::extractArchive(archivePath, extracted.path(), names); }

    data_test::TemporaryDirectory home;
    data_test::TemporaryDirectory sources;
    data_test::TemporaryDirectory extracted;
    // Built from home, which must stay declared before it, since members are initialised in the
    // order of their declaration.
    std::string archivePath = home / "copia.tar";
    Manifest manifest;
    std::vector<std::string> paths;
    std::vector<std::string> names;
};

TEST_F(ArchiveTest, WhatIsWrittenIsExtractedWithItsManifestAndAnyTarReadsIt) {
    backup::writeArchive(archivePath, manifest, paths);
    const Manifest read = extract();
    EXPECT_EQ(read.program, "quorvane 0.1");
    EXPECT_EQ(read.created, "2004-06-02T14:03:11Z");
    // An ASSERT, because the loop below indexes read.files by the positions of names.
    ASSERT_EQ(read.files.size(), 4u);
    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(read.files[index].fileName, names[index]);
        EXPECT_EQ(read.files[index].rows, manifest.files[index].rows);
        EXPECT_EQ(fileBytes(extracted / names[index]), fileBytes(paths[index])) << names[index];
    }
    // Nothing is left beside the archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), {}), 1);

    // tar prints times in the local zone, so TZ is set to UTC for the listing to show the
    // manifest's 14:03 on a machine in any zone.
    const test_support::ProgramRun listing =
        test_support::runProgram("/usr/bin/tar", {"-tvf", archivePath}, {{"TZ", "UTC"}});
    EXPECT_EQ(listing.exitCode, 0) << listing.standardError;
    EXPECT_TRUE(contains(listing.standardOutput, "quorvane-backup.txt")) << listing.standardOutput;
    // Size, time and name in one text: the member carries the manifest's creation time, not the
    // time at which the test wrote the file.
    EXPECT_TRUE(contains(listing.standardOutput, "1000 2004-06-02 14:03 tabela3.db"))
        << listing.standardOutput;
}

// Packing reads each file once and takes its size and checksum on the way: the archive is the
// one written from the files' entries made beforehand, byte for byte.
TEST_F(ArchiveTest, PackingTakesEachFilesEntryAndWritesTheSameArchive) {
    // One file of several reads and of more than the archive's write-behind step.
    std::string large(9 * 1024 * 1024 + 1, '\0');
    // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks or buffers
    // of a power of two, and a piece repeated or out of place changes the contents.
    for (std::size_t at = 0; at < large.size(); ++at) large[at] = static_cast<char>(at % 251);
    std::ofstream(paths[1], std::ios::binary | std::ios::trunc) << large;
    // The entry from SetUp says 0 bytes, for the file was empty then. Without a new one
    // writeArchive would find a file that does not match its entry.
    manifest.files[1] = backup::describeFile(paths[1], names[1], 7);
    backup::writeArchive(archivePath, manifest, paths);
    const std::string described = fileBytes(archivePath);
    Manifest unpacked = manifest;
    // Size and checksum are blanked and only name and row count kept, so the values compared below
    // can come from nowhere but the packing.
    for (backup::ArchivedFile& file : unpacked.files) file = {file.fileName, file.rows, 0, ""};
    // With the first archive gone, the bytes compared below must be those that packArchive wrote.
    fs::remove(archivePath);
    const Manifest packed = backup::packArchive(archivePath, unpacked, paths);
    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(packed.files[index].bytes, manifest.files[index].bytes) << names[index];
        EXPECT_EQ(packed.files[index].sha256, manifest.files[index].sha256) << names[index];
    }
    EXPECT_EQ(fileBytes(archivePath), described);
    EXPECT_EQ(extract().files.size(), 4u);

    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), {}), 1);
}

TEST_F(ArchiveTest, ADamagedArchiveIsRefusedSayingWhy) {
    backup::writeArchive(archivePath, manifest, paths);
    const std::string sound = fileBytes(archivePath);
    const std::size_t manifestStart = 512;
    const std::size_t firstFile = sound.find("tabela.db\0", 1024);
    // Each damage takes the sound bytes by value and returns a spoiled copy, so the cases do not
    // build on one another and their order does not matter.
    const struct {
        const char* what;
        std::function<std::string(std::string)> damage;
        const char* message;
    } cases[] = {
        {"a byte of a file changed",
         [&](std::string bytes) {
             // A tar header fills one block of 512 bytes, so this is a byte of the contents of
             // tabela.db. The headers stay valid and only the checksum in the manifest can tell.
             bytes[firstFile + 512 + 100] ^= 1;
             return bytes;
         },
         "tabela.db não confere com a soma de verificação do manifesto"},
        {"cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); },
         "incompleta (cortada antes do fim)"},
        {"a header changed",
         [&](std::string bytes) {
             // A 7 is still an octal digit, so the field reads as a number; what it no longer
             // agrees with is the checksum that a tar header carries of itself.
             bytes[firstFile + 130] = '7';  // in the size field
             return bytes;
         },
         "cabeçalho de membro inválido"},
        {"a manifest of a later format",
         [&](std::string bytes) {
             // Nine characters for nine: the manifest keeps its length, so its header and the
             // place of every later member still hold.
             bytes.replace(bytes.find("format: 1", manifestStart), 9, "format: 9");
             return bytes;
         },
         "no formato \"9\", que esta versão do programa não conhece"},
        {"a file missing from the manifest",
         [&](std::string bytes) {
             bytes.replace(bytes.find("file: tabela2.db", manifestStart), 16, "file: tabela9.db");
             return bytes;
         },
         "não lista exatamente os arquivos de tabela"},
        {"not an archive", [](std::string) { return std::string(4096, 'x'); },
         "cabeçalho de membro inválido"},
        {"empty", [](std::string) { return std::string(); }, "incompleta"},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.what);
        std::ofstream(archivePath, std::ios::binary | std::ios::trunc) << damaged.damage(sound);
        const std::string message = archiveErrorOf([&] { extract(); });
        EXPECT_TRUE(contains(message, damaged.message)) << message;
    }
    fs::remove(archivePath);
    EXPECT_TRUE(contains(archiveErrorOf([&] { extract(); }), "não encontrada ou ilegível"));
}

TEST_F(ArchiveTest, AFileThatIsNoArchiveIsNeverReplaced) {
    // The refusal must go by what the file holds, since this one has the very name an archive
    // would have.
    std::ofstream(archivePath) << "a letter";
    EXPECT_TRUE(
        contains(archiveErrorOf([&] { backup::writeArchive(archivePath, manifest, paths); }),
                 "não é uma cópia de segurança; ele não foi substituído"));
    EXPECT_EQ(fileBytes(archivePath), "a letter");
    // An older archive is replaced.
    fs::remove(archivePath);
    backup::writeArchive(archivePath, manifest, paths);
    // A different creation time tells the second archive from the first when it is read back.
    manifest.created = "2004-06-03T08:00:00Z";
    backup::writeArchive(archivePath, manifest, paths);
    EXPECT_EQ(extract().created, "2004-06-03T08:00:00Z");
}

TEST_F(ArchiveTest, AFileChangedWhilePackedLeavesNoArchive) {
    // The entry made in SetUp says 1000 bytes and the file now has 1004, which to writeArchive is
    // the same as a file that grew during the packing.
    std::ofstream(paths[2], std::ios::app) << "more";
    EXPECT_TRUE(
        contains(archiveErrorOf([&] { backup::writeArchive(archivePath, manifest, paths); }),
                 "mudou enquanto era gravado"));
    // Neither a partial archive under the final name nor a temporary file may stay behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), {}), 0);
}

}  // namespace
