// Hex and JSON as the tool reads and prints them.
#include "base/hex.h"
#include "cli/json.h"
#include "cli/secret_input.h"

#include <gtest/gtest.h>

namespace lx730::cli {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks hex reading, JSON string escaping, JSON object printing and typed-line reading, each
// through table-driven cases compared with EXPECT_EQ. parseHex gives std::nullopt rather than
// throwing on bad digits, so malformed cases compare against nullopt. readTypedLine takes its
// characters one at a time from a callback, so each case can play typed input without a terminal.
TEST(Hex, ReadsEitherCase) {
    const Bytes bytes{0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(parseHex("000fa5ff"), bytes);
    EXPECT_EQ(parseHex("000FA5Ff"), bytes);
    EXPECT_EQ(parseHex(""), Bytes{});
}

// Odd lengths, non-hex digits, a 0x prefix, a sign, and whitespace at the start, middle or end
// each make parseHex give nothing at all rather than a partial result.
TEST(Hex, RefusesMalformedDigits) {
    for (const char* digits : {"0", "abc", "0g", "g0", "00 11", "0x00", " 00", "00\n", "-1"})
        EXPECT_EQ(parseHex(digits), std::nullopt) << digits;
}

TEST(JsonString, EscapesWhatJsonRequires) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"tab\tline\ncr\r", R"("tab\tline\ncr\r")"},
        {std::string("nul\0esc\x1B", 8), R"("nul\u0000esc\u001b")"},
        {"\x7F", "\"\x7F\""},
        {"加密锁 😀", "\"加密锁 😀\""},
        {"\xFF", R"("\u00ff")"},
        {"a\xE5\x8A", R"("a\u00e5\u008a")"},                   // truncated sequence
        {"\xC0\x80", R"("\u00c0\u0080")"},                     // overlong
        {"\xED\xA0\x80", R"("\u00ed\u00a0\u0080")"},           // surrogate
        {"\xF4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"}, // beyond U+10FFFF
        {"\xB9\xDC", R"("\u00b9\u00dc")"},                     // GBK, not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(jsonString(c.text), c.json) << c.json;
}

// Members print in the order add was called, with no spaces. A vector of objects becomes an array,
// an empty vector prints [], and a default object prints {}.
TEST(Json, ObjectsKeepMemberOrderAndNest) {
    JsonObject first;
    first.add("index", int64_t{0});
    first.add("serial", "ab");
    JsonObject second;
    second.add("index", int64_t{-1});
    JsonObject object;
    object.add("result", int64_t{79});
    object.add("keys", std::vector<JsonObject>{first, second});
    object.add("none", std::vector<JsonObject>{});
    object.add("error", "x");
    EXPECT_EQ(toJson(object),
              R"({"result":79,"keys":[{"index":0,"serial":"ab"},{"index":-1}],"none":[],)"
              R"("error":"x"})");
    EXPECT_EQ(toJson({}), "{}");
}

// Only a line ending in \n counts. A \r just before it is dropped, but a \r inside the line is
// kept. Input without \n, including empty input, gives std::nullopt.
TEST(TypedLine, EndsAtTheLineEndWithoutIt) {
    const std::pair<std::string, std::optional<std::string>> table[] = {
        {"secret\nnext", "secret"}, {"secret\r\n", "secret"},      {"\n", ""},
        {"se\rcret\n", "se\rcret"}, {"no line end", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [typed, expected] : table) {
        size_t at = 0;
        // The callback hands out the next character and returns false once the text is used up,
        // which readTypedLine takes as the end of input.
        const auto line = readTypedLine([&](char& c) {
            if (at == typed.size())
                return false;
            c = typed[at++];
            return true;
        });
        EXPECT_EQ(line, expected) << typed;
    }
}

} // namespace
} // namespace lx730::cli
