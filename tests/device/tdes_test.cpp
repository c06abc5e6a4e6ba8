/*
 * Checks the triple-DES CBC functions against known answer vectors and against OpenSSL's DES-EDE3
 * ciphers. ECB is obtained by running each block alone through the CBC call with a zero IV. Each
 * CBC call builds a fresh key schedule and updates the caller's IV, as the library does. Tests
 * cover chaining across calls, shared input and output buffers, the final IV, non-positive lengths
 * and ignored parity bits. The generator uses a fixed seed, so every run draws the same keys and
 * data.
 */
#include "device/tdes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lx730 {
namespace {

using Bytes = std::vector<uint8_t>;
// Three 8-byte DES keys, K1, K2 and K3.
constexpr size_t kKeySize = 24;
constexpr size_t kBlockSize = 8;

// Reads two hex digits at a time. An odd trailing digit is dropped, and an empty string gives no
// bytes, which is how a known answer selects the ECB path. std::stoi throws on text that is not
// hex.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// Draws ints from 0 to 255 and narrows them, because uniform_int_distribution is not defined for
// 8-bit character types.
Bytes RandomBytes(std::mt19937& random, size_t count) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(byte(random));
    }
    return bytes;
}

enum class Mode { kEncrypt, kDecrypt };

// One library call on a fresh schedule; iv is updated as the library updates it.
Bytes Cbc(Mode mode, const Bytes& key, Bytes& iv, const Bytes& input, bool inPlace = false) {
    TripleDesKeySchedule schedule;
    TripleDesSetKey(&schedule, key.data());
    // For in-place use, the output starts as a copy of the input and the source points at that
    // copy, so the library reads and writes one buffer.
    Bytes output = inPlace ? input : Bytes(input.size());
    const uint8_t* source = inPlace ? output.data() : input.data();
    const auto length = static_cast<int32_t>(input.size());
    if (mode == Mode::kEncrypt) {
        TripleDesCbcEncrypt(&schedule, iv.data(), source, output.data(), length);
    } else {
        TripleDesCbcDecrypt(&schedule, iv.data(), source, output.data(), length);
    }
    return output;
}

// ECB through the CBC interface: each block alone under a zero IV.
Bytes Ecb(Mode mode, const Bytes& key, const Bytes& input) {
    Bytes output;
    // Expects a whole number of 8-byte blocks; every caller passes one.
    for (size_t offset = 0; offset < input.size(); offset += kBlockSize) {
        // A fresh zero IV per block makes CBC's XOR a no-op, which leaves the plain block cipher.
        Bytes iv(kBlockSize, 0);
        const Bytes block(input.begin() + offset, input.begin() + offset + kBlockSize);
        const Bytes result = Cbc(mode, key, iv, block);
        output.insert(output.end(), result.begin(), result.end());
    }
    return output;
}

// Needs at least one block. Callers guard empty data themselves.
Bytes LastBlock(const Bytes& bytes) {
    return Bytes(bytes.end() - kBlockSize, bytes.end());
}

// Reference result from OpenSSL with padding off, so the output is exactly as long as the input.
// An empty IV passes nullptr, which the ECB cipher takes. The unique_ptr frees the context on
// every path. EXPECT rather than ASSERT keeps going after a failed call, so the caller still gets
// a result to compare.
Bytes OpenSslCrypt(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const Bytes& iv,
                   const Bytes& input) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // One block of slack, since EVP may write up to a block beyond the input in update and final.
    Bytes output(input.size() + kBlockSize);
    int written = 0;
    int finalWritten = 0;
    EXPECT_EQ(EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(),
                                iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0),
              1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(context.get(), 0), 1);
    EXPECT_EQ(EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                               static_cast<int>(input.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten), 1);
    // Trims to what was actually written: with padding off, 16 input bytes yield written +
    // finalWritten = 16.
    output.resize(static_cast<size_t>(written + finalWritten));
    return output;
}

struct KnownAnswer {
    const char* name;
    const char* key; // 16 digits: one DES key used as K1 = K2 = K3
    const char* iv;  // empty: ECB
    const char* plaintext;
    const char* ciphertext;
};

void PrintTo(const KnownAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

// A 24-byte key is used as it is. A shorter one is repeated three times, so "0123456789abcdef"
// gives K1 = K2 = K3. With equal keys EDE reduces to single DES, so single-DES vectors apply.
Bytes TripleKey(const KnownAnswer& answer) {
    const Bytes key = FromHex(answer.key);
    if (key.size() == kKeySize) {
        return key;
    }
    Bytes tripled;
    for (int i = 0; i < 3; ++i) {
        tripled.insert(tripled.end(), key.begin(), key.end());
    }
    return tripled;
}

constexpr KnownAnswer kKnownAnswers[] = {
    // FIPS 81, table B1 (ECB) and table C1 (CBC).
    {"Fips81Ecb", "0123456789abcdef", "", "4e6f77206973207468652074696d6520666f7220616c6c20",
     "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"},
    {"Fips81Cbc", "0123456789abcdef", "1234567890abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20",
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    // NIST SP 800-20, variable plaintext known answer test, rounds 1 to 3.
    {"Sp80020VariablePlaintext1", "0101010101010101", "", "8000000000000000", "95f8a5e5dd31d900"},
    {"Sp80020VariablePlaintext2", "0101010101010101", "", "4000000000000000", "dd7f121ca5015619"},
    {"Sp80020VariablePlaintext3", "0101010101010101", "", "2000000000000000", "2e8653104f3834ea"},
    // NIST SP 800-20, variable key known answer test, rounds 1 and 2.
    {"Sp80020VariableKey1", "8001010101010101", "", "0000000000000000", "95a8d72813daa94d"},
    {"Sp80020VariableKey2", "4001010101010101", "", "0000000000000000", "0eec1487dd8c26d5"},
    // NIST SP 800-67 Rev. 1, appendix B: three distinct keys, ECB.
    {"Sp80067ThreeKeys", "0123456789abcdef23456789abcdef01456789abcdef0123", "",
     "54686520717566636b2062726f776e20666f78206a756d70",
     "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
};

class TripleDesKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

// An empty IV selects the ECB path, which checks both directions block by block. Otherwise the CBC
// path is used.
TEST_P(TripleDesKnownAnswer, EncryptsAndDecrypts) {
    const KnownAnswer& answer = GetParam();
    const Bytes key = TripleKey(answer);
    const Bytes plaintext = FromHex(answer.plaintext);
    const Bytes ciphertext = FromHex(answer.ciphertext);
    const Bytes iv = FromHex(answer.iv);
    if (iv.empty()) {
        EXPECT_EQ(Ecb(Mode::kEncrypt, key, plaintext), ciphertext);
        EXPECT_EQ(Ecb(Mode::kDecrypt, key, ciphertext), plaintext);
        return;
    }
    // Separate copies are needed because each call advances its own IV.
    Bytes encryptIv = iv;
    Bytes decryptIv = iv;
    EXPECT_EQ(Cbc(Mode::kEncrypt, key, encryptIv, plaintext), ciphertext);
    EXPECT_EQ(Cbc(Mode::kDecrypt, key, decryptIv, ciphertext), plaintext);
}

INSTANTIATE_TEST_SUITE_P(Published, TripleDesKnownAnswer, ::testing::ValuesIn(kKnownAnswers),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Fixed seed: a failure reproduces with the same keys and data on every run.
class TripleDesRandom : public ::testing::Test {
  protected:
    Bytes Random(size_t count) { return RandomBytes(random_, count); }
    Bytes RandomKey() { return Random(kKeySize); }
    Bytes RandomIv() { return Random(kBlockSize); }

    std::mt19937 random_{0x3de5};
};

// Fifty random keys and blocks, both directions, against OpenSSL's ECB.
TEST_F(TripleDesRandom, OneBlockWithZeroIvIsEcb) {
    for (int trial = 0; trial < 50; ++trial) {
        const Bytes key = RandomKey();
        const Bytes block = Random(kBlockSize);
        EXPECT_EQ(Ecb(Mode::kEncrypt, key, block),
                  OpenSslCrypt(EVP_des_ede3_ecb(), true, key, {}, block));
        EXPECT_EQ(Ecb(Mode::kDecrypt, key, block),
                  OpenSslCrypt(EVP_des_ede3_ecb(), false, key, {}, block));
    }
}

// Two calls that share one IV variable must equal a single call over both blocks, output and final
// IV alike. This shows the IV carries the chaining state between calls.
TEST_F(TripleDesRandom, TwoCallsContinueOneStream) {
    const Bytes key = RandomKey();
    const Bytes iv = RandomIv();
    const Bytes data = Random(2 * kBlockSize);
    const Bytes first(data.begin(), data.begin() + kBlockSize);
    const Bytes second(data.begin() + kBlockSize, data.end());
    for (const Mode mode : {Mode::kEncrypt, Mode::kDecrypt}) {
        SCOPED_TRACE(mode == Mode::kEncrypt ? "encrypt" : "decrypt");
        Bytes oneCallIv = iv;
        const Bytes oneCall = Cbc(mode, key, oneCallIv, data);
        Bytes twoCallsIv = iv;
        Bytes twoCalls = Cbc(mode, key, twoCallsIv, first);
        const Bytes rest = Cbc(mode, key, twoCallsIv, second);
        twoCalls.insert(twoCalls.end(), rest.begin(), rest.end());
        EXPECT_EQ(twoCalls, oneCall);
        EXPECT_EQ(twoCallsIv, oneCallIv);
    }
}

// Round trip with separate and with shared buffers. EXPECT_NE catches output that merely copies
// the input.
TEST_F(TripleDesRandom, DecryptRestoresEncrypt) {
    const Bytes key = RandomKey();
    const Bytes iv = RandomIv();
    const Bytes data = Random(8 * kBlockSize);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        Bytes encryptIv = iv;
        const Bytes ciphertext = Cbc(Mode::kEncrypt, key, encryptIv, data, inPlace);
        EXPECT_NE(ciphertext, data);
        Bytes decryptIv = iv;
        EXPECT_EQ(Cbc(Mode::kDecrypt, key, decryptIv, ciphertext, inPlace), data);
    }
}

// After encryption the IV is the last ciphertext block. Decryption treats the random data as
// ciphertext, so afterwards the IV is the last input block.
TEST_F(TripleDesRandom, IvEndsAsLastCiphertextBlock) {
    const Bytes key = RandomKey();
    const Bytes data = Random(5 * kBlockSize);
    Bytes iv = RandomIv();
    const Bytes ciphertext = Cbc(Mode::kEncrypt, key, iv, data);
    EXPECT_EQ(iv, LastBlock(ciphertext));

    iv = RandomIv();
    Cbc(Mode::kDecrypt, key, iv, data);
    EXPECT_EQ(iv, LastBlock(data));
}

// Zero, a negative length and the most negative int32 must write nothing and keep the IV. The 0xEE
// fill shows whether any output byte was touched.
TEST_F(TripleDesRandom, NonPositiveLengthDoesNothing) {
    TripleDesKeySchedule schedule;
    TripleDesSetKey(&schedule, RandomKey().data());
    const Bytes input = Random(2 * kBlockSize);
    const Bytes iv = RandomIv();
    const Bytes untouched(input.size(), 0xEE);
    for (const int32_t length : {0, -8, INT32_MIN}) {
        SCOPED_TRACE(length);
        Bytes output = untouched;
        Bytes ivAfter = iv;
        TripleDesCbcEncrypt(&schedule, ivAfter.data(), input.data(), output.data(), length);
        TripleDesCbcDecrypt(&schedule, ivAfter.data(), input.data(), output.data(), length);
        EXPECT_EQ(output, untouched);
        EXPECT_EQ(ivAfter, iv);
    }
}

// Bit 0 of each DES key byte is its parity bit. Flipping it in all 24 bytes must not change the
// ciphertext.
TEST_F(TripleDesRandom, ParityBitsAreIgnored) {
    const Bytes key = RandomKey();
    Bytes flipped = key;
    for (uint8_t& byte : flipped) {
        byte ^= 0x01;
    }
    const Bytes data = Random(4 * kBlockSize);
    Bytes iv = RandomIv();
    Bytes flippedIv = iv;
    EXPECT_EQ(Cbc(Mode::kEncrypt, flipped, flippedIv, data), Cbc(Mode::kEncrypt, key, iv, data));
}

// Lengths range from 0 to 128 blocks, including empty. The expected IV is the last ciphertext
// block: the output when encrypting, the input when decrypting. Empty data leaves the IV
// unchanged. ASSERT stops at the first mismatch instead of flooding 100 trials.
TEST_F(TripleDesRandom, MatchesOpenSslCbc) {
    std::uniform_int_distribution<size_t> blocks(0, 128);
    for (int trial = 0; trial < 100; ++trial) {
        const Bytes key = RandomKey();
        const Bytes iv = RandomIv();
        const Bytes data = Random(blocks(random_) * kBlockSize);
        SCOPED_TRACE(data.size());
        for (const Mode mode : {Mode::kEncrypt, Mode::kDecrypt}) {
            const Bytes expected =
                OpenSslCrypt(EVP_des_ede3_cbc(), mode == Mode::kEncrypt, key, iv, data);
            const Bytes ciphertext = mode == Mode::kEncrypt ? expected : data;
            const Bytes expectedIv = data.empty() ? iv : LastBlock(ciphertext);
            for (const bool inPlace : {false, true}) {
                Bytes ivAfter = iv;
                ASSERT_EQ(Cbc(mode, key, ivAfter, data, inPlace), expected);
                ASSERT_EQ(ivAfter, expectedIv);
            }
        }
    }
}

} // namespace
} // namespace lx730
