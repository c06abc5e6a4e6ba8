#include "production/aes128.h"

#include "support/openssl_aes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::production {
namespace {

using testing::Direction;
using testing::opensslAes128Ecb;

template <size_t Size> std::array<uint8_t, Size> FromHex(std::string_view hex) {
    std::array<uint8_t, Size> bytes{};
    EXPECT_EQ(hex.size(), 2 * Size);
    for (size_t i = 0; i < Size; ++i)
        bytes[i] = static_cast<uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return bytes;
}

struct KnownAnswer {
    const char* source;
    const char* key;
    const char* plain;
    const char* cipher;
};

constexpr KnownAnswer kFips197[] = {
    {"FIPS 197 appendix B, cipher example", "2b7e151628aed2a6abf7158809cf4f3c",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS 197 appendix C.1, AES-128", "000102030405060708090a0b0c0d0e0f",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

TEST(Aes128, MatchesFips197Examples) {
    for (const KnownAnswer& example : kFips197) {
        SCOPED_TRACE(example.source);
        const Aes128KeySchedule schedule = Aes128ExpandKey(FromHex<16>(example.key));
        const AesBlock plain = FromHex<16>(example.plain);
        const AesBlock cipher = FromHex<16>(example.cipher);
        EXPECT_EQ(Aes128EncryptBlock(schedule, plain), cipher);
        EXPECT_EQ(Aes128DecryptBlock(schedule, cipher), plain);
    }
}

// FIPS 197 appendix A.1: the round keys of the appendix B key, words w[0..3],
// w[4..7] and w[40..43].
TEST(Aes128, ExpandsKeyAsFips197AppendixA1) {
    const Aes128KeySchedule schedule =
        Aes128ExpandKey(FromHex<16>("2b7e151628aed2a6abf7158809cf4f3c"));
    EXPECT_EQ(schedule.roundKeys[0], FromHex<16>("2b7e151628aed2a6abf7158809cf4f3c"));
    EXPECT_EQ(schedule.roundKeys[1], FromHex<16>("a0fafe1788542cb123a339392a6c7605"));
    EXPECT_EQ(schedule.roundKeys[10], FromHex<16>("d014f9a8c9ee2589e13f0cc8b6630ca6"));
}

class Aes128AgainstOpenSsl : public ::testing::Test {
  protected:
    template <size_t Size> std::array<uint8_t, Size> randomBytes() {
        std::uniform_int_distribution<int> byte(0, 255);
        std::array<uint8_t, Size> bytes{};
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(byte(random_));
        return bytes;
    }

    static std::vector<uint8_t> vectorOf(const AesBlock& block) {
        return {block.begin(), block.end()};
    }

    static constexpr int kKeys = 200;
    static constexpr int kBlocksPerKey = 5;

  private:
    std::mt19937 random_{197};
};

TEST_F(Aes128AgainstOpenSsl, EncryptsRandomBlocksAlike) {
    for (int k = 0; k < kKeys; ++k) {
        const Aes128Key key = randomBytes<kAes128KeySize>();
        const Aes128KeySchedule schedule = Aes128ExpandKey(key);
        for (int b = 0; b < kBlocksPerKey; ++b) {
            const AesBlock plain = randomBytes<kAesBlockSize>();
            ASSERT_EQ(vectorOf(Aes128EncryptBlock(schedule, plain)),
                      opensslAes128Ecb(Direction::kEncrypt, key, vectorOf(plain)))
                << "key " << ::testing::PrintToString(key);
        }
    }
}

TEST_F(Aes128AgainstOpenSsl, DecryptsRandomBlocksAlike) {
    for (int k = 0; k < kKeys; ++k) {
        const Aes128Key key = randomBytes<kAes128KeySize>();
        const Aes128KeySchedule schedule = Aes128ExpandKey(key);
        for (int b = 0; b < kBlocksPerKey; ++b) {
            const AesBlock cipher = randomBytes<kAesBlockSize>();
            ASSERT_EQ(vectorOf(Aes128DecryptBlock(schedule, cipher)),
                      opensslAes128Ecb(Direction::kDecrypt, key, vectorOf(cipher)))
                << "key " << ::testing::PrintToString(key);
        }
    }
}

} // namespace
} // namespace lx730::production
