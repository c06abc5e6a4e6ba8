#include "device/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lx730 {
namespace {

using Digest = std::array<uint8_t, 16>;

std::string ToHex(const Digest& digest) {
    std::string hex;
    for (const uint8_t byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

Digest DigestOf(const std::vector<uint8_t>& data) {
    Digest digest{};
    Md5Bytes(data.data(), static_cast<int32_t>(data.size()), digest.data());
    return digest;
}

Digest OpenSslDigestOf(const std::vector<uint8_t>& data) {
    Digest digest{};
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr), 1);
    EXPECT_EQ(size, digest.size());
    return digest;
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t count) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(byte(random));
    }
    return bytes;
}

struct SuiteEntry {
    const char* message;
    const char* digest;
};

// RFC 1321, appendix A.5 "Test suite".
constexpr SuiteEntry kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, MatchesRfc1321TestSuite) {
    Md5State reused; // left dirty by each round, so Md5Begin must reset it fully
    Md5Begin(&reused);
    Md5Feed(&reused, "leftover", 8);
    for (const SuiteEntry& entry : kRfc1321Suite) {
        SCOPED_TRACE(entry.message);
        const auto length = static_cast<int32_t>(std::strlen(entry.message));
        Digest digest{};
        Md5Bytes(entry.message, length, digest.data());
        EXPECT_EQ(ToHex(digest), entry.digest);

        Md5Begin(&reused);
        Md5Feed(&reused, entry.message, length);
        Md5End(&reused, digest.data());
        EXPECT_EQ(ToHex(digest), entry.digest);
    }
}

// 55 bytes leave room for the 0x80 and the length; 56 to 63 push the length
// into an extra block; 64 and 65 start padding in a fresh block.
TEST(Md5, PaddingAroundBlockBoundary) {
    std::mt19937 random(1321);
    for (const size_t length : {55, 56, 63, 64, 65}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> data = RandomBytes(random, length);
        EXPECT_EQ(ToHex(DigestOf(data)), ToHex(OpenSslDigestOf(data)));
    }
}

// Piece lengths are used in turn, wrapping round, until the data runs out.
Digest DigestInPieces(const std::vector<uint8_t>& data, const std::vector<int32_t>& pieces) {
    Md5State state;
    Md5Begin(&state);
    size_t offset = 0;
    for (size_t i = 0; offset < data.size(); i = (i + 1) % pieces.size()) {
        const int32_t length = std::min(pieces[i], static_cast<int32_t>(data.size() - offset));
        Md5Feed(&state, data.data() + offset, length);
        offset += static_cast<size_t>(std::max(length, 0));
    }
    Digest digest{};
    Md5End(&state, digest.data());
    return digest;
}

TEST(Md5, IrregularPiecesEqualOneFeed) {
    std::mt19937 random(46);
    const std::vector<uint8_t> data = RandomBytes(random, 1000);
    const std::vector<std::vector<int32_t>> plans = {
        {1},                                // byte by byte
        {3, 61, 64, 10, 118, 1, 63, 200},   // fill the buffer exactly, then whole blocks
        {63, 2, 127},                       // spill one byte past the buffered block
        {5, 0, 59, -3, 64, 130, INT32_MIN}, // empty and negative pieces in between
    };
    const std::string expected = ToHex(DigestOf(data));
    for (const auto& plan : plans) {
        SCOPED_TRACE(::testing::PrintToString(plan));
        EXPECT_EQ(ToHex(DigestInPieces(data, plan)), expected);
    }
}

TEST(Md5, NonPositiveLengthAddsNothing) {
    const char junk[] = "junk";
    for (const int32_t length : {0, -1, -64, INT32_MIN}) {
        SCOPED_TRACE(length);
        Md5State state;
        Md5Begin(&state);
        Md5Feed(&state, "abc", 3);
        const Md5State before = state;
        Md5Feed(&state, junk, length);
        EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);

        Digest digest{};
        Md5End(&state, digest.data());
        EXPECT_EQ(ToHex(digest), "900150983cd24fb0d6963f7d28e17f72");
        Md5Bytes(junk, length, digest.data());
        EXPECT_EQ(ToHex(digest), "d41d8cd98f00b204e9800998ecf8427e");
    }
}

// Inputs past 4 GiB carry into the high count word; feeding that much is too
// slow for a unit test, so the count is set just below the carry.
TEST(Md5, ByteCountCarriesIntoHighWord) {
    const std::vector<uint8_t> data(69, 0x5A);
    Md5State state;
    Md5Begin(&state);
    Md5Feed(&state, data.data(), 5);
    EXPECT_EQ(state.count[0], 5u);
    EXPECT_EQ(state.count[1], 0u);

    Md5Begin(&state);
    state.count[0] = 0xFFFFFFC0; // a whole number of blocks: nothing buffered
    Md5Feed(&state, data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(state.count[0], 5u);
    EXPECT_EQ(state.count[1], 1u);
}

// Starting a few bytes into the storage makes the whole blocks hashed straight
// from the input misaligned, which the sanitizer build would report.
TEST(Md5, MatchesOpenSslOverRandomLengths) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> length(0, 1000);
    for (int trial = 0; trial < 300; ++trial) {
        const size_t misalignment = static_cast<size_t>(trial % 4);
        const std::vector<uint8_t> storage = RandomBytes(random, misalignment + length(random));
        const std::vector<uint8_t> data(storage.begin() + misalignment, storage.end());
        SCOPED_TRACE(data.size());
        Digest digest{};
        Md5Bytes(storage.data() + misalignment, static_cast<int32_t>(data.size()), digest.data());
        ASSERT_EQ(ToHex(digest), ToHex(OpenSslDigestOf(data)));
    }
}

struct TextCase {
    const char* text;
    std::vector<uint8_t> gbk;
};

// The profile check line: the digest of a text's GBK bytes, without terminator.
TEST(Md5HexOfText, DigestsTheGbkBytesOfTheText) {
    const TextCase cases[] = {
        {"", {}},
        {"kq", {'k', 'q'}},
        {"加密锁", {0xBC, 0xD3, 0xC3, 0xDC, 0xCB, 0xF8}},
        {"种子 a1", {0xD6, 0xD6, 0xD7, 0xD3, ' ', 'a', '1'}},
    };
    for (const TextCase& entry : cases) {
        SCOPED_TRACE(entry.text);
        EXPECT_EQ(Md5HexOfText(entry.text), ToHex(OpenSslDigestOf(entry.gbk)));
    }
    EXPECT_EQ(Md5HexOfText(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5HexOfText("kq"), "c34944a296bfb04b60666c31429815c7");
}

TEST(Md5HexOfText, NothingForTextGbkCannotHold) {
    for (const char* text : {"\xF0\x9F\x98\x80", "\xC3", "ok\xFF"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        EXPECT_EQ(Md5HexOfText(text), std::nullopt);
    }
}

} // namespace
} // namespace lx730
