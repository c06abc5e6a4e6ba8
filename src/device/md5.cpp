/*
 * Computes MD5 digests incrementally. Md5Begin sets the chain and zeroes the byte count, Md5Feed
 * compresses each whole 64-byte block and keeps the tail in the state's buffer, and Md5End pads,
 * appends the bit length and writes the chain out little-endian. Calls must go Begin, any number
 * of Feeds, then End; after End the state needs a new Begin. At any moment the buffer holds the
 * count[0] % 64 bytes not yet compressed. Md5Bytes does the three calls at once, and Md5HexOfText
 * hashes a text's GBK bytes.
 */
#include "device/md5.h"

#include "base/hex.h"
#include "device/gbk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lx730 {
namespace {

constexpr uint32_t kBlockSize = 64;
constexpr uint32_t kLengthOffset = 56; // where the bit length goes in the last block

// floor(2^32 * |sin(i + 1)|)
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Words are assembled byte by byte: the input may be unaligned and the host big-endian.
uint32_t LoadLittleEndian(const uint8_t* bytes) {
    // The first byte is least significant: bytes 78 56 34 12 give 0x12345678.
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

void StoreLittleEndian(uint32_t word, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        // Byte i takes bits 8i to 8i+7, so 0x12345678 is written as 78 56 34 12.
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

// The four rounds, four steps a loop pass so that the roles of a, b, c and d
// rotate by renaming rather than by moving values; the compiler unrolls the
// passes and folds the word indices into constants.
void Compress(uint32_t chain[4], const uint8_t block[kBlockSize]) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
        w[i] = LoadLittleEndian(block + 4 * i);
    }
    // Working copies: chain stays unchanged until all 64 steps are done, then each word is added
    // back.
    uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];
    // Adds mixed, the round constant and the message word to x, rotates the sum left, and adds y;
    // the result replaces x.
    const auto step = [](uint32_t& x, uint32_t y, uint32_t mixed, uint32_t sine, uint32_t word,
                         int rotation) { x = y + std::rotl(x + mixed + sine + word, rotation); };
    // (b & c) | (~b & d) and (d & b) | (~d & c), each with one operation fewer.
    const auto f = [](uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); };
    const auto g = [](uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); };
    const auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
    // Unlike f and g, this mixer is not a bit select: it is y XOR (x OR NOT z).
    const auto i = [](uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); };
    for (int s = 0; s < 16; s += 4) {
        step(a, b, f(b, c, d), kSines[s], w[s], 7);
        step(d, a, f(a, b, c), kSines[s + 1], w[s + 1], 12);
        step(c, d, f(d, a, b), kSines[s + 2], w[s + 2], 17);
        step(b, c, f(c, d, a), kSines[s + 3], w[s + 3], 22);
    }
    for (int s = 16; s < 32; s += 4) {
        // Round two takes words at (5k+1) % 16 for step k; with s = 16 the four steps read words
        // 1, 6, 11 and 0.
        step(a, b, g(b, c, d), kSines[s], w[(5 * s + 1) % 16], 5);
        step(d, a, g(a, b, c), kSines[s + 1], w[(5 * s + 6) % 16], 9);
        step(c, d, g(d, a, b), kSines[s + 2], w[(5 * s + 11) % 16], 14);
        step(b, c, g(c, d, a), kSines[s + 3], w[(5 * s + 16) % 16], 20);
    }
    for (int s = 32; s < 48; s += 4) {
        // Round three takes words at (3k+5) % 16; with s = 32 the steps read words 5, 8, 11 and
        // 14.
        step(a, b, h(b, c, d), kSines[s], w[(3 * s + 5) % 16], 4);
        step(d, a, h(a, b, c), kSines[s + 1], w[(3 * s + 8) % 16], 11);
        step(c, d, h(d, a, b), kSines[s + 2], w[(3 * s + 11) % 16], 16);
        step(b, c, h(c, d, a), kSines[s + 3], w[(3 * s + 14) % 16], 23);
    }
    for (int s = 48; s < 64; s += 4) {
        // Round four takes words at 7k % 16; with s = 48 the steps read words 0, 7, 14 and 5.
        step(a, b, i(b, c, d), kSines[s], w[(7 * s) % 16], 6);
        step(d, a, i(a, b, c), kSines[s + 1], w[(7 * s + 7) % 16], 10);
        step(c, d, i(d, a, b), kSines[s + 2], w[(7 * s + 14) % 16], 15);
        step(b, c, i(c, d, a), kSines[s + 3], w[(7 * s + 21) % 16], 21);
    }
    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
}

void AddToCount(uint32_t count[2], uint32_t bytes) {
    count[0] += bytes;
    // Unsigned addition wraps, so a sum below the addend means a carry: 0xFFFFFFF0 plus 0x20 gives
    // 0x10, and count[1] goes up by one.
    if (count[0] < bytes) {
        ++count[1];
    }
}

} // namespace

void Md5Begin(Md5State* state) {
    state->count[0] = 0;
    state->count[1] = 0;
    state->chain[0] = 0x67452301;
    state->chain[1] = 0xefcdab89;
    state->chain[2] = 0x98badcfe;
    state->chain[3] = 0x10325476;
}

void Md5Feed(Md5State* state, const void* bytes, int32_t length) {
    if (length <= 0) {
        return;
    }
    const auto* input = static_cast<const uint8_t*>(bytes);
    auto remaining = static_cast<uint32_t>(length);
    // Taken before the count is raised, so this is how many bytes already wait in the buffer.
    uint32_t buffered = state->count[0] % kBlockSize;
    AddToCount(state->count, remaining);

    // A partly filled buffer is completed first; if the new input cannot fill it, nothing is
    // compressed yet.
    if (buffered > 0) {
        const uint32_t taken = std::min(kBlockSize - buffered, remaining);
        std::memcpy(state->buffer + buffered, input, taken);
        input += taken;
        remaining -= taken;
        buffered += taken;
        if (buffered < kBlockSize) {
            return;
        }
        Compress(state->chain, state->buffer);
    }
    // Whole blocks are compressed straight from the input, without copying them to the buffer.
    for (; remaining >= kBlockSize; remaining -= kBlockSize, input += kBlockSize) {
        Compress(state->chain, input);
    }
    // Keeps fewer than 64 bytes, possibly none, for the next feed or for Md5End.
    std::memcpy(state->buffer, input, remaining);
}

void Md5End(Md5State* state, uint8_t digest[16]) {
    // Taken before padding, which Md5Feed would count too.
    const uint64_t bitLength = (uint64_t{state->count[1]} << 32 | state->count[0]) << 3;
    uint8_t lengthBytes[8];
    StoreLittleEndian(static_cast<uint32_t>(bitLength), lengthBytes);
    StoreLittleEndian(static_cast<uint32_t>(bitLength >> 32), lengthBytes + 4);

    static constexpr uint8_t kPadding[kBlockSize] = {0x80};
    // The padding brings the count to 56 modulo 64. For example, 20 buffered bytes take 36 bytes
    // of padding, 60 take 60, and exactly 56 take a whole 64.
    const uint32_t used = state->count[0] % kBlockSize;
    const uint32_t paddingLength =
        used < kLengthOffset ? kLengthOffset - used : kBlockSize + kLengthOffset - used;
    Md5Feed(state, kPadding, static_cast<int32_t>(paddingLength));
    // The 8 length bytes complete the block, so this feed runs the last compression and leaves the
    // buffer empty.
    Md5Feed(state, lengthBytes, sizeof lengthBytes);

    for (int i = 0; i < 4; ++i) {
        StoreLittleEndian(state->chain[i], digest + 4 * i);
    }
}

void Md5Bytes(const void* bytes, int32_t length, uint8_t digest[16]) {
    Md5State state;
    Md5Begin(&state);
    Md5Feed(&state, bytes, length);
    Md5End(&state, digest);
}

std::optional<std::string> Md5HexOfText(std::string_view text) {
    // A text that GBK cannot hold gives no digest at all.
    const std::optional<std::string> gbk = utf8ToGbk(text);
    if (!gbk)
        return std::nullopt;
    uint8_t digest[16];
    Md5Bytes(gbk->data(), static_cast<int32_t>(gbk->size()), digest);
    return toHex(digest);
}

} // namespace lx730
