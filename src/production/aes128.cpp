#include "production/aes128.h"

#include <bit>

namespace lx730::production {
namespace {

using SubstitutionTable = std::array<uint8_t, 256>;
using ColumnCoefficients = std::array<uint8_t, 4>;

constexpr size_t kRows = 4;
constexpr size_t kColumns = 4;

// Multiplication by x in GF(2^8), reduced by x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t timesX(uint8_t value) {
    return static_cast<uint8_t>((value << 1) ^ ((value & 0x80) != 0 ? 0x1B : 0));
}

constexpr uint8_t multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    for (; b != 0; b = static_cast<uint8_t>(b >> 1), a = timesX(a)) {
        if ((b & 1) != 0)
            product ^= a;
    }
    return product;
}

constexpr uint8_t affineMap(uint8_t value) {
    return value ^ std::rotl(value, 1) ^ std::rotl(value, 2) ^ std::rotl(value, 3) ^
           std::rotl(value, 4) ^ 0x63;
}

// Built from its definition rather than typed in: stepping through the powers
// of the generator 3 and, in step, through those of its inverse 0xF6 pairs
// every non-zero element with its multiplicative inverse.
constexpr SubstitutionTable makeSubstitution() {
    SubstitutionTable table{};
    uint8_t power = 1;
    uint8_t inversePower = 1;
    do {
        power = multiply(power, 0x03);
        inversePower = multiply(inversePower, 0xF6);
        table[power] = affineMap(inversePower);
    } while (power != 1);
    table[0] = affineMap(0);
    return table;
}

constexpr SubstitutionTable invert(const SubstitutionTable& table) {
    SubstitutionTable inverse{};
    for (size_t i = 0; i < table.size(); ++i)
        inverse[table[i]] = static_cast<uint8_t>(i);
    return inverse;
}

constexpr SubstitutionTable kSubstitution = makeSubstitution();
constexpr SubstitutionTable kInverseSubstitution = invert(kSubstitution);

// First rows of the circulant MixColumns matrices.
constexpr ColumnCoefficients kMixColumns = {0x02, 0x03, 0x01, 0x01};
constexpr ColumnCoefficients kInverseMixColumns = {0x0E, 0x0B, 0x0D, 0x09};

// The state holds byte (row, column) at row + 4 * column, as blocks are laid out.
constexpr size_t at(size_t row, size_t column) {
    return row + kRows * column;
}

void substitute(AesBlock& state, const SubstitutionTable& table) {
    for (uint8_t& byte : state)
        byte = table[byte];
}

void addRoundKey(AesBlock& state, const AesBlock& roundKey) {
    for (size_t i = 0; i < state.size(); ++i)
        state[i] ^= roundKey[i];
}

// Row r turns r columns to the left.
void shiftRows(AesBlock& state) {
    const AesBlock before = state;
    for (size_t column = 0; column < kColumns; ++column) {
        for (size_t row = 0; row < kRows; ++row)
            state[at(row, column)] = before[at(row, (column + row) % kColumns)];
    }
}

void inverseShiftRows(AesBlock& state) {
    const AesBlock before = state;
    for (size_t column = 0; column < kColumns; ++column) {
        for (size_t row = 0; row < kRows; ++row)
            state[at(row, (column + row) % kColumns)] = before[at(row, column)];
    }
}

// Each column times the circulant matrix whose row r is the first row turned r to the right.
void mixColumns(AesBlock& state, const ColumnCoefficients& firstRow) {
    const AesBlock before = state;
    for (size_t column = 0; column < kColumns; ++column) {
        for (size_t row = 0; row < kRows; ++row) {
            uint8_t sum = 0;
            for (size_t k = 0; k < kRows; ++k)
                sum ^= multiply(firstRow[(k + kRows - row) % kRows], before[at(k, column)]);
            state[at(row, column)] = sum;
        }
    }
}

} // namespace

Aes128KeySchedule Aes128ExpandKey(const Aes128Key& key) {
    Aes128KeySchedule schedule{};
    schedule.roundKeys[0] = key;
    uint8_t roundConstant = 0x01;
    for (size_t round = 1; round <= kAes128Rounds; ++round) {
        const AesBlock& previous = schedule.roundKeys[round - 1];
        AesBlock& next = schedule.roundKeys[round];
        // The first word mixes in the previous key's last word, turned one
        // byte, substituted and given the round constant.
        for (size_t i = 0; i < kRows; ++i)
            next[i] = previous[i] ^ kSubstitution[previous[at((i + 1) % kRows, kColumns - 1)]];
        next[0] ^= roundConstant;
        for (size_t i = kRows; i < next.size(); ++i)
            next[i] = previous[i] ^ next[i - kRows];
        roundConstant = timesX(roundConstant);
    }
    return schedule;
}

AesBlock Aes128EncryptBlock(const Aes128KeySchedule& schedule, const AesBlock& plain) {
    AesBlock state = plain;
    addRoundKey(state, schedule.roundKeys[0]);
    for (size_t round = 1; round <= kAes128Rounds; ++round) {
        substitute(state, kSubstitution);
        shiftRows(state);
        if (round != kAes128Rounds)
            mixColumns(state, kMixColumns);
        addRoundKey(state, schedule.roundKeys[round]);
    }
    return state;
}

AesBlock Aes128DecryptBlock(const Aes128KeySchedule& schedule, const AesBlock& cipher) {
    AesBlock state = cipher;
    for (size_t round = kAes128Rounds; round >= 1; --round) {
        addRoundKey(state, schedule.roundKeys[round]);
        if (round != kAes128Rounds)
            mixColumns(state, kInverseMixColumns);
        inverseShiftRows(state);
        substitute(state, kInverseSubstitution);
    }
    addRoundKey(state, schedule.roundKeys[0]);
    return state;
}

} // namespace lx730::production
