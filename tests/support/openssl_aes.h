// AES-128-ECB from OpenSSL, to check our cipher and the profile lines against
// code other than ours.
#pragma once

#include "production/aes128.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace lx730::production::testing {

enum class Direction { kEncrypt, kDecrypt };

// data: whole 16-byte blocks, each handled alone (no padding, no chaining).
inline std::vector<uint8_t> opensslAes128Ecb(Direction direction, const Aes128Key& key,
                                             const std::vector<uint8_t>& data) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const int encrypt = direction == Direction::kEncrypt ? 1 : 0;
    std::vector<uint8_t> output(data.size() + 16);
    int written = 0;
    int finalWritten = 0;
    EXPECT_EQ(
        EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt),
        1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(context.get(), 0), 1);
    EXPECT_EQ(EVP_CipherUpdate(context.get(), output.data(), &written, data.data(),
                               static_cast<int>(data.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten), 1);
    output.resize(static_cast<size_t>(written + finalWritten));
    return output;
}

} // namespace lx730::production::testing
