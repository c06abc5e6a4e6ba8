// Answer checks, retries and the mapping of the key's status byte, seen
// through the public operations against an emulated key with injected faults.
#include "device/frame.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace lx730 {
namespace {

using keysim::Fault;
using keysim::FaultKind;

// Fixture: plugs one emulated key into the fake platform and finds it. It then clears the key's
// frame log, the recorded sleeps and the lock call count, so a test's counts cover only the
// operations it runs itself.
class ProtocolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        key = platform.plugKey();
        const auto handles = testing::findKeys();
        ASSERT_EQ(handles.size(), 1u);
        handle = handles[0];
        // These are cleared after the search, so frames, sleeps or lock calls made while finding
        // the key never count toward a test's expectations.
        key->clearLog();
        platform.clock.sleeps.clear();
        platform.exchangeLock.lockCalls = 0;
    }

    // Counts logged frames whose command byte equals the given one. With retries this gives the
    // number of attempts: five failed identification reads give 5.
    size_t framesOf(uint8_t command) const {
        const auto& log = key->log();
        return static_cast<size_t>(std::count_if(
            log.begin(), log.end(), [&](const auto& record) { return record.command == command; }));
    }

    testing::FakePlatform platform;
    std::shared_ptr<keysim::EmulatedKey> key;
    KeyHandle handle = 0;
};

// One fault on the identification read, with the result code, the number of read frames and the
// exact pause list expected. As the cases show, the fault's fourth value is how many answers it
// spoils: 1 gives two attempts and 4 gives five.
struct AnswerFault {
    const char* what;
    Fault fault;
    int32_t expectedCode;
    size_t expectedAttempts;
    std::vector<uint32_t> expectedSleeps;
};

// Lets gtest name a failing case by its description instead of dumping the struct's bytes.
void PrintTo(const AnswerFault& c, std::ostream* os) {
    *os << c.what;
}

// Five attempts that all fail leave five 100 ms pauses, so a pause follows even the last failed
// attempt.
const std::vector<uint32_t> kFiveRetryPauses(5, 100);

class AnswerFaultTest : public ProtocolTest, public ::testing::WithParamInterface<AnswerFault> {};

TEST_P(AnswerFaultTest, ResultCodeAttemptsAndPauses) {
    const AnswerFault& c = GetParam();
    key->addFault(c.fault);
    char code[32];
    EXPECT_EQ(KeyGetIdentificationCode(handle, code), c.expectedCode);
    EXPECT_EQ(framesOf(command::kReadIdCode), c.expectedAttempts);
    EXPECT_EQ(platform.clock.sleeps, c.expectedSleeps);
}

// Short alias that keeps the case table readable.
constexpr uint8_t kId = command::kReadIdCode;

// Each answer check failing on all five tries gives its own code, and a missing answer gives 13. A
// fault on fewer tries than the limit ends in success, with one 100 ms pause per bad answer. A
// status error stops after one attempt with no pause.
INSTANTIATE_TEST_SUITE_P(
    EveryLayer, AnswerFaultTest,
    ::testing::Values(
        AnswerFault{"checksum", {FaultKind::CorruptChecksum, kId, 0, 5}, 31, 5, kFiveRetryPauses},
        AnswerFault{"marker", {FaultKind::WrongMarker, kId, 0, 5}, 32, 5, kFiveRetryPauses},
        AnswerFault{"nonce", {FaultKind::WrongNonce, kId, 0, 5}, 33, 5, kFiveRetryPauses},
        AnswerFault{"command", {FaultKind::WrongCommand, kId, 0, 5}, 34, 5, kFiveRetryPauses},
        AnswerFault{"no answer", {FaultKind::DropAnswer, kId, 0, 5}, 13, 5, kFiveRetryPauses},
        AnswerFault{"one bad answer, then a good one",
                    {FaultKind::CorruptChecksum, kId, 0, 1},
                    0,
                    2,
                    {100}},
        AnswerFault{"four bad answers, the fifth good",
                    {FaultKind::WrongNonce, kId, 0, 4},
                    0,
                    5,
                    {100, 100, 100, 100}},
        AnswerFault{
            "status error is never retried", {FaultKind::Status, kId, 0, 5, 0x01}, 75, 1, {}}),
    [](const auto& testCase) {
        // gtest accepts only letters, digits and underscores in test names, so every other
        // character becomes '_'. For example, "no answer" becomes "no_answer".
        std::string name = testCase.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

// The recorded sleeps interleave each attempt's 3000 ms stall with the 100 ms retry pause, five
// times over. The stall shows up as the get-feature failure code.
TEST_F(ProtocolTest, StalledKeyFailsEachAttemptAfterItsStall) {
    key->addFault({FaultKind::Stall, kId, 0, 5, 0, 3000});
    char code[32];
    EXPECT_EQ(KeyGetIdentificationCode(handle, code), LX730_E_GET_FEATURE);
    EXPECT_EQ(platform.clock.sleeps,
              (std::vector<uint32_t>{3000, 100, 3000, 100, 3000, 100, 3000, 100, 3000, 100}));
}

// Only the result code is checked: losing the key while sending gives the set-feature code rather
// than an answer-check code.
TEST_F(ProtocolTest, KeyPulledOutMidOperationGivesTheTransportCode) {
    key->addFault({FaultKind::Unplug, kId});
    char code[32];
    EXPECT_EQ(KeyGetIdentificationCode(handle, code), LX730_E_SET_FEATURE);
}

// Bytes that are absent from the mapping all expect 86, and the table checks this with 0x00, 0x0B,
// 0x0C, 0x91 and 0xFF. Each row clears faults and log first, so an earlier row's fault or frames
// cannot leak into the next row.
TEST_F(ProtocolTest, EveryDeviceStatusMapsToItsCodeAfterOneAttempt) {
    const std::pair<uint8_t, int32_t> table[] = {
        {0x01, 75}, {0x02, 76}, {0x03, 77}, {0x04, 78}, {0x05, 79}, {0x06, 80}, {0x07, 81},
        {0x08, 82}, {0x09, 83}, {0x0A, 84}, {0x0D, 85}, {0x80, 70}, {0x81, 71}, {0x84, 72},
        {0x85, 73}, {0x90, 74}, {0x00, 86}, {0x0B, 86}, {0x0C, 86}, {0xFF, 86}, {0x91, 86},
    };
    for (const auto& [status, expected] : table) {
        key->clearFaults();
        key->clearLog();
        key->addFault({FaultKind::Status, command::kReadSerial, 0, 1, status});
        char serial[33];
        // int{status} prints the byte as a number rather than as a character in failure messages.
        EXPECT_EQ(KeyGetSerialNumber(handle, serial), expected) << int{status};
        EXPECT_EQ(framesOf(command::kReadSerial), 1u) << int{status};
    }
}

// Unlike a status error on the read itself, a status error on the channel-key frame is retried
// five times with five pauses. The read frame is never sent because the channel-key step fails
// first. 0x02 maps to 76, as in the table above.
TEST_F(ProtocolTest, StatusErrorOnTheFixedKeyFrameIsRetried) {
    key->addFault({FaultKind::Status, command::kChannelKey, 0, 5, 0x02});
    char code[32];
    EXPECT_EQ(KeyGetIdentificationCode(handle, code), 76);
    EXPECT_EQ(framesOf(command::kChannelKey), 5u);
    EXPECT_EQ(framesOf(command::kReadIdCode), 0u);
    EXPECT_EQ(platform.clock.sleeps, kFiveRetryPauses);
}

// Each of the five attempts tries the lock once. Since none obtains it, no frame reaches the key.
TEST_F(ProtocolTest, LockNotObtainedFailsWith27AndSendsNothing) {
    platform.exchangeLock.available = false;
    char code[32];
    EXPECT_EQ(KeyGetIdentificationCode(handle, code), LX730_E_MUTEX_TIMEOUT);
    EXPECT_EQ(key->frameCount(), 0u);
    EXPECT_EQ(platform.exchangeLock.lockCalls, 5);
}

// A successful identification read makes two exchanges, channel key and then read, and each takes
// the lock once. The lock ends released.
TEST_F(ProtocolTest, LockIsHeldOnlyAroundEachExchange) {
    char code[32];
    ASSERT_EQ(KeyGetIdentificationCode(handle, code), 0);
    EXPECT_EQ(platform.exchangeLock.lockCalls, 2);
    EXPECT_FALSE(platform.exchangeLock.held);
}

// No login happened in SetUp, so the host refuses every one of these calls. A frame count of zero
// shows the refusal comes before any exchange.
TEST_F(ProtocolTest, CommandsNeedingALoginAreRefusedOnTheHostWithoutSending) {
    uint8_t zone[40] = {};
    const char code[] = "CODE";
    char loginPassword[33];
    EXPECT_EQ(KeyWriteZone0(handle, 0, 40, zone), LX730_E_NOT_LOGGED_IN);
    EXPECT_EQ(KeyReadZone2(handle, 0, 40, zone), LX730_E_NOT_LOGGED_IN);
    EXPECT_EQ(KeySetIdentificationCode(handle, code), LX730_E_NOT_LOGGED_IN);
    EXPECT_EQ(KeySetManagementPassword(handle, "new"), LX730_E_NOT_LOGGED_IN);
    EXPECT_EQ(KeySetLoginPassword(handle, "kavol", "seed", loginPassword), LX730_E_NOT_LOGGED_IN);
    EXPECT_EQ(key->frameCount(), 0u);
}

// Handle 0 is never issued, and adding 0x100 gives a value the last search did not issue. Both
// must fail before anything is sent.
TEST_F(ProtocolTest, UnknownHandleIs21) {
    char code[32];
    EXPECT_EQ(KeyGetIdentificationCode(handle + 0x100, code), LX730_E_UNKNOWN_HANDLE);
    EXPECT_EQ(KeyVerifyManagementPassword(0, "kavol"), LX730_E_UNKNOWN_HANDLE);
    EXPECT_EQ(KeySetIdentificationCode(0, "x"), LX730_E_UNKNOWN_HANDLE);
    EXPECT_EQ(KeyLogout(0), LX730_E_UNKNOWN_HANDLE);
    EXPECT_EQ(key->frameCount(), 0u);
}

// Passes every report on to a key and keeps the frames sent to it.
class RecordingDevice : public keysim::EmulatedHidDevice {
  public:
    explicit RecordingDevice(std::shared_ptr<keysim::EmulatedKey> key) : key_(std::move(key)) {}
    HidInterfaceInfo attributes() const override { return key_->attributes(); }
    // The frame starts one byte into the report, so the copy skips report[0]. The frame is
    // recorded before forwarding, so it is kept even if the key rejects it.
    bool setFeature(const uint8_t* report, size_t length) override {
        Frame frame{};
        std::copy_n(report + 1, kFrameSize, frame.begin());
        sent.push_back(frame);
        return key_->setFeature(report, length);
    }
    bool getFeature(uint8_t* report, size_t length) override {
        return key_->getFeature(report, length);
    }

    // Frames in the order sent, still scrambled.
    std::vector<Frame> sent;

  private:
    std::shared_ptr<keysim::EmulatedKey> key_;
};

// The clock stands still, as it does for frames sent within one millisecond.
TEST(FrameFill, UnsetBytesAndNonceDifferBetweenFramesOfTheSameMillisecond) {
    testing::FakePlatform platform;
    auto device = std::make_shared<RecordingDevice>(std::make_shared<keysim::EmulatedKey>(
        keysim::factoryState(std::array<uint8_t, 16>{}, {12, 5, 3}), 1));
    platform.bus.attach(device);
    const KeyHandle handle = testing::findKeys().at(0);
    // Drops the frames sent by the search, so only the two identification reads are counted.
    device->sent.clear();

    char code[32];
    ASSERT_EQ(KeyGetIdentificationCode(handle, code), 0);
    ASSERT_EQ(KeyGetIdentificationCode(handle, code), 0);
    // Each call sends a channel-key request (fixed frame key) and the read.
    ASSERT_EQ(device->sent.size(), 4u);
    // Each call sends its channel-key request first, so indices 0 and 2 hold the two requests and
    // 1 and 3 hold the reads.
    Frame first = device->sent[0];
    Frame second = device->sent[2];
    // Both requests travel under the fixed frame key, so unscrambling with it exposes the plain
    // bytes. Byte 1 holds the command.
    unscrambleFrame(first, kFixedFrameKey);
    unscrambleFrame(second, kFixedFrameKey);
    ASSERT_EQ(first[1], command::kChannelKey);
    ASSERT_EQ(second[1], command::kChannelKey);
    // Bytes 5 and 6 must not both match, and bytes 3 to 46 as a whole must differ, so two requests
    // sent in the same millisecond are never identical.
    EXPECT_FALSE(first[5] == second[5] && first[6] == second[6]);
    EXPECT_FALSE(std::equal(first.begin() + 3, first.begin() + 47, second.begin() + 3));
}

} // namespace
} // namespace lx730
