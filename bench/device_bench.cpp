// Host CPU time of the key protocol, three ways: against an in-process emulated
// key on a fake clock and lock (the library's own work alone), on the shipping
// clock and exchange lock, and over the key daemon's socket to a real
// lx730-keysim process, beside the bare socket round trip beneath the last.
// Also our MD5 and 3DES-CBC beside OpenSSL's.
#include "device/exchange_lock_posix.h"
#include "device/hid_vbus.h"
#include "device/md5.h"
#include "device/tdes.h"
#include "support/child_process.h"
#include "support/fake_platform.h"
#include "support/temporary_directory.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace lx730;

constexpr char kPassword[] = "kavol";

void logIn(KeyHandle handle) {
    if (KeyVerifyManagementPassword(handle, kPassword) != 0)
        throw std::runtime_error("login failed");
}

KeyHandle onlyKey() {
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    if (KeyFind(handles, &count) != 0 || count != 1)
        throw std::runtime_error("KeyFind did not find the one key");
    return handles[0];
}

struct LoggedInKey {
    LoggedInKey() {
        key = platform.plugKey();
        handle = testing::findKeys().at(0);
        logIn(handle);
        key->clearLog();
    }

    testing::FakePlatform platform;
    std::shared_ptr<keysim::EmulatedKey> key;
    KeyHandle handle = 0;
};

// What the programs ship with: the system clock and the flock-based lock,
// here on a lock file of the benchmark's own.
struct ShippingPathKey {
    ShippingPathKey() : exchangeLock(lockDirectory / "exchange.lock") {
        key = std::make_shared<keysim::EmulatedKey>(
            keysim::factoryState(std::array<uint8_t, 16>{}, {12, 5, 3}), 1);
        bus.attach(key);
        usePlatform(&platform);
        handle = onlyKey();
        logIn(handle);
    }
    ~ShippingPathKey() { usePlatform(nullptr); }
    ShippingPathKey(const ShippingPathKey&) = delete;
    ShippingPathKey& operator=(const ShippingPathKey&) = delete;

    testing::TemporaryDirectory lockDirectory;
    keysim::EmulatedHidBackend bus;
    PosixExchangeLock exchangeLock;
    SystemClock clock;
    Platform platform{{&bus}, &exchangeLock, &clock};
    std::shared_ptr<keysim::EmulatedKey> key;
    KeyHandle handle = 0;
};

// One key served by the built lx730-keysim, reached over its socket.
struct DaemonKey {
    DaemonKey()
        : daemon(LX730_KEYSIM_PATH, bus.path(), state.path()), vbus(bus.path()),
          exchangeLock(state / "exchange.lock") {
        daemon.start({"--keys", "1"});
        if (!daemon.running())
            throw std::runtime_error("lx730-keysim did not start:\n" + daemon.log());
        usePlatform(&platform);
        handle = onlyKey();
        logIn(handle);
    }
    ~DaemonKey() {
        usePlatform(nullptr);
        daemon.stop();
    }
    DaemonKey(const DaemonKey&) = delete;
    DaemonKey& operator=(const DaemonKey&) = delete;

    testing::TemporaryDirectory bus, state;
    testing::KeysimDaemonProcess daemon;
    VbusHidBackend vbus;
    PosixExchangeLock exchangeLock;
    SystemClock clock;
    Platform platform{{&vbus}, &exchangeLock, &clock};
    KeyHandle handle = 0;
};

// One 40-byte zone write is exactly one frame exchange.
void writeOneFrame(benchmark::State& state, KeyHandle handle) {
    std::array<uint8_t, 40> chunk{};
    if (KeyWriteZone0(handle, 0, 40, chunk.data()) != 0)
        state.SkipWithError("zone write failed");
}

void countFrames(benchmark::State& state) {
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One frame at a time on a key in process, its log kept short.
template <typename Setup> void exchangeFramesInProcess(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        writeOneFrame(state, setup.handle);
        setup.key->clearLog();
    }
    countFrames(state);
}

void BM_FrameExchange(benchmark::State& state) {
    exchangeFramesInProcess<LoggedInKey>(state);
}
BENCHMARK(BM_FrameExchange);

void BM_FrameExchangeShippingPath(benchmark::State& state) {
    exchangeFramesInProcess<ShippingPathKey>(state);
}
BENCHMARK(BM_FrameExchangeShippingPath);

// Wall time, since most of an exchange is spent in the kernel and the daemon.
void BM_FrameExchangeOverDaemon(benchmark::State& state) {
    DaemonKey setup;
    for (auto _ : state)
        writeOneFrame(state, setup.handle);
    countFrames(state);
}
BENCHMARK(BM_FrameExchangeOverDaemon)->UseRealTime();

// The floor under the exchange over the daemon: one send and one blocking
// receive of a frame exchange's sizes to another process that answers at once,
// with nothing of ours around them. What a client pays above this is its own.
void BM_SocketRoundTripFloor(benchmark::State& state) {
    constexpr size_t kRequestBytes = 58;
    constexpr size_t kAnswerBytes = 55;
    int sockets[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    const pid_t echo = ::fork();
    if (echo == 0) {
        ::close(sockets[0]);
        std::array<uint8_t, 512> buffer{};
        while (::recv(sockets[1], buffer.data(), buffer.size(), 0) > 0)
            ::send(sockets[1], buffer.data(), kAnswerBytes, MSG_NOSIGNAL);
        ::_exit(0);
    }
    ::close(sockets[1]);
    const std::array<uint8_t, kRequestBytes> request{};
    std::array<uint8_t, 512> answer{};
    for (auto _ : state) {
        ::send(sockets[0], request.data(), request.size(), MSG_NOSIGNAL);
        for (size_t received = 0; received < kAnswerBytes;) {
            const ssize_t got = ::recv(sockets[0], answer.data(), answer.size(), 0);
            if (got <= 0) {
                state.SkipWithError("the echoing process went away");
                break;
            }
            received += static_cast<size_t>(got);
        }
    }
    ::close(sockets[0]);
    ::waitpid(echo, nullptr, 0);
    countFrames(state);
}
BENCHMARK(BM_SocketRoundTripFloor)->UseRealTime();

// Everything production writes into one key.
void BM_ProductionSequence(benchmark::State& state) {
    LoggedInKey setup;
    std::array<uint8_t, 1024> zone0{};
    std::array<uint8_t, 512> zone12{};
    std::array<uint8_t, 24> tdesKey{};
    char loginPassword[33];
    size_t frames = 0;
    for (auto _ : state) {
        const KeyHandle h = setup.handle;
        const bool ok = KeyVerifyManagementPassword(h, kPassword) == 0 &&
                        KeySetManagementPassword(h, kPassword) == 0 &&
                        KeySetLoginPassword(h, kPassword, "5F3C9A0E7B21D846", loginPassword) == 0 &&
                        KeySetIdentificationCode(h, "PRODUCT-A") == 0 &&
                        KeyWriteZone0(h, 0, 1024, zone0.data()) == 0 &&
                        KeyWriteZone1(h, 0, 512, zone12.data()) == 0 &&
                        KeyWriteZone2(h, 0, 512, zone12.data()) == 0 &&
                        KeySet3DesKey(h, tdesKey.data()) == 0;
        if (!ok)
            state.SkipWithError("production step failed");
        frames = setup.key->frameCount();
        setup.key->clearLog();
    }
    state.counters["frames/key"] = static_cast<double>(frames);
}
BENCHMARK(BM_ProductionSequence);

// The crypto pairs run on the same 1 MiB so that their bytes/s compare directly.
constexpr size_t kCryptoBytes = 1 << 20;

std::vector<uint8_t> cryptoInput() {
    std::vector<uint8_t> data(kCryptoBytes);
    std::iota(data.begin(), data.end(), uint8_t{7});
    return data;
}

constexpr std::array<uint8_t, 24> kTdesKey{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                           0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01,
                                           0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};

void countBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCryptoBytes));
}

void BM_TripleDesCbcEncrypt(benchmark::State& state) {
    std::vector<uint8_t> data = cryptoInput();
    TripleDesKeySchedule schedule;
    TripleDesSetKey(&schedule, kTdesKey.data());
    for (auto _ : state) {
        std::array<uint8_t, 8> iv{};
        TripleDesCbcEncrypt(&schedule, iv.data(), data.data(), data.data(),
                            static_cast<int32_t>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    countBytes(state);
}
BENCHMARK(BM_TripleDesCbcEncrypt);

void BM_TripleDesCbcEncryptOpenSsl(benchmark::State& state) {
    std::vector<uint8_t> data = cryptoInput();
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        std::array<uint8_t, 8> iv{};
        int written = 0;
        EVP_EncryptInit_ex(context, EVP_des_ede3_cbc(), nullptr, kTdesKey.data(), iv.data());
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, data.data(), &written, data.data(),
                          static_cast<int>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(context);
    countBytes(state);
}
BENCHMARK(BM_TripleDesCbcEncryptOpenSsl);

void BM_Md5(benchmark::State& state) {
    const std::vector<uint8_t> data = cryptoInput();
    std::array<uint8_t, 16> digest{};
    for (auto _ : state) {
        Md5Bytes(data.data(), static_cast<int32_t>(data.size()), digest.data());
        benchmark::DoNotOptimize(digest.data());
    }
    countBytes(state);
}
BENCHMARK(BM_Md5);

void BM_Md5OpenSsl(benchmark::State& state) {
    const std::vector<uint8_t> data = cryptoInput();
    std::array<uint8_t, 16> digest{};
    for (auto _ : state) {
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest.data());
    }
    countBytes(state);
}
BENCHMARK(BM_Md5OpenSsl);

} // namespace

BENCHMARK_MAIN();
