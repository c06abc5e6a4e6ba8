/*
 * Tests of the hex helpers: writing bytes as two digits each in lower or upper case, reading one
 * digit with or without upper case, and parsing whole texts under each HexSyntax option. Every
 * parse case runs on narrow text and again widened to UTF-32, so both overloads must agree.
 */
#include "base/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lx730 {
namespace {

TEST(Hex, WritesTwoDigitsAByteHighNibbleFirst) {
    // Covers both extremes and bytes whose two nibbles differ, so digits written in the wrong
    // order would show.
    const std::vector<uint8_t> bytes{0x00, 0x0F, 0xA5, 0xFF, 0x3C};
    EXPECT_EQ(toHex(bytes), "000fa5ff3c");
    EXPECT_EQ(toHex(bytes, HexDigits::Upper), "000FA5FF3C");
    EXPECT_EQ(toHex({}), "");
    // The trailing x's show that writeHex writes two characters for its one byte and leaves the
    // rest alone.
    char out[4] = {'x', 'x', 'x', 'x'};
    writeHex(std::vector<uint8_t>{0xB7}, out);
    EXPECT_EQ(std::string(out, 4), "b7xx") << "writes exactly two characters a byte";
}

TEST(Hex, ReadsDigitsOfEitherCaseAndNothingElse) {
    // The neighbours of the digit ranges are checked too: '/' and ':' sit on either side of
    // '0'–'9', '@' and '`' sit just before 'A' and 'a', and 'g' and 'G' come just after 'f' and
    // 'F'.
    const std::pair<char, std::optional<uint8_t>> table[] = {
        {'0', 0},
        {'9', 9},
        {'a', 10},
        {'f', 15},
        {'A', 10},
        {'F', 15},
        {'g', std::nullopt},
        {'G', std::nullopt},
        {' ', std::nullopt},
        {'/', std::nullopt},
        {':', std::nullopt},
        {'@', std::nullopt},
        {'`', std::nullopt},
    };
    for (const auto& [digit, value] : table)
        EXPECT_EQ(hexDigitValue(digit), value) << digit;
    // LowerOnly still reads lower-case digits but refuses upper-case ones.
    EXPECT_EQ(hexDigitValue('f', HexCase::LowerOnly), 15);
    EXPECT_EQ(hexDigitValue('F', HexCase::LowerOnly), std::nullopt);
    // The char32_t overload accepts only ASCII digits.
    EXPECT_EQ(hexDigitValue(U'\uFF10'), std::nullopt) << "a full-width zero is no digit";
}

TEST(Hex, ReadsBytesAsEachSyntaxAllows) {
    using Bytes = std::vector<uint8_t>;
    // The default syntax takes digits of either case, in pairs, with nothing between them.
    const HexSyntax strict;
    const HexSyntax lower{.digits = HexCase::LowerOnly};
    const HexSyntax blanks{.blanksBetween = true};
    const HexSyntax lone{.loneLastDigit = true};
    struct Case {
        std::string_view text;
        HexSyntax syntax;
        std::optional<Bytes> bytes;
    };
    // Strict refuses odd lengths, blanks and a 0x prefix. blanksBetween skips spaces, tabs and
    // line ends anywhere, even inside a byte, but not a vertical tab or an odd digit count.
    // loneLastDigit reads a final single digit as a byte of its own ("a5f" gives A5 0F) but still
    // refuses blanks.
    const Case cases[] = {
        {"", strict, Bytes{}},
        {"00a5FF", strict, Bytes{0x00, 0xA5, 0xFF}},
        {"abc", strict, std::nullopt},
        {"0g", strict, std::nullopt},
        {"00 11", strict, std::nullopt},
        {"0x00", strict, std::nullopt},
        {"00a5ff", lower, Bytes{0x00, 0xA5, 0xFF}},
        {"00A5ff", lower, std::nullopt},
        {" 0 0\ta5\r\nFF \n", blanks, Bytes{0x00, 0xA5, 0xFF}},
        {"00 1", blanks, std::nullopt},
        {"00\v11", blanks, std::nullopt},
        {"a5f", lone, Bytes{0xA5, 0x0F}},
        {"a5f", strict, std::nullopt},
        {"a5 f", lone, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseHex(c.text, c.syntax), c.bytes) << c.text;
        // Widening each char builds the same text for the u32string_view overload.
        const std::u32string wide(c.text.begin(), c.text.end());
        EXPECT_EQ(parseHex(std::u32string_view(wide), c.syntax), c.bytes) << c.text;
    }
}

} // namespace
} // namespace lx730
