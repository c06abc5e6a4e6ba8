// The public key operations against emulated keys, with digests and ciphers
// checked against OpenSSL rather than our own code.
#include "base/hex.h"
#include "support/fake_platform.h"
#include "support/test_bytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace lx730 {
namespace {

using keysim::Fault;
using keysim::FaultKind;
using Bytes = std::vector<uint8_t>;

// MD5 from OpenSSL's one-shot EVP_Digest, so expected values never come from the library under
// test.
Bytes opensslMd5(const Bytes& data) {
    Bytes digest(16);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

// Builds a 32-byte field with the text at its start, cut at 32 bytes and zero-filled after it.
// This is the layout the tests expect the library to hash for passwords and codes.
Bytes field32(const std::string& text) {
    Bytes block(32, 0);
    std::memcpy(block.data(), text.data(), std::min<size_t>(text.size(), 32));
    return block;
}

// 3DES-EDE in CBC mode in one Update call. The input must be whole 8-byte blocks, and the output
// is as long as the input.
Bytes tdesCbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& input) {
    Bytes output(input.size());
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_CipherInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    // Without this, encrypting would append a padding block and the output would outgrow the
    // buffer.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, output.data(), &written, input.data(), static_cast<int>(input.size()));
    EVP_CIPHER_CTX_free(ctx);
    return output;
}

using ::lx730::testing::bytesOf;

using ::lx730::testing::pattern;

class OperationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        key = platform.plugKey(3);
        handle = findOne();
    }

    // Uses EXPECT because a fatal ASSERT cannot appear in a function that returns a value. It
    // returns 0 when nothing is found, so the next call fails on an unknown handle.
    KeyHandle findOne() {
        const auto handles = testing::findKeys();
        EXPECT_EQ(handles.size(), 1u);
        return handles.empty() ? 0 : handles[0];
    }

    // A fatal failure here returns only from this helper, so a caller that must stop has to check
    // the result itself.
    void login(const char* password = "kavol") {
        ASSERT_EQ(KeyVerifyManagementPassword(handle, password), 0);
    }

    // Copies the logged frames of one command in log order, so tests can inspect each frame's
    // address, parameter and data.
    std::vector<keysim::FrameRecord> framesOf(uint8_t command) const {
        std::vector<keysim::FrameRecord> frames;
        std::copy_if(key->log().begin(), key->log().end(), std::back_inserter(frames),
                     [&](const auto& record) { return record.command == command; });
        return frames;
    }

    testing::FakePlatform platform;
    std::shared_ptr<keysim::EmulatedKey> key;
    KeyHandle handle = 0;
};

// Three keys are plugged but one reports type 0x54, so only two handles come back. The third key's
// serial at index 1 shows the skipped key leaves no gap, and every unused slot must be zero.
TEST_F(OperationsTest, FindListsOnlyKeysOfDeviceType53) {
    auto other = platform.plugKey(4);
    other->state().deviceType = 0x54;
    auto third = platform.plugKey(5);
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    ASSERT_EQ(KeyFind(handles, &count), 0);
    ASSERT_EQ(count, 2);
    char serial[33];
    ASSERT_EQ(KeyGetSerialNumber(handles[1], serial), 0);
    EXPECT_EQ(serial, toHex(bytesOf(third->state().serial)));
    for (int i = 2; i < LX730_MAX_KEYS; ++i)
        EXPECT_EQ(handles[i], 0) << i;
}

// Handles pre-filled with 9 and a count of -1 prove a failed search still overwrites both with
// zeros.
TEST_F(OperationsTest, FindWithNoKeyOfType53WritesZerosAndFails) {
    key->state().deviceType = 0x54;
    KeyHandle handles[LX730_MAX_KEYS] = {9, 9, 9, 9, 9, 9, 9, 9};
    int32_t count = -1;
    EXPECT_EQ(KeyFind(handles, &count), LX730_E_UNKNOWN);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::all_of(std::begin(handles), std::end(handles), [](auto h) { return !h; }));
}

TEST_F(OperationsTest, InfoSerialAndIdentificationCode) {
    // Byte 0 becomes `first` and byte 1 becomes `second`. Bytes 5 and 6 form the word high byte
    // first, so 0x12 and 0x34 give 0x1234, and byte 7 becomes `byte7`.
    key->state().infoBlock = {1, 2, 3, 4, 5, 0x12, 0x34, 0x77, 9, 9, 9, 9, 9, 9, 9, 9};
    uint32_t first = 0, second = 0, word = 0, byte7 = 0;
    uint8_t production[8] = {};
    ASSERT_EQ(KeyGetInfo(handle, &first, &second, &word, &byte7, production), 0);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(word, 0x1234u);
    EXPECT_EQ(byte7, 0x77u);
    EXPECT_EQ(Bytes(production, production + 3), (Bytes{12, 5, 3}));

    char serial[33];
    // Filling with 'x' makes the string comparison pass only if the call wrote the terminator
    // after the 32 hex digits.
    std::memset(serial, 'x', sizeof serial);
    ASSERT_EQ(KeyGetSerialNumber(handle, serial), 0);
    EXPECT_EQ(std::string(serial), toHex(bytesOf(key->state().serial)));

    char code[32];
    ASSERT_EQ(KeyGetIdentificationCode(handle, code), 0);
    // The identification code is 32 unterminated bytes, so exactly 32 are compared.
    EXPECT_EQ(std::string(code, 32), std::string(32, 'F'));
}

// The login frame must carry the 16-byte MD5 of the zero-padded 32-byte password field, followed
// by 16 zero bytes.
TEST_F(OperationsTest, LoginSendsTheDigestOfThePasswordField) {
    login();
    EXPECT_TRUE(key->loggedIn());
    const auto logins = framesOf(command::kLogin);
    ASSERT_EQ(logins.size(), 1u);
    Bytes expected = opensslMd5(field32("kavol"));
    expected.resize(32, 0);
    EXPECT_EQ(logins[0].data, expected);
}

TEST_F(OperationsTest, WrongPasswordIsTheKeysRefusalAndDropsTheHostLogin) {
    login();
    // A wrong password gives the key's own refusal code, 79, and the host forgets its earlier
    // login as well. The write after it is refused without sending a single frame.
    EXPECT_EQ(KeyVerifyManagementPassword(handle, "wrong"), 79);
    uint8_t zone[8] = {};
    key->clearLog();
    EXPECT_EQ(KeyWriteZone1(handle, 0, 8, zone), LX730_E_NOT_LOGGED_IN);
    EXPECT_EQ(key->frameCount(), 0u);
}

// The key stores the MD5 of the new password's field and the MD5 of that 16-byte digest. The
// current login stays valid for writes, and afterwards only the new password is accepted.
TEST_F(OperationsTest, NewManagementPasswordStoresBothDigestsAndKeepsTheLogin) {
    login();
    ASSERT_EQ(KeySetManagementPassword(handle, "n3w-password"), 0);
    const Bytes first = opensslMd5(field32("n3w-password"));
    EXPECT_EQ(bytesOf(key->state().managementDigest), first);
    EXPECT_EQ(bytesOf(key->state().managementDigest2), opensslMd5(first));
    uint8_t zone[4] = {};
    EXPECT_EQ(KeyWriteZone2(handle, 0, 4, zone), 0);

    EXPECT_EQ(KeyVerifyManagementPassword(handle, "kavol"), 79);
    EXPECT_EQ(KeyVerifyManagementPassword(handle, "n3w-password"), 0);
}

// Expected text: the MD5, as 32 hex characters, of a 64-byte block made of the password field and
// then the seed field. The key must store the MD5 of a 256-byte block that starts with those 32
// characters and is zero after them.
TEST_F(OperationsTest, LoginPasswordDerivation) {
    const std::string password = "kavol";
    const std::string seed = "5F3C9A0E7B21D846";
    Bytes blockA = field32(password);
    const Bytes seedField = field32(seed);
    blockA.insert(blockA.end(), seedField.begin(), seedField.end());
    const std::string expectedText = toHex(opensslMd5(blockA));
    Bytes blockB(256, 0);
    std::memcpy(blockB.data(), expectedText.data(), 32);

    login();
    char text[33];
    // A sentinel in byte 32 shows the function writes exactly 32 characters and no terminator.
    text[32] = '#';
    ASSERT_EQ(KeySetLoginPassword(handle, password.c_str(), seed.c_str(), text), 0);
    EXPECT_EQ(std::string(text, 32), expectedText);
    EXPECT_EQ(text[32], '#') << "only 32 bytes are the function's";
    EXPECT_EQ(bytesOf(key->state().loginDigest), opensslMd5(blockB));
}

// Each text is cut at 32 bytes before hashing, so a 40-byte seed and a password with a tail give
// the same text as their 32-byte prefixes.
TEST_F(OperationsTest, LoginPasswordUsesOnlyTheFirst32BytesOfEachText) {
    login();
    const std::string longSeed(40, 's');
    const std::string longPassword = std::string(32, 'p') + "tail";
    // Zero-initialised so the 32 written characters end in a terminator for STREQ.
    char a[33] = {}, b[33] = {};
    ASSERT_EQ(KeySetLoginPassword(handle, longPassword.c_str(), longSeed.c_str(), a), 0);
    ASSERT_EQ(
        KeySetLoginPassword(handle, std::string(32, 'p').c_str(), std::string(32, 's').c_str(), b),
        0);
    EXPECT_STREQ(a, b);
}

// The text is computed and written even though programming the key is refused for lack of a login.
TEST_F(OperationsTest, LoginPasswordTextIsWrittenEvenWhenProgrammingIsRefused) {
    char text[33] = {};
    EXPECT_EQ(KeySetLoginPassword(handle, "kavol", "seed", text), LX730_E_NOT_LOGGED_IN);
    EXPECT_EQ(std::strlen(text), 32u);
}

// A 40-byte code is stored as its first 32 bytes; a short one is zero-padded to 32.
TEST_F(OperationsTest, IdentificationCodeIsPaddedWithZerosAndCutAt32) {
    login();
    ASSERT_EQ(KeySetIdentificationCode(handle, "APP-1"), 0);
    EXPECT_EQ(bytesOf(key->state().identificationCode), field32("APP-1"));
    const std::string longCode(40, 'Z');
    ASSERT_EQ(KeySetIdentificationCode(handle, longCode.c_str()), 0);
    EXPECT_EQ(bytesOf(key->state().identificationCode), field32(longCode));
}

TEST_F(OperationsTest, LoginSurvivesANewChannelOnTheKey) {
    login();
    char serial[33];
    ASSERT_EQ(KeyGetSerialNumber(handle, serial), 0); // fetches a new channel key
    const Bytes data = pattern(16, 1);
    // The write succeeding shows the login is not lost when the channel key changes.
    EXPECT_EQ(KeyWriteZone0(handle, 0, 16, data.data()), 0);
}

// Each whole zone is written in 40-byte frames. Zone 0's 1024 bytes take 26 frames: 25 full ones
// and a last one of 24 bytes at address 1000. Each 512-byte zone takes 13 frames, ending with 32
// bytes at address 480.
TEST_F(OperationsTest, WholeZonesRoundTripInFortyByteChunks) {
    struct Zone {
        int32_t (*write)(KeyHandle, int32_t, int32_t, const uint8_t*);
        int32_t (*read)(KeyHandle, int32_t, int32_t, uint8_t*);
        int32_t size;
        uint8_t writeCommand;
        size_t frames;
    };
    const Zone zones[] = {
        {KeyWriteZone0, KeyReadZone0, 1024, 0x67, 26},
        {KeyWriteZone1, KeyReadZone1, 512, 0x6D, 13},
        {KeyWriteZone2, KeyReadZone2, 512, 0x6E, 13},
    };
    login();
    // Each zone gets a different pattern start, 7, 8 and 9, so a write landing in the wrong zone
    // shows in the final checks.
    uint8_t start = 7;
    for (const Zone& zone : zones) {
        key->clearLog();
        const Bytes written = pattern(static_cast<size_t>(zone.size), start++);
        ASSERT_EQ(zone.write(handle, 0, zone.size, written.data()), 0);
        const auto frames = framesOf(zone.writeCommand);
        ASSERT_EQ(frames.size(), zone.frames);
        // The parameter is the frame's byte count. Neither zone size is a multiple of 40, so the
        // last frame carries the remainder.
        EXPECT_EQ(frames.back().parameter, zone.size % 40);
        EXPECT_EQ(frames.back().address, (zone.frames - 1) * 40);
        Bytes read(written.size(), 0);
        ASSERT_EQ(zone.read(handle, 0, zone.size, read.data()), 0);
        EXPECT_EQ(read, written);
    }
    EXPECT_EQ(bytesOf(key->state().zone0), pattern(1024, 7));
    EXPECT_EQ(bytesOf(key->state().zone1), pattern(512, 8));
    EXPECT_EQ(bytesOf(key->state().zone2), pattern(512, 9));
}

// Chunks are counted from the given offset, not from 40-byte boundaries in the zone. 40 bytes at
// offset 100 fit one frame, while 41 bytes send a second frame of one byte at 140. That byte is
// 90, the pattern's 41st value starting from 50.
TEST_F(OperationsTest, PartialWriteSplitsAtFortyBytesFromTheOffset) {
    login();
    const Bytes one = pattern(40, 1);
    key->clearLog();
    ASSERT_EQ(KeyWriteZone0(handle, 100, 40, one.data()), 0);
    EXPECT_EQ(framesOf(0x67).size(), 1u);

    const Bytes two = pattern(41, 50);
    key->clearLog();
    ASSERT_EQ(KeyWriteZone0(handle, 100, 41, two.data()), 0);
    const auto frames = framesOf(0x67);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].parameter, 1);
    EXPECT_EQ(frames[1].address, 140);
    EXPECT_EQ(frames[1].data, Bytes{90});
    EXPECT_EQ(key->state().zone0[140], 90);
}

// Out-of-range rows cover a length past the zone, an offset that leaves too little room, negative
// values and sums that overflow int32_t. A zero length exactly at the end of the zone is accepted.
TEST_F(OperationsTest, ZoneRangeIsCheckedBeforeAnythingIsSent) {
    login();
    Bytes buffer(1024);
    struct Case {
        int32_t (*read)(KeyHandle, int32_t, int32_t, uint8_t*);
        int32_t offset;
        int32_t length;
        int32_t expected;
    };
    const Case cases[] = {
        {KeyReadZone1, 0, 512, 0},
        {KeyReadZone1, 1, 512, LX730_E_ARGUMENT},
        {KeyReadZone0, 0, 1025, 2},
        {KeyReadZone2, 512, 0, 0},
        {KeyReadZone0, -40, 40, 2},
        {KeyReadZone0, 0, -1, 2},
        // offset + length would overflow int32_t and wrap below the zone size
        {KeyReadZone0, INT32_MAX - 8, 16, 2},
        {KeyReadZone1, 16, INT32_MAX - 8, 2},
    };
    for (const Case& c : cases) {
        key->clearLog();
        EXPECT_EQ(c.read(handle, c.offset, c.length, buffer.data()), c.expected)
            << c.offset << "+" << c.length;
        // Only rejected rows must send nothing; accepted reads do send frames.
        if (c.expected != 0) {
            EXPECT_EQ(key->frameCount(), 0u);
        }
    }
    EXPECT_EQ(KeyReadZone0(handle, 0, 8, nullptr), LX730_E_ARGUMENT);
    EXPECT_EQ(KeyWriteZone0(handle, 0, 8, nullptr), LX730_E_ARGUMENT);
    key->clearLog();
    // For all three zone writes, an offset-plus-length that would wrap past INT32_MAX is rejected
    // without sending a frame.
    for (const auto write : {KeyWriteZone0, KeyWriteZone1, KeyWriteZone2})
        EXPECT_EQ(write(handle, INT32_MAX - 8, 16, buffer.data()), LX730_E_ARGUMENT);
    EXPECT_EQ(key->frameCount(), 0u);
}

// The key is pulled during the zone-0 write. The first two chunks, 80 bytes, stay written and the
// rest of the zone stays zero, so nothing is rolled back and the result is the send failure.
TEST_F(OperationsTest, KeyPulledOutMidWriteKeepsTheChunksAlreadyWritten) {
    login();
    key->addFault({FaultKind::Unplug, 0x67, 2});
    const Bytes data = pattern(1024, 1);
    EXPECT_EQ(KeyWriteZone0(handle, 0, 1024, data.data()), LX730_E_SET_FEATURE);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 80, key->state().zone0.begin()));
    EXPECT_TRUE(std::all_of(key->state().zone0.begin() + 80, key->state().zone0.end(),
                            [](uint8_t byte) { return byte == 0; }));
}

// A status fault on the zone-2 read gives result 77. The first 40-byte chunk is already copied
// into the caller's buffer, and the bytes after it are left as they were.
TEST_F(OperationsTest, ZoneReadFailureKeepsTheChunksAlreadyRead) {
    login();
    key->state().zone2.fill(0xAB);
    key->addFault({FaultKind::Status, 0x7E, 1, 1, 0x03});
    Bytes buffer(512, 0);
    EXPECT_EQ(KeyReadZone2(handle, 0, 512, buffer.data()), 77);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 40, [](auto b) { return b == 0xAB; }));
    EXPECT_EQ(buffer[40], 0);
}

TEST_F(OperationsTest, TripleDesRunsOnTheChannelOfAnEarlierOperation) {
    // A search closes the key; only a channel-opening operation opens it again.
    const Bytes tdesKey(24, 1);
    // Straight after the search in SetUp, the key has no open channel, so the call fails before
    // the login opens one.
    EXPECT_EQ(KeySet3DesKey(handle, tdesKey.data()), LX730_E_SEND_NOT_OPEN);
    login();
    EXPECT_EQ(KeySet3DesKey(handle, tdesKey.data()), 0);
}

// Encryption must match OpenSSL's 3DES-CBC using the key now stored on the device. The caller's IV
// is not advanced to the last ciphertext block, so decrypting with the same IV restores the plain
// text.
TEST_F(OperationsTest, TripleDesUsesTheKeysStoredKeyAndLeavesTheIvAlone) {
    login();
    const Bytes tdesKey = pattern(24, 0x31);
    ASSERT_EQ(KeySet3DesKey(handle, tdesKey.data()), 0);
    EXPECT_EQ(bytesOf(key->state().tdesKey), tdesKey);

    const Bytes iv{'q', 'u', 'i', 'e', 't', ' ', 'Z', 'R'};
    const Bytes plain = pattern(64, 0);
    Bytes data = plain;
    Bytes ivCopy = iv;
    ASSERT_EQ(Key3DesEncrypt(handle, ivCopy.data(), data.data(), 64), 0);
    EXPECT_EQ(data, tdesCbc(true, tdesKey, iv, plain));
    EXPECT_EQ(ivCopy, iv);
    ASSERT_EQ(Key3DesDecrypt(handle, ivCopy.data(), data.data(), 64), 0);
    EXPECT_EQ(data, plain);
}

// A length of 12 is not a whole number of 8-byte blocks and is rejected. A length of zero still
// reads the stored key once and leaves the data untouched.
TEST_F(OperationsTest, TripleDesLengthMustBeWholeBlocks) {
    login();
    Bytes data(16, 0x55);
    const Bytes iv(8, 0);
    EXPECT_EQ(Key3DesEncrypt(handle, iv.data(), data.data(), 12), LX730_E_ARGUMENT);
    key->clearLog();
    EXPECT_EQ(Key3DesEncrypt(handle, iv.data(), data.data(), 0), 0);
    EXPECT_EQ(framesOf(command::kReadTdesKey).size(), 1u);
    EXPECT_EQ(data, Bytes(16, 0x55));
}

TEST_F(OperationsTest, LogoutEndsTheLoginOnBothSides) {
    login();
    // Logout must end the emulated key's login and the host's, so the next write is refused
    // locally.
    ASSERT_EQ(KeyLogout(handle), 0);
    EXPECT_FALSE(key->loggedIn());
    uint8_t zone[1] = {};
    EXPECT_EQ(KeyWriteZone0(handle, 0, 1, zone), LX730_E_NOT_LOGGED_IN);
}

// The digest is plain MD5 of the data, but the call also needs the key to answer an id-code read.
// Dropping those answers makes it fail with GET_FEATURE.
TEST_F(OperationsTest, ComputeDigestIsMd5OfTheDataOnceTheKeyAnswers) {
    const Bytes data = pattern(100, 9);
    uint8_t digest[16];
    ASSERT_EQ(KeyComputeDigest(handle, data.data(), 100, digest), 0);
    EXPECT_EQ(Bytes(digest, digest + 16), opensslMd5(data));
    key->addFault({FaultKind::DropAnswer, command::kReadIdCode, 0, 5});
    EXPECT_EQ(KeyComputeDigest(handle, data.data(), 100, digest), LX730_E_GET_FEATURE);
}

// Each operation's result names its own cause, never one left by the call before.
TEST_F(OperationsTest, ResultCodeIsNeverLeftOverFromThePreviousOperation) {
    // In each case, `failFirst` leaves a failure behind, and `next` must return its own result
    // rather than the earlier one.
    struct Case {
        const char* what;
        std::function<void()> failFirst;
        std::function<int32_t()> next;
        int32_t expected;
    };
    uint8_t zone[40] = {};
    char text[33];
    // The lambdas capture by reference, so they see the handle reassigned at the start of each
    // round.
    const Case cases[] = {
        {"wrong password, then a zone write",
         [&] { EXPECT_EQ(KeyVerifyManagementPassword(handle, "bad"), 79); },
         [&] { return KeyWriteZone0(handle, 0, 40, zone); }, LX730_E_NOT_LOGGED_IN},
        {"failed zone read, then a zone write after a new search",
         [&] {
             login();
             // The checksum fault fails the read. The search that follows drops the login, so the
             // write must report the missing login, not the checksum.
             key->addFault({FaultKind::CorruptChecksum, 0x77, 0, 5});
             EXPECT_EQ(KeyReadZone0(handle, 0, 40, zone), LX730_E_CHECKSUM);
             key->clearFaults();
             handle = findOne();
         },
         [&] { return KeyWriteZone0(handle, 0, 40, zone); }, LX730_E_NOT_LOGGED_IN},
        {"unanswered serial read, then the identification code",
         [&] {
             // A failed serial read must not spoil the id-code read that follows, which succeeds.
             key->addFault({FaultKind::DropAnswer, command::kReadSerial, 0, 5});
             EXPECT_EQ(KeyGetSerialNumber(handle, text), LX730_E_GET_FEATURE);
         },
         [&] { return KeyGetIdentificationCode(handle, text); }, 0},
        {"failed search, then a login with the old handle",
         [&] {
             // With the key unplugged, the search fails, and the handle from before it becomes
             // unknown.
             platform.unplug(key);
             int32_t count = 0;
             KeyHandle handles[8];
             EXPECT_EQ(KeyFind(handles, &count), LX730_E_NO_DEVICE);
         },
         [&] { return KeyVerifyManagementPassword(handle, "kavol"); }, LX730_E_UNKNOWN_HANDLE},
    };
    // Each round clears faults and searches again. Afterwards it unplugs and reattaches the key,
    // so the next case starts with no login and no open channel.
    for (const Case& c : cases) {
        key->clearFaults();
        handle = findOne();
        c.failFirst();
        EXPECT_EQ(c.next(), c.expected) << c.what;
        platform.unplug(key);
        platform.bus.attach(key);
    }
}

} // namespace
} // namespace lx730
