// What the library says about itself: the message of every result code, in
// both languages, and its version.
#include "lx730/lx730.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Every code of lx730.h.
constexpr int32_t kCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17,
                              18, 19, 20, 21, 23, 25, 27, 28, 31, 32, 33, 34, 35, 36, 37, 38, 42,
                              44, 46, 48, 52, 53, 57, 58, 60, 63, 64, 70, 71, 72, 73, 74, 75, 76,
                              77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 97};

// Returns true only if no byte has its high bit set. This separates the English messages, which
// must be pure ASCII, from the Chinese ones, which must contain non-ASCII bytes.
bool isAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    return true;
}

// Code 10 is absent from kCodes, so its messages serve as the fallback text that no listed code
// may return.
TEST(ResultMessage, EveryCodeHasItsOwnEnglishAndChineseMessage) {
    const std::string unknownEnglish = KeyResultMessage(10, LX730_LANGUAGE_ENGLISH);
    const std::string unknownChinese = KeyResultMessage(10, LX730_LANGUAGE_CHINESE);
    std::set<std::string> seen;
    for (const int32_t code : kCodes) {
        const std::string english = KeyResultMessage(code, LX730_LANGUAGE_ENGLISH);
        const std::string chinese = KeyResultMessage(code, LX730_LANGUAGE_CHINESE);
        EXPECT_NE(english, unknownEnglish) << code;
        EXPECT_NE(chinese, unknownChinese) << code;
        EXPECT_TRUE(isAscii(english)) << code << ": " << english;
        EXPECT_FALSE(isAscii(chinese)) << code << ": " << chinese;
        EXPECT_FALSE(english.ends_with(".")) << code;
        // `insert` reports false for a message already seen, so no two codes may share an English
        // message. The Chinese messages are not checked for repeats.
        EXPECT_TRUE(seen.insert(english).second) << code << " repeats " << english;
    }
}

TEST(ResultMessage, CodesTheLibraryNeverReturnsAreUnknown) {
    // Covers a negative value, gaps inside the listed range, values past the highest code and
    // INT32_MAX.
    for (const int32_t code : {-1, 10, 22, 69, 89, 98, INT32_MAX}) {
        EXPECT_STREQ(KeyResultMessage(code, LX730_LANGUAGE_ENGLISH), "unknown result code") << code;
        EXPECT_STREQ(KeyResultMessage(code, LX730_LANGUAGE_CHINESE), "未知的结果码") << code;
    }
}

// For these refusal codes, both languages must quote the key's status byte in hex.
TEST(ResultMessage, KeyRefusalsNameTheirStatusByte) {
    struct Case {
        int32_t code;
        const char* status;
    };
    for (const Case& row : {Case{70, "0x80"}, Case{74, "0x90"}, Case{75, "0x01"},
                            Case{79, "0x05"}, Case{85, "0x0D"}}) {
        EXPECT_THAT(KeyResultMessage(row.code, LX730_LANGUAGE_ENGLISH), HasSubstr(row.status));
        EXPECT_THAT(KeyResultMessage(row.code, LX730_LANGUAGE_CHINESE), HasSubstr(row.status));
    }
    // Code 86's message must carry no "0x" status byte.
    EXPECT_THAT(KeyResultMessage(86, LX730_LANGUAGE_ENGLISH), Not(HasSubstr("0x")));
}

TEST(ResultMessage, AnyOtherLanguageIsEnglish) {
    // Any language value other than the two constants, such as 7 or -1, gets the English text.
    EXPECT_STREQ(KeyResultMessage(LX730_E_NO_DEVICE, 7),
                 KeyResultMessage(LX730_E_NO_DEVICE, LX730_LANGUAGE_ENGLISH));
    EXPECT_STREQ(KeyResultMessage(LX730_E_NO_DEVICE, -1), "no key is attached");
}

TEST(LibraryVersion, IsTheHeadersAndThePackagesVersion) {
    EXPECT_STREQ(KeyGetLibraryVersion(), LX730_VERSION_STRING);
    EXPECT_STREQ(KeyGetLibraryVersion(), LX730_VERSION);
    // Packs the version as major*10000 + minor*100 + patch: for example 1, 2 and 3 give 10203.
    // Minor and patch must stay below 100 for the number to be unambiguous.
    EXPECT_EQ(LX730_VERSION_NUMBER,
              LX730_VERSION_MAJOR * 10000 + LX730_VERSION_MINOR * 100 + LX730_VERSION_PATCH);
    EXPECT_EQ(std::to_string(LX730_VERSION_MAJOR) + "." + std::to_string(LX730_VERSION_MINOR) +
                  "." + std::to_string(LX730_VERSION_PATCH),
              LX730_VERSION_STRING);
}

} // namespace
