// GBK conversions through the system's code page 936, without best-fit
// mappings: a character the target lacks is a failure, never a substitute.
#include "device/gbk.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace lx730 {

namespace {

constexpr UINT kGbk = 936;
constexpr UINT kGb18030 = 54936;

struct NamedCodePage {
    const char* name;
    UINT codePage;
};

// The names iconv and POSIX locales use for the character sets a Windows
// program meets; any other is given as "CP" and its number, as the console's is.
constexpr NamedCodePage kNamedCodePages[] = {
    {"UTF-8", CP_UTF8},        {"GBK", kGbk},       {"GB18030", kGb18030}, {"ISO-8859-1", 28591},
    {"ANSI_X3.4-1968", 20127}, {"US-ASCII", 20127},
};

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

std::optional<UINT> codePageNamed(std::string_view name) {
    for (const NamedCodePage& named : kNamedCodePages)
        if (sameName(name, named.name))
            return named.codePage;
    if (name.size() < 3 || !sameName(name.substr(0, 2), "CP"))
        return std::nullopt;
    UINT codePage = 0;
    const char* const end = name.data() + name.size();
    const auto [parsedTo, error] = std::from_chars(name.data() + 2, end, codePage);
    if (error != std::errc() || parsedTo != end)
        return std::nullopt;
    return codePage;
}

std::optional<std::wstring> decode(std::string_view text, UINT codePage) {
    if (text.size() > INT_MAX)
        return std::nullopt;
    const int length = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed == 0)
        return std::nullopt;
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed);
    return wide;
}

std::optional<std::string> encode(std::wstring_view wide, UINT codePage) {
    // These two hold every character, and the system refuses the question
    // whether a default character was needed for them.
    const bool holdsEverything = codePage == CP_UTF8 || codePage == kGb18030;
    const DWORD flags = holdsEverything ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefaultChar = FALSE;
    BOOL* const usedDefaultCharOut = holdsEverything ? nullptr : &usedDefaultChar;
    const int length = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0,
                                           nullptr, usedDefaultCharOut);
    if (needed == 0 || usedDefaultChar)
        return std::nullopt;
    std::string text(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), length, text.data(), needed, nullptr,
                        nullptr);
    return text;
}

// Decoding tables map some bytes they do not hold to a lookalike (US-ASCII
// takes 0xE9 for "i"): input is valid only when it encodes back to itself.
std::optional<std::wstring> decodeExactly(std::string_view text, UINT codePage) {
    auto wide = decode(text, codePage);
    if (!wide || encode(*wide, codePage) != text)
        return std::nullopt;
    return wide;
}

std::optional<std::string> convert(std::string_view text, std::optional<UINT> from,
                                   std::optional<UINT> to) {
    if (!from || !to)
        return std::nullopt;
    if (text.empty())
        return std::string();
    const auto wide = decodeExactly(text, *from);
    if (!wide)
        return std::nullopt;
    return encode(*wide, *to);
}

} // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    return convert(utf8, CP_UTF8, kGbk);
}

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
    return convert(gbk, kGbk, CP_UTF8);
}

std::optional<std::string> toGbk(std::string_view text, const std::string& encoding) {
    return convert(text, codePageNamed(encoding), kGbk);
}

std::optional<std::string> fromGbk(std::string_view gbk, const std::string& encoding) {
    return convert(gbk, kGbk, codePageNamed(encoding));
}

} // namespace lx730
