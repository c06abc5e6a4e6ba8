#include "device/hex.h"

#include <gtest/gtest.h>

#include <vector>

namespace lx730 {
namespace {

TEST(Hex, WritesTwoDigitsAByteHighNibbleFirst) {
    const std::vector<uint8_t> bytes{0x00, 0x0F, 0xA5, 0xFF, 0x3C};
    EXPECT_EQ(toHex(bytes), "000fa5ff3c");
    EXPECT_EQ(toHex(bytes, HexDigits::Upper), "000FA5FF3C");
    EXPECT_EQ(toHex({}), "");
    char out[4] = {'x', 'x', 'x', 'x'};
    writeHex(std::vector<uint8_t>{0xB7}, out);
    EXPECT_EQ(std::string(out, 4), "b7xx") << "writes exactly two characters a byte";
}

TEST(Hex, ReadsDigitsOfEitherCaseAndNothingElse) {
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
}

} // namespace
} // namespace lx730
