// Texts for the key: converted to GBK, trimmed where the console trims, and
// refused rather than cut or altered.
#include "cli/key_text.h"

#include <gtest/gtest.h>

namespace lx730::cli {
namespace {

// Checks keyText, which converts terminal text to GBK for the key and throws InputError rather
// than cutting or altering it. It also checks terminalText and utf8Text, which turn GBK from the
// key back into text for a terminal or for JSON. Required texts are trimmed at both ends of
// characters with codes up to 32 and must not end up empty; AsTyped texts are kept as given. kUtf8
// names the terminal encoding most cases use.
constexpr char kUtf8[] = "UTF-8";

TEST(KeyText, TrimsBlanksAndControlCharactersAtBothEndsWhenAsked) {
    struct Case {
        std::string text;
        std::string gbk;
    };
    const Case cases[] = {
        {"  seed  ", "seed"},
        {"\t\r\n seed\x01\x1F", "seed"},
        {"in side", "in side"},
        {" 加密 锁\x7F ", "\xBC\xD3\xC3\xDC \xCB\xF8\x7F"}, // DEL is above 32
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyText(c.text, kUtf8, "code", KeyTextUse::Required), c.gbk) << c.text;
    EXPECT_EQ(keyText(" pass\t", kUtf8, "password", KeyTextUse::AsTyped), " pass\t");
    EXPECT_EQ(keyText("", kUtf8, "password", KeyTextUse::AsTyped), "");
}

TEST(KeyText, TakesUpTo32GbkBytes) {
    const std::string sixteenChinese = "一二三四五六七八九十百千万亿兆京";
    // Sixteen Chinese characters at two GBK bytes each fill the 32-byte limit exactly. The next
    // case shows trimming happens before the length check, so 32 letters with two trailing blanks
    // still pass.
    EXPECT_EQ(keyText(sixteenChinese, kUtf8, "code", KeyTextUse::Required).size(), 32u);
    EXPECT_EQ(keyText(std::string(32, 'a') + "  ", kUtf8, "code", KeyTextUse::Required).size(), 32u)
        << "trimmed before it is measured";
}

TEST(KeyText, RefusesWhatTheKeyWouldNotGetWhole) {
    struct Case {
        std::string text;
        KeyTextUse use;
        std::string message;
    };
    const Case cases[] = {
        {std::string(33, 'a'), KeyTextUse::AsTyped,
         "password takes 33 bytes in GBK; the key holds at most 32"},
        {"一二三四五六七八九十百千万亿兆京a", KeyTextUse::Required, "password takes 33 bytes"},
        {"ok😀", KeyTextUse::AsTyped,
         "password holds a character GBK cannot hold (or is not valid UTF-8)"},
        {"한", KeyTextUse::AsTyped, "GBK cannot hold"},
        {"\xB9\xDC", KeyTextUse::AsTyped, "not valid UTF-8"},
        {std::string("a\0b", 3), KeyTextUse::AsTyped, "password holds a zero byte"},
        {" \t\r\n ", KeyTextUse::Required, "password is empty"},
    };
    for (const Case& c : cases) {
        // Every case must throw InputError whose text names the field and the reason. Returning
        // normally is recorded as a failure.
        try {
            keyText(c.text, kUtf8, "password", c.use);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(KeyText, ConvertsFromTheTerminalsEncoding) {
    // GB18030 input that is already GBK passes through unchanged and Latin-1 input is converted.
    // ASCII has no character for byte 0xE9, so that call throws.
    EXPECT_EQ(keyText("\xD6\xD0", "GB18030", "code", KeyTextUse::Required), "\xD6\xD0");
    EXPECT_EQ(keyText("caf\xE9", "ISO-8859-1", "code", KeyTextUse::Required), "caf\xA8\xA6");
    EXPECT_THROW(keyText("caf\xE9", "ANSI_X3.4-1968", "code", KeyTextUse::Required), InputError);
}

TEST(KeyTextShown, OnATerminalControlCharactersAndWhatItCannotShowAreEscaped) {
    EXPECT_EQ(terminalText("\xBC\xD3\xC3\xDC\xCB\xF8", kUtf8), "加密锁");
    // Escape, DEL and bytes that are not valid GBK are printed as \xNN, as is GBK text the
    // terminal's encoding cannot show.
    EXPECT_EQ(terminalText("a\x1B[2Jb\x7F", kUtf8), "a\\x1b[2Jb\\x7f");
    EXPECT_EQ(terminalText("\xBC\xD3 A", "ANSI_X3.4-1968"), "\\xbc\\xd3 A");
    EXPECT_EQ(terminalText("A\xFF\x01", kUtf8), "A\\xff\\x01") << "not GBK";
}

TEST(KeyTextShown, InJsonInvalidGbkBytesStandForLatin1Characters) {
    // Invalid GBK bytes become the Latin-1 character of the same value rather than an escape; for
    // example, 0xFF becomes C3 BF in UTF-8.
    EXPECT_EQ(utf8Text("\xBC\xD3\xC3\xDC\xCB\xF8"), "加密锁");
    EXPECT_EQ(utf8Text("A\xFF\x80\x01"), "A\xC3\xBF\xC2\x80\x01");
    EXPECT_EQ(utf8Text(""), "");
}

} // namespace
} // namespace lx730::cli
