// The one rule for texts on their way to the key, for each use.
#include "device/key_text_rule.h"

#include <gtest/gtest.h>

namespace lx730 {
namespace {

// Table of inputs with their use, the expected fault and the expected GBK bytes. Every faulting
// row expects empty GBK bytes, so no partial text is returned on failure.
TEST(KeyTextRule, EachUseTrimsAndRequiresAsItSays) {
    struct Case {
        std::string utf8;
        KeyTextUse use;
        KeyTextFault fault;
        std::string gbk;
    };
    // Exactly 32 bytes is the longest accepted text.
    const std::string thirtyTwo(32, 'a');
    // AsTyped keeps surrounding blanks, Trimmed strips them (and the control byte here), and
    // Required also faults on what is left empty. Raw 0xCB 0xF8 is not valid UTF-8, so it fails as
    // NotGbk. The length is judged after trimming: a space on each side of 32 letters is 34 bytes
    // as typed but 32 once trimmed.
    const Case cases[] = {
        {" a\t", KeyTextUse::AsTyped, KeyTextFault::None, " a\t"},
        {" a\t", KeyTextUse::Trimmed, KeyTextFault::None, "a"},
        {" a\t", KeyTextUse::Required, KeyTextFault::None, "a"},
        {" \x01 ", KeyTextUse::Trimmed, KeyTextFault::None, ""},
        {" \x01 ", KeyTextUse::Required, KeyTextFault::Empty, ""},
        {"", KeyTextUse::AsTyped, KeyTextFault::None, ""},
        {"锁", KeyTextUse::Required, KeyTextFault::None, "\xCB\xF8"},
        {"한", KeyTextUse::Trimmed, KeyTextFault::NotGbk, ""},
        {"\xCB\xF8", KeyTextUse::Trimmed, KeyTextFault::NotGbk, ""},
        {std::string("a\0b", 3), KeyTextUse::Required, KeyTextFault::ZeroByte, ""},
        {thirtyTwo, KeyTextUse::AsTyped, KeyTextFault::None, thirtyTwo},
        {thirtyTwo + "a", KeyTextUse::Trimmed, KeyTextFault::TooLong, ""},
        {" " + thirtyTwo + " ", KeyTextUse::AsTyped, KeyTextFault::TooLong, ""},
        {" " + thirtyTwo + " ", KeyTextUse::Required, KeyTextFault::None, thirtyTwo},
    };
    for (const Case& c : cases) {
        const KeyText text = keyTextFromUtf8(c.utf8, c.use);
        // Prints the input and the use's number so a failing row can be found.
        EXPECT_EQ(text.fault, c.fault) << c.utf8 << " use " << static_cast<int>(c.use);
        EXPECT_EQ(text.gbk, c.gbk) << c.utf8 << " use " << static_cast<int>(c.use);
    }
}

// The limit is in GBK bytes, and `byteCount` is filled even when the text is too long.
TEST(KeyTextRule, CountsGbkBytesNotCharacters) {
    // 16 Chinese characters are 32 GBK bytes (48 in UTF-8); one more letter is too many.
    const std::string sixteen = "一二三四五六七八九十百千万亿兆京";
    EXPECT_EQ(keyTextFromUtf8(sixteen, KeyTextUse::Required).byteCount, 32u);
    const KeyText longer = keyTextFromUtf8(sixteen + "a", KeyTextUse::Required);
    EXPECT_EQ(longer.fault, KeyTextFault::TooLong);
    EXPECT_EQ(longer.byteCount, 33u);
}

TEST(KeyTextRule, ConvertsFromTheNamedEncoding) {
    // The trailing space is removed under Required before the comparison.
    EXPECT_EQ(keyText("\xE5\x8A\xA0 ", "UTF-8", KeyTextUse::Required).gbk, "\xBC\xD3");
    EXPECT_EQ(keyText("cafe", "US-ASCII", KeyTextUse::Required).gbk, "cafe");
    // Byte 0xE9 is outside US-ASCII, so the conversion fails and is reported as NotGbk rather than
    // as a separate fault.
    EXPECT_EQ(keyText("caf\xE9", "US-ASCII", KeyTextUse::Required).fault, KeyTextFault::NotGbk);
}

} // namespace
} // namespace lx730
