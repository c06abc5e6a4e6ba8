// AES-128 (FIPS 197) on single 16-byte blocks; modes of operation are the caller's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lx730::production {

inline constexpr size_t kAesBlockSize = 16;
inline constexpr size_t kAes128KeySize = 16;
inline constexpr size_t kAes128Rounds = 10;

using AesBlock = std::array<uint8_t, kAesBlockSize>;
using Aes128Key = std::array<uint8_t, kAes128KeySize>;

// The expanded key: one round key for the initial AddRoundKey and one per
// round, each laid out as a block (column by column).
struct Aes128KeySchedule {
    std::array<AesBlock, kAes128Rounds + 1> roundKeys;
};

[[nodiscard]] Aes128KeySchedule Aes128ExpandKey(const Aes128Key& key);
[[nodiscard]] AesBlock Aes128EncryptBlock(const Aes128KeySchedule& schedule, const AesBlock& plain);
[[nodiscard]] AesBlock Aes128DecryptBlock(const Aes128KeySchedule& schedule,
                                          const AesBlock& cipher);

} // namespace lx730::production
