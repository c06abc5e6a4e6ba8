// The check a licensed program makes, against one key that the built
// lx730-keysim serves on a virtual key bus, through the library's shipping
// platform (hidraw devices, then the bus) as such a program reaches it:
// - one challenge-response: the key's 3DES encryption of a 32-byte challenge
//   on a channel already open, compared with OpenSSL's on the host;
// - the whole check: search, identification code, challenge-response.
// The Python package's figures for the same come from python/bench_challenge.py.
#include "lx730/lx730.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

using namespace lx730;

using Challenge = std::array<uint8_t, 32>;
constexpr std::array<uint8_t, LX730_TDES_KEY_SIZE> kTdesKey{
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb,
    0xcc, 0xdd, 0xee, 0xff, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
constexpr std::array<uint8_t, LX730_IV_SIZE> kIv{1, 2, 3, 4, 5, 6, 7, 8};

Challenge hostEncrypt(const Challenge& challenge) {
    Challenge sealed{};
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    const bool ok =
        context && EVP_EncryptInit_ex(context, EVP_des_ede3_cbc(), nullptr, kTdesKey.data(),
                                      kIv.data()) == 1 &&
        EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
        EVP_EncryptUpdate(context, sealed.data(), &written, challenge.data(),
                          static_cast<int>(challenge.size())) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok || written != static_cast<int>(challenge.size()))
        throw std::runtime_error("OpenSSL 3DES failed");
    return sealed;
}

KeyHandle firstKey() {
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    if (KeyFind(handles, &count) != 0 || count < 1)
        throw std::runtime_error("KeyFind found no key");
    return handles[0];
}

// One emulated key holding kTdesKey, on a bus of the benchmark's own.
struct ServedKey {
    ServedKey() : daemon(LX730_KEYSIM_PATH, bus.path(), state.path()) {
        ::setenv("LX730_VBUS_DIR", bus.path().c_str(), 1);
        daemon.start({"--keys", "1"});
        if (!daemon.running())
            throw std::runtime_error("lx730-keysim did not start:\n" + daemon.log());
        const KeyHandle handle = firstKey();
        char code[LX730_ID_CODE_SIZE];
        if (KeyGetIdentificationCode(handle, code) != 0 ||
            KeySet3DesKey(handle, kTdesKey.data()) != 0)
            throw std::runtime_error("the key did not take the 3DES key");
    }
    ~ServedKey() {
        daemon.stop();
        ::unsetenv("LX730_VBUS_DIR");
    }
    ServedKey(const ServedKey&) = delete;
    ServedKey& operator=(const ServedKey&) = delete;

    testing::TemporaryDirectory bus, state;
    testing::KeysimDaemonProcess daemon;
};

bool answersChallenge(KeyHandle handle, Challenge& challenge) {
    ++challenge[0]; // a fresh challenge each time
    Challenge onKey = challenge;
    return Key3DesEncrypt(handle, kIv.data(), onKey.data(), static_cast<int32_t>(onKey.size())) ==
               0 &&
           onKey == hostEncrypt(challenge);
}

void BM_ChallengeResponse(benchmark::State& state) {
    ServedKey served;
    const KeyHandle handle = firstKey();
    char code[LX730_ID_CODE_SIZE];
    if (KeyGetIdentificationCode(handle, code) != 0) {
        state.SkipWithError("no channel");
        return;
    }
    Challenge challenge{};
    for (auto _ : state)
        if (!answersChallenge(handle, challenge))
            state.SkipWithError("the key did not answer the challenge");
}
BENCHMARK(BM_ChallengeResponse)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_WholeLicenseCheck(benchmark::State& state) {
    ServedKey served;
    Challenge challenge{};
    for (auto _ : state) {
        const KeyHandle handle = firstKey();
        char code[LX730_ID_CODE_SIZE];
        if (KeyGetIdentificationCode(handle, code) != 0 || !answersChallenge(handle, challenge))
            state.SkipWithError("the check failed");
    }
}
BENCHMARK(BM_WholeLicenseCheck)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
