// The summary of a key that the main window shows and `lx730 info` prints.
#include "base/hex.h"
#include "device/frame.h"
#include "device/key_summary.h"
#include "support/fake_platform.h"
#include "support/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace lx730 {
namespace {

using keysim::Fault;
using keysim::FaultKind;

// Fixture that plugs in one emulated key and keeps the only handle the library's search returns.
// The `key` pointer lets a test change the key's state, add faults and read its frame log.
class KeySummaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        key = platform.plugKey(3);
        const auto handles = testing::findKeys();
        // A fatal assertion in SetUp stops the test before its body runs. So each test can rely on
        // `handle` naming the one plugged key.
        ASSERT_EQ(handles.size(), 1u);
        handle = handles[0];
    }

    // Counts the logged frames with this command byte. The log is never cleared here, so a test
    // takes the count before a call and compares it after to learn whether that call sent the
    // command.
    std::ptrdiff_t framesOf(uint8_t command) const {
        return std::count_if(key->log().begin(), key->log().end(),
                             [&](const auto& record) { return record.command == command; });
    }

    testing::FakePlatform platform;
    std::shared_ptr<keysim::EmulatedKey> key;
    KeyHandle handle = 0;
};

TEST_F(KeySummaryTest, ShowsEveryFieldOfTheKey) {
    const std::string code = "\xBC\xD3\xC3\xDC\xCB\xF8"; // GBK, shorter than 32 bytes
    // Zeroes the whole field before copying the shorter code in. The summary is expected to return
    // only the bytes before the first zero, so nothing stale may follow the code.
    std::fill(key->state().identificationCode.begin(), key->state().identificationCode.end(), 0);
    std::copy(code.begin(), code.end(), key->state().identificationCode.begin());

    const KeySummary summary = readKeySummary(handle, OnReadFailure::Stop);
    EXPECT_EQ(summary.result, 0);
    EXPECT_EQ(summary.model, "LX730");
    EXPECT_EQ(summary.storageSize, "2048 Bytes");
    // The year is "20" followed by the year number without padding: a year byte of 12 gives
    // "2012", and the zero year of a failed read gives "200".
    EXPECT_EQ(summary.productionDate, "2012-5-3");
    EXPECT_EQ(summary.serial, toHex(testing::bytesOf(key->state().serial)));
    EXPECT_EQ(summary.idCode, code);
}

TEST_F(KeySummaryTest, KeepsTheFirstFailureAndGoesOnOnlyWhenAsked) {
    // The same dropped-answer fault on the info read runs under both modes. `failedRead` must name
    // the info read each time, and later reads happen only under GoOn.
    for (const OnReadFailure onFailure : {OnReadFailure::Stop, OnReadFailure::GoOn}) {
        // Clears the previous round's fault so each round starts with only its own.
        key->clearFaults();
        key->addFault({FaultKind::DropAnswer, command::kReadInfo, 0, 5});
        const std::ptrdiff_t idCodeReads = framesOf(command::kReadIdCode);

        const KeySummary summary = readKeySummary(handle, onFailure);
        EXPECT_NE(summary.result, 0);
        EXPECT_EQ(summary.failedRead, SummaryRead::Info);
        EXPECT_EQ(summary.productionDate, "200-0-0") << "the zero bytes of a failed read";
        const bool wentOn = onFailure == OnReadFailure::GoOn;
        // Under Stop, no id-code frame may follow the failure; under GoOn, at least one must.
        EXPECT_EQ(framesOf(command::kReadIdCode) > idCodeReads, wentOn);
        EXPECT_EQ(summary.serial, wentOn ? toHex(testing::bytesOf(key->state().serial)) : "");
        // An emulated key whose code was never set reads back as 32 'F' bytes.
        EXPECT_EQ(summary.idCode, wentOn ? std::string(32, 'F') : "");
    }
}

} // namespace
} // namespace lx730
