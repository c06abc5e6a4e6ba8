// What the Windows GBK conversions add: character sets named by code page, as
// the console reports its own, and refusal of bytes the system's decoding
// tables would take for a lookalike.
#include "device/gbk.h"

#include <gtest/gtest.h>

namespace lx730 {
namespace {

TEST(GbkWindows, NamesACodePageByItsNumber) {
    EXPECT_EQ(toGbk("caf\xE9", "CP1252"), std::optional<std::string>("caf\xA8\xA6"));
    EXPECT_EQ(toGbk("\xB9\xDC\xC0\xED", "cp936"), std::optional<std::string>("\xB9\xDC\xC0\xED"));
    EXPECT_EQ(fromGbk("\xB9\xDC\xC0\xED", "CP65001"), std::optional<std::string>("管理"));
    EXPECT_EQ(fromGbk("\xB9\xDC", "CP1252"), std::nullopt) << "Windows-1252 has no 管";
}

TEST(GbkWindows, RefusesNamesThatAreNoCodePage) {
    for (const char* name : {"CP", "CP-1", "CP936x", "CPx936", "CP99999", "936", ""})
        EXPECT_EQ(toGbk("abc", name), std::nullopt) << name;
}

// US-ASCII decodes 0xE9 as "i"; only input that encodes back to itself is valid.
TEST(GbkWindows, RefusesBytesTheSourceDoesNotHold) {
    EXPECT_EQ(toGbk("caf\xE9", "US-ASCII"), std::nullopt);
    EXPECT_EQ(toGbk("cafe", "US-ASCII"), std::optional<std::string>("cafe"));
}

} // namespace
} // namespace lx730
