// The library's operations against keys served on a bus directory, reached
// through the vbus backend as any program on the machine reaches them.
#include "base/hex.h"
#include "base/unique_fd.h"
#include "device/hid_vbus.h"
#include "device/protocol.h"
#include "device/vbus.h"
#include "keysim/bus_server.h"
#include "keysim/key_state_file.h"
#include "support/diagnostics_collector.h"
#include "support/fake_platform.h"
#include "support/other_user.h"
#include "support/sanitizers.h"
#include "support/temporary_directory.h"
#include "support/test_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace lx730 {
namespace {

using keysim::BusServer;
using keysim::EmulatedKey;
using keysim::Fault;
using keysim::FaultKind;
using keysim::KeyState;
using vbus::Bytes;
using ::lx730::testing::DiagnosticsCollector;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Long enough for an answer on a busy machine, short enough for tests that wait it out.
constexpr uint32_t kShortReceiveTimeoutMs = 300;
constexpr uint32_t kForeverMs = 600000;
constexpr size_t kReportLength = kFrameSize + 1;

std::shared_ptr<EmulatedKey> makeKey(uint8_t seed) {
    std::array<uint8_t, 16> serial{};
    std::iota(serial.begin(), serial.end(), static_cast<uint8_t>(seed * 16));
    return std::make_shared<EmulatedKey>(keysim::factoryState(serial, {12, 5, 3}), seed);
}

std::string serialOfKey(uint8_t seed) {
    return toHex(makeKey(seed)->state().serial);
}

using ::lx730::testing::pattern;

keysim::BusServerOptions busOn(const std::string& directory) {
    keysim::BusServerOptions options;
    options.directory = directory;
    return options;
}

// A socket file whose server has died without removing it.
void leaveStaleSocket(const std::string& path) {
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    const auto address = vbus::socketAddress(path);
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
}

class VbusTest : public ::testing::Test {
  protected:
    VbusTest() { usePlatform(&platform_); }
    ~VbusTest() override { usePlatform(nullptr); }

    std::shared_ptr<EmulatedKey> plug(const std::string& name, uint8_t seed) {
        auto key = makeKey(seed);
        server.plug(name, key);
        return key;
    }

    void useReceiveTimeout(uint32_t ms) { backend = VbusHidBackend(directory.path(), ms); }

    std::string serialOf(KeyHandle handle) {
        char serial[33] = {};
        EXPECT_EQ(KeyGetSerialNumber(handle, serial), 0);
        return serial;
    }

    // Read between two exchanges, as the key's firmware runs on the server's thread.
    KeyState stateOf(const std::shared_ptr<EmulatedKey>& key) {
        return server.call([&key] { return key->state(); });
    }

    void addFault(const std::shared_ptr<EmulatedKey>& key, const Fault& fault) {
        server.call([&] { key->addFault(fault); });
    }

    testing::TemporaryDirectory directory;
    BusServer server{busOn(directory.path())};
    VbusHidBackend backend{directory.path()};
    testing::FakeExchangeLock exchangeLock;
    testing::FakeClock clock;

  private:
    Platform platform_{{&backend}, &exchangeLock, &clock};
};

TEST_F(VbusTest, KeysAreListedInByteOrderOfTheirSocketNames) {
    const std::map<std::string, uint8_t> seeds{{"b", 1}, {"B", 2}, {"a1", 3}, {"a", 4}};
    for (const char* name : {"b", "B", "a1", "a"})
        plug(name, seeds.at(name));
    const std::vector<std::string> inByteOrder{"B", "a", "a1", "b"};

    std::vector<HidInterfaceInfo> interfaces;
    backend.enumerate(interfaces);
    ASSERT_EQ(interfaces.size(), inByteOrder.size());
    for (size_t i = 0; i < interfaces.size(); ++i) {
        EXPECT_EQ(interfaces[i].path, "vbus:" + directory / (inByteOrder[i] + ".sock"));
        EXPECT_EQ(interfaces[i].vendorId, LX730_VENDOR_ID);
        EXPECT_EQ(interfaces[i].productId, LX730_PRODUCT_ID);
        EXPECT_EQ(interfaces[i].featureReportLength, kReportLength);
    }

    const std::vector<KeyHandle> handles = testing::findKeys();
    ASSERT_EQ(handles.size(), inByteOrder.size());
    for (size_t i = 0; i < handles.size(); ++i)
        EXPECT_EQ(serialOf(handles[i]), serialOfKey(seeds.at(inByteOrder[i]))) << inByteOrder[i];
}

TEST_F(VbusTest, OnlySocketsThatAnswerAreDevices) {
    useReceiveTimeout(kShortReceiveTimeoutMs);
    plug("key", 1);
    std::ofstream(directory / "notes.txt") << "not a device";
    std::ofstream(directory / "file.sock") << "not a socket";
    std::filesystem::create_directory(directory / "folder.sock");
    leaveStaleSocket(directory / "stale.sock");
    // Listening, but nobody ever answers.
    const UniqueFd mute = keysim::listenOnSocket(directory / "mute.sock");
    // Served, but under a name that does not end in .sock.
    const testing::TemporaryDirectory otherDirectory;
    BusServer otherServer(busOn(otherDirectory.path()));
    otherServer.plug("key", makeKey(2));
    std::filesystem::create_symlink(otherServer.socketPath("key"), directory / "key.socket");
    // A link could lead to a key that another user serves.
    std::filesystem::create_symlink(otherServer.socketPath("key"), directory / "link.sock");

    std::vector<HidInterfaceInfo> interfaces;
    backend.enumerate(interfaces);
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].path, "vbus:" + directory / "key.sock");
}

TEST_F(VbusTest, MissingDirectoryIsAnEmptyBus) {
    backend = VbusHidBackend(directory / "not-there");
    std::vector<HidInterfaceInfo> interfaces;
    backend.enumerate(interfaces);
    EXPECT_TRUE(interfaces.empty());
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_NO_DEVICE);
}

// Another user who made the bus folder, or may write into it, could serve keys
// there and collect the passwords and 3DES keys sent to them.
TEST_F(VbusTest, BusFolderThatOtherUsersControlIsNoBus) {
    plug("key", 1);
    std::vector<HidInterfaceInfo> interfaces;
    backend.enumerate(interfaces);
    ASSERT_EQ(interfaces.size(), 1u) << "served in a folder of our own";

    ASSERT_EQ(::chmod(directory.path().c_str(), 0777), 0);
    interfaces.clear();
    const DiagnosticsCollector diagnostics;
    ::testing::internal::CaptureStderr();
    backend.enumerate(interfaces);
    backend.enumerate(interfaces);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the library never prints";
    EXPECT_TRUE(interfaces.empty());
    EXPECT_THAT(diagnostics.messages,
                ElementsAre("ignoring the virtual key bus " + directory.path() +
                            ": other users may write it (mode 0777)"))
        << "said once per folder";
}

TEST_F(VbusTest, BusFolderOfAnotherUserIsNoBus) {
    if (!testing::canActAsOtherUser())
        GTEST_SKIP() << testing::kNeedsRoot;
    ASSERT_EQ(::chmod(directory.path().c_str(), 0777), 0);
    const std::string squatted = directory / "squatted";
    ASSERT_TRUE(testing::asOtherUser([&] { return ::mkdir(squatted.c_str(), 0755) == 0; }));
    backend = VbusHidBackend(squatted);
    std::vector<HidInterfaceInfo> interfaces;
    const DiagnosticsCollector diagnostics;
    backend.enumerate(interfaces);
    EXPECT_THAT(diagnostics.messages, ElementsAre(HasSubstr("belongs to user 65534")));
    EXPECT_TRUE(interfaces.empty());
    EXPECT_THROW(BusServer{busOn(squatted)}, std::runtime_error) << "nor is it served";
}

// Out of descriptors, accept fails again at once until some are free: the
// server goes on and then takes the client. That it rests meanwhile instead
// of spinning, bench/accept_pause measures.
TEST_F(VbusTest, FailingAcceptGoesOnAndTakesTheWaitingClient) {
    if (testing::kSanitizersNeedFreeDescriptors)
        GTEST_SKIP() << "runs out of descriptors, which the sanitizer runtime needs";
    plug("key", 1);
    const UniqueFd waiting = vbus::connectSocket(server.socketPath("key"));
    ASSERT_TRUE(waiting.valid());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit exhausted = saved;
    // The limit counts descriptor numbers: below the lowest free one, none is left.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_TRUE(vbus::setReceiveTimeout(waiting.get(), 10000));
    ASSERT_TRUE(vbus::sendAll(waiting.get(), vbus::encodeMessage(vbus::op::kAttributes, {})));
    std::array<uint8_t, vbus::kHeaderSize + vbus::kAttributesSize> reply{};
    ASSERT_TRUE(vbus::receiveAll(waiting.get(), reply));
    EXPECT_EQ(reply[0], vbus::kStatusOk);
}

TEST_F(VbusTest, OperationsRunOnAServedKey) {
    const auto key = plug("key0", 3);
    const auto handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 1u);
    const KeyHandle handle = handles[0];
    EXPECT_EQ(serialOf(handle), toHex(stateOf(key).serial));

    EXPECT_EQ(KeyVerifyManagementPassword(handle, "wrong"), 79);
    ASSERT_EQ(KeyVerifyManagementPassword(handle, "kavol"), 0);

    const Bytes zone = pattern(LX730_ZONE0_SIZE, 7);
    ASSERT_EQ(KeyWriteZone0(handle, 0, LX730_ZONE0_SIZE, zone.data()), 0);
    Bytes readBack(LX730_ZONE0_SIZE, 0);
    ASSERT_EQ(KeyReadZone0(handle, 0, LX730_ZONE0_SIZE, readBack.data()), 0);
    EXPECT_EQ(readBack, zone);
    EXPECT_TRUE(std::equal(zone.begin(), zone.end(), stateOf(key).zone0.begin()));

    ASSERT_EQ(KeySetIdentificationCode(handle, "console-42"), 0);
    char code[32] = {};
    ASSERT_EQ(KeyGetIdentificationCode(handle, code), 0);
    EXPECT_STREQ(code, "console-42");

    const Bytes tdesKey = pattern(LX730_TDES_KEY_SIZE, 0x31);
    ASSERT_EQ(KeySet3DesKey(handle, tdesKey.data()), 0);
    EXPECT_TRUE(std::equal(tdesKey.begin(), tdesKey.end(), stateOf(key).tdesKey.begin()));
    const uint8_t iv[LX730_IV_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes plain = pattern(32, 0);
    Bytes data = plain;
    ASSERT_EQ(Key3DesEncrypt(handle, iv, data.data(), 32), 0);
    EXPECT_NE(data, plain);
    ASSERT_EQ(Key3DesDecrypt(handle, iv, data.data(), 32), 0);
    EXPECT_EQ(data, plain);
}

TEST_F(VbusTest, KeyPullingItselfOutMidWriteFailsTheCallAndLeavesTheBus) {
    const auto key = plug("key0", 3);
    const KeyHandle handle = testing::findKeys().at(0);
    ASSERT_EQ(KeyVerifyManagementPassword(handle, "kavol"), 0);
    addFault(key, {FaultKind::Unplug, command::kWriteZone[0], 2});

    const Bytes data = pattern(LX730_ZONE0_SIZE, 1);
    EXPECT_EQ(KeyWriteZone0(handle, 0, LX730_ZONE0_SIZE, data.data()), LX730_E_SET_FEATURE);
    EXPECT_FALSE(server.plugged("key0"));
    EXPECT_FALSE(std::filesystem::exists(server.socketPath("key0")));
    const KeyState state = stateOf(key);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 80, state.zone0.begin()));
    EXPECT_TRUE(std::all_of(state.zone0.begin() + 80, state.zone0.end(),
                            [](uint8_t byte) { return byte == 0; }));
}

TEST_F(VbusTest, WritingToAnUnpluggedKeyFailsTheCallAndTheProcessGoesOn) {
    const auto key = plug("key0", 3);
    const KeyHandle handle = testing::findKeys().at(0);
    ASSERT_EQ(KeyVerifyManagementPassword(handle, "kavol"), 0);
    ASSERT_TRUE(server.unplug("key0"));

    // The connection is closed: without MSG_NOSIGNAL this write raises SIGPIPE.
    const Bytes data = pattern(40, 1);
    EXPECT_EQ(KeyWriteZone0(handle, 0, 40, data.data()), LX730_E_SET_FEATURE);
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_NO_DEVICE);

    server.plug("key0", key);
    EXPECT_EQ(testing::findKeys().size(), 1u);
}

struct StallCase {
    const char* name;
    uint32_t stallMs;
};

std::ostream& operator<<(std::ostream& out, const StallCase& stallCase) {
    return out << stallCase.name;
}

class StalledKeyTest : public VbusTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledKeyTest, FailsTheGetFeatureCallAndRecovers) {
    useReceiveTimeout(kShortReceiveTimeoutMs);
    const auto stalling = plug("a", 1);
    plug("b", 2);
    const auto handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 2u);
    Fault stall{FaultKind::Stall};
    stall.count = kAttemptsPerCommand;
    stall.stallMs = GetParam().stallMs;
    addFault(stalling, stall);

    char serial[33] = {};
    EXPECT_EQ(KeyGetSerialNumber(handles[0], serial), LX730_E_GET_FEATURE);
    EXPECT_EQ(serialOf(handles[1]), serialOfKey(2));
    // Once the key answers again, so does its handle.
    EXPECT_EQ(serialOf(handles[0]), serialOfKey(1));
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, StalledKeyTest,
    ::testing::Values(StallCase{"AnswersFailureLate", kShortReceiveTimeoutMs / 6},
                      StallCase{"OutlastsTheReceiveTimeout", kForeverMs}),
    [](const ::testing::TestParamInfo<StallCase>& stallCase) { return stallCase.param.name; });

// The fixed-key request for a channel key, as it goes into a feature report.
Bytes channelKeyRequestReport() {
    Frame frame{};
    frame[0] = kMarkerFixedKey;
    frame[1] = command::kChannelKey;
    frame[kFrameChecksumIndex] = frameChecksum(frame);
    scrambleFrame(frame, kFixedFrameKey);
    Bytes report{0};
    report.insert(report.end(), frame.begin(), frame.end());
    return report;
}

TEST_F(VbusTest, KeyHoldingBackAnAnswerHoldsUpNoOtherKey) {
    useReceiveTimeout(kShortReceiveTimeoutMs);
    const auto stalling = plug("a", 1);
    plug("b", 2);
    Fault stall{FaultKind::Stall};
    // Far beyond the receive time-out, yet short enough should the server ever sit it out.
    stall.stallMs = 10 * kShortReceiveTimeoutMs;
    addFault(stalling, stall);

    const UniqueFd connection = vbus::connectSocket(server.socketPath("a"));
    ASSERT_TRUE(connection.valid());
    ASSERT_TRUE(vbus::sendAll(
        connection.get(), vbus::encodeMessage(vbus::op::kSetFeature, channelKeyRequestReport())));
    std::array<uint8_t, vbus::kHeaderSize> reply{};
    ASSERT_TRUE(vbus::receiveAll(connection.get(), reply));
    ASSERT_EQ(reply[0], vbus::kStatusOk);
    const auto get = vbus::encodeGetRequest({0, static_cast<uint16_t>(kReportLength)});
    ASSERT_TRUE(vbus::sendAll(connection.get(), vbus::encodeMessage(vbus::op::kGetFeature, get)));

    // The stalled answer is owed on that connection only: both keys still
    // answer their attributes, and the other key its commands.
    const auto handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(serialOf(handles[1]), serialOfKey(2));
}

TEST_F(VbusTest, MalformedRequestsAreRefusedAndTheConnectionStaysInStep) {
    plug("key0", 1);
    const UniqueFd connection = vbus::connectSocket(server.socketPath("key0"));
    ASSERT_TRUE(connection.valid());
    const auto exchange = [&connection](uint8_t op, const Bytes& payload) {
        EXPECT_TRUE(vbus::sendAll(connection.get(), vbus::encodeMessage(op, payload)));
        std::array<uint8_t, vbus::kHeaderSize> header{};
        EXPECT_TRUE(vbus::receiveAll(connection.get(), header));
        Bytes answer(vbus::decodeHeader(header).length);
        EXPECT_TRUE(vbus::receiveAll(connection.get(), answer));
        return std::make_pair(header[0], answer);
    };
    const struct {
        const char* what;
        uint8_t op;
        Bytes payload;
    } cases[] = {
        {"attributes with a payload", vbus::op::kAttributes, {1}},
        {"unknown op", 'X', {1, 2, 3}},
        {"empty report", vbus::op::kSetFeature, {}},
        {"report of the wrong length", vbus::op::kSetFeature, Bytes(10, 0)},
        {"get with a short request", vbus::op::kGetFeature, {0, 49}},
        {"get of no bytes", vbus::op::kGetFeature, {0, 0, 0}},
        {"get with nothing asked before", vbus::op::kGetFeature, {0, 49, 0}},
    };
    for (const auto& c : cases) {
        const auto [status, answer] = exchange(c.op, c.payload);
        EXPECT_NE(status, vbus::kStatusOk) << c.what;
        EXPECT_TRUE(answer.empty()) << c.what;
    }
    const auto [status, answer] = exchange(vbus::op::kAttributes, {});
    EXPECT_EQ(status, vbus::kStatusOk);
    EXPECT_EQ(answer.size(), vbus::kAttributesSize);
}

TEST_F(VbusTest, PluggingReplacesOnlyASocketNobodyServes) {
    leaveStaleSocket(server.socketPath("stale"));
    plug("stale", 1);
    std::ofstream(server.socketPath("file")) << "not a socket";
    EXPECT_THROW(plug("file", 2), std::runtime_error);
    BusServer otherServer(busOn(directory.path()));
    otherServer.plug("taken", makeKey(3));
    EXPECT_THROW(plug("taken", 3), std::runtime_error);
    EXPECT_THROW(plug("stale", 4), std::runtime_error);

    const auto handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(serialOf(handles[0]), serialOfKey(1));
    EXPECT_EQ(serialOf(handles[1]), serialOfKey(3));
}

} // namespace
} // namespace lx730
