// Texts as the key stores them: GBK bytes, whatever the system's own character set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lx730 {

// Each conversion gives nothing when its input is not valid in the source
// encoding or holds a character the target cannot represent: nothing is ever
// replaced or dropped.
std::optional<std::string> utf8ToGbk(std::string_view utf8);
std::optional<std::string> gbkToUtf8(std::string_view gbk);

// encoding: a character set as the system names it (for a terminal, what the
// user's locale reports). An unknown name converts nothing.
std::optional<std::string> toGbk(std::string_view text, const std::string& encoding);
std::optional<std::string> fromGbk(std::string_view gbk, const std::string& encoding);

// Without leading and trailing blanks and control characters (codes up to 32),
// as texts go to the key. Safe on UTF-8 and on GBK bytes alike: no byte of a
// multi-byte character is 32 or below.
[[nodiscard]] inline std::string_view trimmedForKey(std::string_view text) {
    const auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && blankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace lx730
