#include "device/frame.h"
#include "frame_data.h"
#include "support/known_answer_frame.h"

#include <gtest/gtest.h>

#include <random>

namespace lx730 {
namespace {

TEST(FrameChecksum, IsNotOfXorOverBytesZeroTo46) {
    Frame zeros{};
    EXPECT_EQ(frameChecksum(zeros), 0xFF);

    Frame readIdCode{};
    readIdCode[0] = 0x81;
    readIdCode[1] = 0x76;
    EXPECT_EQ(frameChecksum(readIdCode), 0x08);

    // Byte 47 holds the checksum itself and does not take part.
    readIdCode[47] = 0x5A;
    EXPECT_EQ(frameChecksum(readIdCode), 0x08);
}

TEST(FrameScramble, ChainsEachByteOnThePreviousCipherByte) {
    Frame frame{};
    frame[1] = 0x12;
    scrambleFrame(frame, FrameKey{0x01, 0x02, 0x03, 0x04});
    // c1 = 0x5E ^ k0 ^ p1, c2 = c1 ^ k1 ^ p2, ...
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(frame[1], 0x5E ^ 0x01 ^ 0x12);
    EXPECT_EQ(frame[2], frame[1] ^ 0x02);
    EXPECT_EQ(frame[3], frame[2] ^ 0x03);
    EXPECT_EQ(frame[5], frame[4] ^ 0x01);
}

TEST(FrameScramble, UnscrambleRestoresBytes1To47AndByte0StaysPlain) {
    std::mt19937 random(7);
    for (int round = 0; round < 100; ++round) {
        Frame plain{};
        for (auto& byte : plain)
            byte = static_cast<uint8_t>(random());
        const FrameKey key{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                           static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
        Frame frame = plain;
        scrambleFrame(frame, key);
        EXPECT_EQ(frame[0], plain[0]);
        unscrambleFrame(frame, key);
        EXPECT_EQ(frame, plain);
    }
}

TEST(FrameScramble, WrongKeyDoesNotRestoreTheFrame) {
    Frame plain{};
    plain[1] = 0x84;
    Frame frame = plain;
    scrambleFrame(frame, kFixedFrameKey);
    unscrambleFrame(frame, FrameKey{0x5A, 0xC3, 0x1E, 0x97});
    EXPECT_NE(frame, plain);
}

struct KnownAnswer {
    const char* name;
    const char* text;
};

void PrintTo(const KnownAnswer& c, std::ostream* os) {
    *os << c.name;
}

class KnownAnswerFrameTest : public ::testing::TestWithParam<KnownAnswer> {};

// The files were computed from the layout without this code, so a mistake in
// placing fields, the checksum or the scrambling cannot agree with them.
TEST_P(KnownAnswerFrameTest, HostBuildsTheWholeFrame) {
    const testing::KnownAnswerFrame known = testing::parseKnownAnswerFrame(GetParam().text);
    ASSERT_EQ(known.key.size(), 4u);
    const FrameKey key{known.key[0], known.key[1], known.key[2], known.key[3]};
    RequestFields fields = known.fields;
    fields.data = known.data;

    const Frame request = requestFrame(known.fill, fields);
    EXPECT_TRUE(
        std::equal(request.begin(), request.begin() + kFrameChecksumIndex, known.request.begin()));
    EXPECT_EQ(wireFrame(request, key), known.wire);
    Frame unscrambled = known.wire;
    unscrambleFrame(unscrambled, key);
    EXPECT_EQ(unscrambled, known.request);
}

INSTANTIATE_TEST_SUITE_P(Frames, KnownAnswerFrameTest,
                         ::testing::Values(KnownAnswer{"FixedKey", testing::kFixedKeyFrameData},
                                           KnownAnswer{"Channel", testing::kChannelFrameData}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace lx730
