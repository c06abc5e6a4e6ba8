// MD5 from OpenSSL, to check the key's digests against code other than ours.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace lx730::console::testing {

inline std::vector<uint8_t> opensslMd5(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> digest(16);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

} // namespace lx730::console::testing
