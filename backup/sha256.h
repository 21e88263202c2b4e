#pragma once

// SHA-256 (FIPS 180-4), for the checksum of each file in a backup archive.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace backup {

class Sha256 {
public:
    // How the blocks are compressed: portable code, or the processor's SHA extensions, which
    // hash a backup's files several times faster.
    enum class Instructions { Portable, ShaExtensions };

    // The fastest instructions this processor has.
    static Instructions fastest();

    // A hash with no bytes yet, compressing with `instructions` (which the processor must have).
    explicit Sha256(Instructions instructions = fastest()) : instructions_(instructions) {}

    // Adds bytes to the message.
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of every byte added, as 64 lower-case hex digits; the object is spent.
    std::string hexDigest();

private:
    void compress(const std::uint8_t* blocks, std::size_t count);

    Instructions instructions_;
    std::array<std::uint32_t, 8> state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockSize_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace backup
