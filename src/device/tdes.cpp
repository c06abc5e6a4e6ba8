#include "device/tdes.h"

#include <bit>
#include <cstddef>

namespace lx730 {
namespace {

constexpr int kBlockSize = 8;
constexpr int kRounds = 16;
constexpr int kWordsPerPass = 2 * kRounds;

// Table entries number bits from 1, most significant first, as the DES tables do.
constexpr uint8_t kRoundPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// PC-1 leaves out the parity bits 8, 16, ..., 64.
constexpr uint8_t kKeyPermutation1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr uint8_t kKeyPermutation2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

constexpr int kKeyShifts[kRounds] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr uint8_t kSBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

template <size_t N>
constexpr uint64_t Permute(uint64_t input, int inputBits, const uint8_t (&table)[N]) {
    uint64_t output = 0;
    for (const uint8_t position : table) {
        output = output << 1 | ((input >> (inputBits - position)) & 1);
    }
    return output;
}

// Each S-box output already passed through P, so a round needs one lookup per
// group. The rounds work on halves rotated left by one bit (see
// InitialPermutation), so the entries are rotated alike.
struct SpBoxes {
    uint32_t entries[8][64];
};

constexpr SpBoxes MakeSpBoxes() {
    SpBoxes boxes{};
    for (int box = 0; box < 8; ++box) {
        for (int group = 0; group < 64; ++group) {
            // The outer bits of a group pick the row, the inner four the column.
            const int row = ((group >> 4) & 2) | (group & 1);
            const int column = (group >> 1) & 0xF;
            const uint64_t output = uint64_t{kSBoxes[box][row][column]} << (28 - 4 * box);
            boxes.entries[box][group] =
                std::rotl(static_cast<uint32_t>(Permute(output, 32, kRoundPermutation)), 1);
        }
    }
    return boxes;
}

constexpr SpBoxes kSpBoxes = MakeSpBoxes();

// Exchanges the bits of a selected by mask after shifting a right by shift
// with the bits of b under the same mask.
void SwapMove(uint32_t& a, uint32_t& b, int shift, uint32_t mask) {
    const uint32_t swapped = ((a >> shift) ^ b) & mask;
    b ^= swapped;
    a ^= swapped << shift;
}

// IP as five exchanges of bit groups rather than 64 single-bit moves. Both
// halves come out rotated left by one bit: then every S-box group of the
// expansion is six adjacent bits of the half or of the half rotated by four.
void InitialPermutation(uint32_t& left, uint32_t& right) {
    SwapMove(left, right, 4, 0x0F0F0F0F);
    SwapMove(left, right, 16, 0x0000FFFF);
    SwapMove(right, left, 2, 0x33333333);
    SwapMove(right, left, 8, 0x00FF00FF);
    right = std::rotl(right, 1);
    const uint32_t swapped = (left ^ right) & 0xAAAAAAAA;
    left ^= swapped;
    right ^= swapped;
    left = std::rotl(left, 1);
}

// FP, the inverse of InitialPermutation, on the halves as the rounds leave them.
uint64_t FinalPermutation(uint32_t left, uint32_t right) {
    right = std::rotr(right, 1);
    const uint32_t swapped = (left ^ right) & 0xAAAAAAAA;
    left ^= swapped;
    right ^= swapped;
    left = std::rotr(left, 1);
    SwapMove(left, right, 8, 0x00FF00FF);
    SwapMove(left, right, 2, 0x33333333);
    SwapMove(right, left, 16, 0x0000FFFF);
    SwapMove(right, left, 4, 0x0F0F0F0F);
    return uint64_t{right} << 32 | left;
}

// subkey[0] holds S-box groups 1, 3, 5, 7 and subkey[1] groups 2, 4, 6, 8,
// each in the low six bits of a byte, lined up with the rotated half.
uint32_t Feistel(uint32_t rotatedHalf, const uint32_t subkey[2]) {
    const auto& sp = kSpBoxes.entries;
    const uint32_t odd = std::rotr(rotatedHalf, 4) ^ subkey[0];
    const uint32_t even = rotatedHalf ^ subkey[1];
    return sp[0][odd >> 24 & 0x3F] | sp[2][odd >> 16 & 0x3F] | sp[4][odd >> 8 & 0x3F] |
           sp[6][odd & 0x3F] | sp[1][even >> 24 & 0x3F] | sp[3][even >> 16 & 0x3F] |
           sp[5][even >> 8 & 0x3F] | sp[7][even & 0x3F];
}

// The 16 rounds of one pass, two a step so that the halves need no swapping.
void Rounds(uint32_t& left, uint32_t& right, const uint32_t words[kWordsPerPass]) {
    for (int round = 0; round < kRounds; round += 2) {
        left ^= Feistel(right, words + 2 * round);
        right ^= Feistel(left, words + 2 * round + 2);
    }
}

// The final permutation of one pass and the initial one of the next cancel
// out, so a block is permuted once on the way in and once on the way out;
// between passes only the halves change places.
uint64_t TripleDesBlock(uint64_t block, const uint32_t words[3 * kWordsPerPass]) {
    auto left = static_cast<uint32_t>(block >> 32);
    auto right = static_cast<uint32_t>(block);
    InitialPermutation(left, right);
    Rounds(left, right, words);
    Rounds(right, left, words + kWordsPerPass);
    Rounds(left, right, words + 2 * kWordsPerPass);
    return FinalPermutation(left, right);
}

uint64_t LoadBigEndian(const uint8_t* bytes) {
    uint64_t value = 0;
    for (int i = 0; i < kBlockSize; ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void StoreBigEndian(uint64_t value, uint8_t* bytes) {
    for (int i = kBlockSize - 1; i >= 0; --i) {
        bytes[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

uint32_t Rotate28(uint32_t half, int shift) {
    return (half << shift | half >> (28 - shift)) & 0x0FFFFFFF;
}

// Groups first, first + 2, first + 4 and first + 6 (numbered from 1) of a
// 48-bit subkey, one a byte, as Feistel takes them.
uint32_t GroupsFrom(uint64_t subkey, int first) {
    uint32_t words = 0;
    for (int group = first; group <= 8; group += 2)
        words = words << 8 | static_cast<uint32_t>(subkey >> (48 - 6 * group) & 0x3F);
    return words;
}

DesSubkeys MakeSubkeys(const uint8_t key[kBlockSize]) {
    const uint64_t permuted = Permute(LoadBigEndian(key), 64, kKeyPermutation1);
    auto c = static_cast<uint32_t>(permuted >> 28);
    auto d = static_cast<uint32_t>(permuted & 0x0FFFFFFF);
    DesSubkeys subkeys;
    for (int round = 0; round < kRounds; ++round) {
        c = Rotate28(c, kKeyShifts[round]);
        d = Rotate28(d, kKeyShifts[round]);
        const uint64_t subkey = Permute(uint64_t{c} << 28 | d, 56, kKeyPermutation2);
        subkeys.words[2 * round] = GroupsFrom(subkey, 1);
        subkeys.words[2 * round + 1] = GroupsFrom(subkey, 2);
    }
    return subkeys;
}

enum class Direction { kEncrypt, kDecrypt };

// Decrypting runs the rounds backwards; the two words of a round stay together.
void PlaceSubkeys(const DesSubkeys& subkeys, Direction direction, uint32_t* words) {
    for (int round = 0; round < kRounds; ++round) {
        const int source = direction == Direction::kEncrypt ? round : kRounds - 1 - round;
        words[2 * round] = subkeys.words[2 * source];
        words[2 * round + 1] = subkeys.words[2 * source + 1];
    }
}

} // namespace

void TripleDesSetKey(TripleDesKeySchedule* schedule, const uint8_t key[24]) {
    const DesSubkeys k1 = MakeSubkeys(key);
    const DesSubkeys k2 = MakeSubkeys(key + kBlockSize);
    const DesSubkeys k3 = MakeSubkeys(key + 2 * kBlockSize);
    PlaceSubkeys(k1, Direction::kEncrypt, schedule->encrypt);
    PlaceSubkeys(k2, Direction::kDecrypt, schedule->encrypt + kWordsPerPass);
    PlaceSubkeys(k3, Direction::kEncrypt, schedule->encrypt + 2 * kWordsPerPass);
    PlaceSubkeys(k3, Direction::kDecrypt, schedule->decrypt);
    PlaceSubkeys(k2, Direction::kEncrypt, schedule->decrypt + kWordsPerPass);
    PlaceSubkeys(k1, Direction::kDecrypt, schedule->decrypt + 2 * kWordsPerPass);
}

void TripleDesCbcEncrypt(const TripleDesKeySchedule* schedule, uint8_t iv[8], const uint8_t* input,
                         uint8_t* output, int32_t length) {
    if (length < kBlockSize) {
        return;
    }
    // Each block is read whole before it is written, so input may be output.
    uint64_t chain = LoadBigEndian(iv);
    for (int32_t block = 0; block < length / kBlockSize; ++block) {
        const std::ptrdiff_t offset = std::ptrdiff_t{block} * kBlockSize;
        chain = TripleDesBlock(LoadBigEndian(input + offset) ^ chain, schedule->encrypt);
        StoreBigEndian(chain, output + offset);
    }
    StoreBigEndian(chain, iv);
}

void TripleDesCbcDecrypt(const TripleDesKeySchedule* schedule, uint8_t iv[8], const uint8_t* input,
                         uint8_t* output, int32_t length) {
    if (length < kBlockSize) {
        return;
    }
    uint64_t chain = LoadBigEndian(iv);
    for (int32_t block = 0; block < length / kBlockSize; ++block) {
        const std::ptrdiff_t offset = std::ptrdiff_t{block} * kBlockSize;
        const uint64_t ciphertext = LoadBigEndian(input + offset);
        StoreBigEndian(TripleDesBlock(ciphertext, schedule->decrypt) ^ chain, output + offset);
        chain = ciphertext;
    }
    StoreBigEndian(chain, iv);
}

} // namespace lx730
