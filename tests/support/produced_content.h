// What the production tests share: parameters with different bytes in every
// zone, and what a key holds once produced with them, worked out with OpenSSL.
#pragma once

#include "base/hex.h"
#include "keysim/emulated_key.h"
#include "openssl_md5.h"
#include "production/profile.h"
#include "production/run.h"
#include "test_bytes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::production::testing {

using Bytes = std::vector<uint8_t>;
using console::testing::opensslMd5;

// 加密锁 in UTF-8 and in GBK.
inline const std::string kJiaMiSuo = "加密锁";
inline const std::string kJiaMiSuoGbk = "\xBC\xD3\xC3\xDC\xCB\xF8";

template <size_t N> std::array<uint8_t, N> patterned(uint8_t start) {
    std::array<uint8_t, N> bytes{};
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// The factory password "kavol" as the current one, texts with blanks to trim.
inline ProductionParameters sampleParameters() {
    ProductionParameters parameters;
    parameters.managementPassword = "kavol";
    parameters.newManagementPassword = " new-" + kJiaMiSuo + "\t";
    parameters.seedCode = "5F3C9A0E7B21D846 ";
    parameters.identificationCode = "\n" + kJiaMiSuo + "-0001";
    parameters.zone0 = patterned<LX730_ZONE0_SIZE>(1);
    parameters.zone1 = patterned<LX730_ZONE1_SIZE>(2);
    parameters.zone2 = patterned<LX730_ZONE2_SIZE>(3);
    parameters.tdesKey = patterned<LX730_TDES_KEY_SIZE>(0xA0);
    return parameters;
}

// sampleParameters() as the window saves them: texts as typed, in GBK.
inline ProfileFields sampleFields() {
    const ProductionParameters parameters = sampleParameters();
    ProfileFields fields;
    fields.newManagementPassword = " new-" + kJiaMiSuoGbk + "\t";
    fields.seedCode = "5F3C9A0E7B21D846 ";
    fields.identificationCode = "\n" + kJiaMiSuoGbk + "-0001";
    fields.zone0 = parameters.zone0;
    fields.zone1 = parameters.zone1;
    fields.zone2 = parameters.zone2;
    fields.tdesKey = parameters.tdesKey;
    return fields;
}

// The texts of sampleParameters() as the key must receive them: trimmed GBK.
struct KeyTexts {
    std::string newManagementPassword = "new-" + kJiaMiSuoGbk;
    std::string seedCode = "5F3C9A0E7B21D846";
    std::string identificationCode = kJiaMiSuoGbk + "-0001";
};

// What production writes into a key, as the key keeps it.
struct ProducedContent {
    Bytes managementDigest;
    Bytes managementDigest2;
    Bytes loginDigest;
    Bytes identificationCode;
    Bytes zone0;
    Bytes zone1;
    Bytes zone2;
    Bytes tdesKey;

    bool operator==(const ProducedContent&) const = default;
};

// text zero-padded (or cut) to size, as the key takes texts.
inline Bytes keyBlock(std::string_view text, size_t size) {
    Bytes block(text.begin(), text.end());
    block.resize(size, 0);
    return block;
}

using ::lx730::testing::bytesOf;

inline ProducedContent expectedContent(const KeyTexts& texts,
                                       const ProductionParameters& parameters) {
    const Bytes managementDigest = opensslMd5(keyBlock(texts.newManagementPassword, 32));
    Bytes passwordAndSeed = keyBlock(texts.newManagementPassword, 32);
    const Bytes seed = keyBlock(texts.seedCode, 32);
    passwordAndSeed.insert(passwordAndSeed.end(), seed.begin(), seed.end());
    const std::string loginPassword = toHex(opensslMd5(passwordAndSeed));
    return {managementDigest,
            opensslMd5(managementDigest),
            opensslMd5(keyBlock(loginPassword, 256)),
            keyBlock(texts.identificationCode, 32),
            bytesOf(parameters.zone0),
            bytesOf(parameters.zone1),
            bytesOf(parameters.zone2),
            bytesOf(parameters.tdesKey)};
}

inline ProducedContent contentOf(const keysim::KeyState& key) {
    return {bytesOf(key.managementDigest),
            bytesOf(key.managementDigest2),
            bytesOf(key.loginDigest),
            bytesOf(key.identificationCode),
            bytesOf(key.zone0),
            bytesOf(key.zone1),
            bytesOf(key.zone2),
            bytesOf(key.tdesKey)};
}

} // namespace lx730::production::testing
