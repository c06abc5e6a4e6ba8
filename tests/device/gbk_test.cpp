// GBK conversions: the bytes the key gets for Chinese texts (checked against
// `iconv -t GBK`), and refusal of everything GBK cannot hold.
#include "device/gbk.h"

#include <gtest/gtest.h>

namespace lx730 {
namespace {

struct GbkCase {
    const char* utf8;
    const char* gbk;
};

class GbkTable : public ::testing::TestWithParam<GbkCase> {};

TEST_P(GbkTable, ConvertsBothWays) {
    const GbkCase& c = GetParam();
    EXPECT_EQ(utf8ToGbk(c.utf8), std::optional<std::string>(c.gbk));
    EXPECT_EQ(gbkToUtf8(c.gbk), std::optional<std::string>(c.utf8));
}

INSTANTIATE_TEST_SUITE_P(
    ChineseAndAscii, GbkTable,
    ::testing::Values(GbkCase{"管理密码", "\xB9\xDC\xC0\xED\xC3\xDC\xC2\xEB"},
                      GbkCase{"加密锁", "\xBC\xD3\xC3\xDC\xCB\xF8"},
                      GbkCase{"中文", "\xD6\xD0\xCE\xC4"}, GbkCase{"乾隆", "\xC7\xAC\xC2\xA1"},
                      GbkCase{"密码：abc", "\xC3\xDC\xC2\xEB\xA3\xBA"
                                           "abc"},
                      GbkCase{"·", "\xA1\xA4"}, GbkCase{"€", "\x80"},
                      GbkCase{"APP-1 kavol ~!@#$%^&*()", "APP-1 kavol ~!@#$%^&*()"},
                      GbkCase{"", ""}));

TEST(Gbk, KeepsControlCharactersAndZeroBytes) {
    const std::string text("a\0b\t\r\n\x1B", 7);
    EXPECT_EQ(utf8ToGbk(text), text);
    EXPECT_EQ(gbkToUtf8(text), text);
}

TEST(Gbk, RefusesWhatGbkCannotHoldOrIsNotUtf8) {
    const char* const refused[] = {
        "😀",                // emoji
        "𠀀",               // U+20000, beyond GBK
        "한",               // Hangul syllable
        "¥",                // U+00A5, not in GBK
        "ok 한 ok",         // one bad character spoils the text
        "\xC3",             // truncated sequence
        "\xC0\x80",         // overlong zero
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xFF",
    };
    for (const char* text : refused)
        EXPECT_EQ(utf8ToGbk(text), std::nullopt) << text;
}

TEST(Gbk, RefusesInvalidGbk) {
    const char* const refused[] = {"\x81", "\xFF", "\xB9\xDC\xC0", "\x81\x30", "\xA1\x7F"};
    for (const char* bytes : refused)
        EXPECT_EQ(gbkToUtf8(bytes), std::nullopt) << ::testing::PrintToString(bytes);
}

TEST(Gbk, RoundTripsEveryCharacterOfAGb2312RowAndAnExtensionRow) {
    for (const int lead : {0xB0, 0x81}) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            const auto utf8 = gbkToUtf8(gbk);
            ASSERT_TRUE(utf8) << lead << " " << trail;
            EXPECT_EQ(utf8ToGbk(*utf8), gbk) << lead << " " << trail;
        }
    }
}

TEST(Gbk, ConvertsFromAndToANamedEncoding) {
    EXPECT_EQ(toGbk("\xE9", "ISO-8859-1"), std::optional<std::string>("\xA8\xA6"));
    EXPECT_EQ(toGbk("\xD6\xD0", "GB18030"), std::optional<std::string>("\xD6\xD0"));
    EXPECT_EQ(toGbk("管理", "UTF-8"), std::optional<std::string>("\xB9\xDC\xC0\xED"));
    EXPECT_EQ(fromGbk("\xB9\xDC\xC0\xED", "UTF-8"), std::optional<std::string>("管理"));

    EXPECT_EQ(toGbk("\xE9", "ANSI_X3.4-1968"), std::nullopt) << "not ASCII";
    EXPECT_EQ(fromGbk("\xB9\xDC", "ISO-8859-1"), std::nullopt) << "Latin-1 has no 管";
    EXPECT_EQ(toGbk("abc", "NO-SUCH-ENCODING"), std::nullopt);
}

TEST(Gbk, ConvertsTextsLongerThanOneBufferChunk) {
    std::string utf8, gbk;
    for (int i = 0; i < 500; ++i) {
        utf8 += "加密锁";
        gbk += "\xBC\xD3\xC3\xDC\xCB\xF8";
    }
    EXPECT_EQ(utf8ToGbk(utf8), gbk);
    EXPECT_EQ(gbkToUtf8(gbk), utf8);
}

} // namespace
} // namespace lx730
