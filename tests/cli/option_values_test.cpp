// The values naming a key or a zone, as every command takes them.
#include "cli/option_values.h"

#include <gtest/gtest.h>

#include <optional>

namespace lx730::cli {
namespace {

// Checks the parsers for a key index, a zone and a 32-digit hex name, each of which throws
// UsageError on a value it refuses. parsedOrNothing turns that exception into std::nullopt and an
// accepted value into an optional of the parser's return type, so accepted and refused inputs fit
// in one table. The last test checks that a refusal message names the option and the value.
template <typename Parse>
auto parsedOrNothing(Parse parse, std::string_view text) -> std::optional<decltype(parse(text))> {
    try {
        return parse(text);
    } catch (const UsageError&) {
        return std::nullopt;
    }
}

// Only unsigned decimal digits are taken. Signs, spaces, trailing letters and a value too large
// for int are all refused.
TEST(OptionValues, KeyIndexIsPlainDecimalDigits) {
    const std::pair<std::string_view, std::optional<int>> cases[] = {
        {"0", 0},
        {"7", 7},
        {"12", 12},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1x", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(parsedOrNothing(parseKeyIndex, text), index) << text;
}

// Only 0, 1 and 2 pass, and a sign is refused even on zero.
TEST(OptionValues, ZoneIsZeroOneOrTwo) {
    const std::pair<std::string_view, std::optional<int>> cases[] = {
        {"0", 0},
        {"1", 1},
        {"2", 2},
        {"3", std::nullopt},
        {"-0", std::nullopt},
        {"", std::nullopt},
        {"one", std::nullopt},
    };
    for (const auto& [text, zone] : cases)
        EXPECT_EQ(parsedOrNothing(parseZone, text), zone) << text;
}

// Exactly 32 hex digits in either case are taken and given back in lower case. Thirty-one digits,
// thirty-three, or a non-hex last digit are refused.
TEST(OptionValues, SerialIsThirtyTwoHexDigitsOfEitherCaseMadeLowercase) {
    const std::string lower = "101112131415161718191a1b1c1d1e1f";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {lower, lower},
        {"101112131415161718191A1B1C1D1E1F", lower},
        {lower.substr(1), std::nullopt},
        {lower + "0", std::nullopt},
        {"101112131415161718191a1b1c1d1e1g", std::nullopt},
        {"nonsense", std::nullopt},
        {"", std::nullopt},
    };
    // parseHexName also takes the label used in its message, so the lambda fixes it to serial to
    // fit parsedOrNothing's one-argument call.
    const auto parseSerial = [](std::string_view text) { return parseHexName(text, "serial"); };
    for (const auto& [text, serial] : cases)
        EXPECT_EQ(parsedOrNothing(parseSerial, text), serial) << text;
}

TEST(OptionValues, RefusalsNameTheValue) {
    try {
        (void)parseHexName("nonsense", "serial");
        FAIL();
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "serial 'nonsense' is not 32 hexadecimal digits");
    }
}

} // namespace
} // namespace lx730::cli
