/*
 * Computes SHA-256 over a message that arrives in pieces of any size. update() collects bytes into
 * blocks of 64 and hands them to compress(), which folds them into state_ by portable code or by
 * the SHA extensions, as chosen at construction; both must give the same state. hexDigest() pads
 * the message through update() itself and prints the state, so nothing may be added afterwards.
 */
#include "backup/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace backup {
namespace {

// One constant a round, in round order. The portable code reads them singly and the SHA extensions
// load four at once from kRounds[4 * group].
constexpr std::uint32_t kRounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `bits` must be from 1 to 31, since a shift by 32 is undefined; the callers use 2 to 25.
constexpr std::uint32_t rotateRight(std::uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

// The portable compression of `count` blocks of 64 bytes into `state`.
void compressPortably(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                      std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        // Words are big-endian whatever the processor: the bytes 61 62 63 80 become 0x61626380.
        std::uint32_t words[64];
        for (int i = 0; i < 16; ++i)
            words[i] = static_cast<std::uint32_t>(blocks[4 * i]) << 24 |
                       static_cast<std::uint32_t>(blocks[4 * i + 1]) << 16 |
                       static_cast<std::uint32_t>(blocks[4 * i + 2]) << 8 | blocks[4 * i + 3];
        // Each further word mixes those 16, 15, 7 and 2 places back, so words[16] comes from words
        // 0, 1, 9 and 14. Sums wrap at 32 bits, as the algorithm requires.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotateRight(words[i - 15], 7) ^
                                     rotateRight(words[i - 15], 18) ^ (words[i - 15] >> 3);
            const std::uint32_t s1 = rotateRight(words[i - 2], 17) ^ rotateRight(words[i - 2], 19) ^
                                     (words[i - 2] >> 10);
            words[i] = words[i - 16] + s0 + words[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t first = h + s1 + choice + kRounds[i] + words[i];
            const std::uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t second = s0 + majority;
            // The variables move down one place, and only `e` and `a` take new values. The order
            // matters: each is copied before it is overwritten.
            h = g;
            g = f;
            f = e;
            e = d + first;
            d = c;
            c = b;
            b = a;
            a = first + second;
        }
        // The state from before the block is added back, which chains every block to those before
        // it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if defined(__x86_64__)

// SHA alone is not enough: the byte shuffle and alignr need SSSE3 and the blend needs SSE4.1.
// __get_cpuid returns 0 when the processor lacks the leaf asked for.
bool hasShaExtensions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = ecx & (1u << 9);
    const bool sse41 = ecx & (1u << 19);
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const bool sha = ebx & (1u << 29);
    return ssse3 && sse41 && sha;
}

// The same compression with the SHA extensions: the state kept as the instructions want it, in
// the halves ABEF and CDGH, and the message schedule made four words at a time.
__attribute__((target("sha,sse4.1"))) void compressWithShaExtensions(
    std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count) {
    // Reverses the bytes within each 32-bit lane, giving the same big-endian words as the portable
    // code.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    // Names list the lanes from highest to lowest: state[0] loads into the lowest lane, so the
    // first vector is dcba. The shuffles regroup the two loads into abef and cdgh.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // A ring of the last 16 schedule words, four to a vector; each new group overwrites the
        // oldest.
        __m128i message[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = message[group % 4];
            if (group < 4)
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)),
                    byteOrder);
            __m128i words = _mm_add_epi32(
                current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRounds[4 * group])));
            // Does two rounds with the low two words. The result is the new ABEF, while the old
            // ABEF serves as the new CDGH, so the two variables swap roles until the second call
            // below swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            // Completes the next group's words: group 3 makes words 16 to 19 and group 14 the
            // last, 60 to 63. It reads the preceding vector, so it must come before the msg1 step
            // below changes that vector.
            if (group >= 3 && group <= 14) {
                __m128i& next = message[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, message[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            // Brings the upper two words down, where the instruction looks for them, for rounds
            // three and four.
            words = _mm_shuffle_epi32(words, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
            // Begins the words 16 places on from the preceding vector, to be completed three
            // groups after that vector was used. Group 12 prepares words 44 to 47 for 60 to 63,
            // and later groups have nothing left to prepare.
            if (group >= 1 && group <= 12) {
                __m128i& previous = message[(group + 3) % 4];
                previous = _mm_sha256msg1_epu32(previous, current);
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the regrouping, so state_ has the same layout whichever function ran.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#endif

}  // namespace

Sha256::Instructions Sha256::fastest() {
#if defined(__x86_64__)
    // The processor is asked once, on the first call; later calls reuse the answer.
    static const bool extensions = hasShaExtensions();
    if (extensions) return Instructions::ShaExtensions;
#endif
    return Instructions::Portable;
}

void Sha256::compress(const std::uint8_t* blocks, std::size_t count) {
#if defined(__x86_64__)
    if (instructions_ == Instructions::ShaExtensions)
        return compressWithShaExtensions(state_, blocks, count);
#endif
    compressPortably(state_, blocks, count);
}

// With 10 bytes held, adding 100 uses 54 to fill and compress the block, and the other 46 are held
// for the next call.
void Sha256::update(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    length_ += size;
    // A block begun before is filled first; whole blocks are then compressed where they lie.
    if (blockSize_ > 0) {
        const std::size_t taken = std::min(size, block_.size() - blockSize_);
        std::memcpy(block_.data() + blockSize_, bytes, taken);
        blockSize_ += taken;
        bytes += taken;
        size -= taken;
        // Still short of a block, so all the input has been taken in.
        if (blockSize_ < block_.size()) return;
        compress(block_.data(), 1);
        blockSize_ = 0;
    }
    const std::size_t whole = size / block_.size();
    if (whole > 0) compress(bytes, whole);
    bytes += whole * block_.size();
    size -= whole * block_.size();
    std::memcpy(block_.data(), bytes, size);
    blockSize_ = size;
}

std::string Sha256::hexDigest() {
    // Taken before the padding, because update() counts the padding bytes into length_ as well.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t marker = 0x80;
    // After a 3-byte message the marker makes 4 bytes, 52 zeros reach 56, and the 8 length bytes
    // complete the block. With 60 bytes held there is no room for the length, so the zeros run
    // through the end of this block and on to 56 in another.
    update(&marker, 1);
    const std::uint8_t zero = 0;
    while (blockSize_ != 56) update(&zero, 1);
    std::uint8_t lengthBytes[8];
    // Highest byte first: 3 bytes are 24 bits, so the last byte is 0x18 and the others 0.
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(lengthBytes, 8);
    static const char* const kDigits = "0123456789abcdef";
    std::string hex;
    // Each word gives eight digits from its highest four bits down, leading zeros kept, so the
    // digest is 64 characters long.
    for (std::uint32_t word : state_)
        for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(word >> shift) & 0xf];
    return hex;
}

}  // namespace backup
