/*
 * Reads one value at a time from the console's INI settings file without Qt. consoleSetting scans
 * the file line by line for a key under a section header and hands the text after the equals sign
 * to iniValue. iniValue drops quotes, stops at an unquoted semicolon, turns backslash and \x
 * escapes into UTF-8 and undoes the doubled leading @.
 */
#include "production/settings_file.h"

#include "device/hex.h"
#include "production/profile.h"
#include "production/user_folders.h"

#include <fstream>

namespace lx730::production {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    // Both ends use the same set of blanks; for example "  ab \r" gives first 2 and last 3, so
    // substr(2, 2) is "ab".
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Code points QSettings writes as \x escapes, as UTF-8.
void appendUtf8(std::string& out, unsigned codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // The two-byte form covers values up to 0x7FF: 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 =
        // 0xA9.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

char escaped(char letter) {
    switch (letter) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '0':
        return '\0';
    default:
        return letter;
    }
}

// Reads \xHHHH at text[at] (after the x); returns the digits' count.
size_t hexEscape(std::string_view text, size_t at, std::string& out) {
    unsigned codePoint = 0;
    size_t digits = 0;
    // At most four digits are read, so the value stays below 0x10000 and appendUtf8's three-byte
    // form covers it; a non-hex character ends the escape early.
    for (; digits < 4 && at + digits < text.size(); ++digits) {
        const std::optional<uint8_t> value = hexDigitValue(text[at + digits]);
        if (!value)
            break;
        codePoint = codePoint * 16 + *value;
    }
    appendUtf8(out, codePoint);
    return digits;
}

} // namespace

std::filesystem::path consoleSettingsPath() {
    return programFolder(UserFolder::Config) / "console.ini";
}

std::string iniValue(std::string_view written) {
    written = trimmed(written);
    std::string value;
    bool quoted = false;
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < written.size()) {
            const char letter = written[++i];
            if (letter == 'x')
                i += hexEscape(written, i + 1, value);
            else
                value += escaped(letter);
        } else if (c == ';' && !quoted) {
            break; // a comment
        } else {
            value += c;
        }
    }
    // "@" starts QSettings' own value types; a text starting with it is doubled.
    if (value.starts_with("@@"))
        value.erase(0, 1);
    return value;
}

std::optional<std::string> consoleSetting(std::string_view section, std::string_view key) {
    std::ifstream file(consoleSettingsPath(), std::ios::binary);
    const std::string header = "[" + std::string(section) + "]";
    bool inSection = false;
    for (std::string line; std::getline(file, line);) {
        const std::string_view text = trimmed(line);
        if (text.starts_with('[')) {
            // Only an exact, case-sensitive match of the trimmed header opens the section, so keys
            // before any header are ignored.
            inSection = text == header;
            continue;
        }
        const auto equals = text.find('=');
        // The first matching key in the section wins; a missing file yields no lines and so no
        // value.
        if (inSection && equals != std::string_view::npos && trimmed(text.substr(0, equals)) == key)
            return iniValue(text.substr(equals + 1));
    }
    return std::nullopt;
}

std::string profileKeySetting() {
    return consoleSetting("production", "profileKey").value_or(kDefaultProfileKey);
}

bool verifySetting() {
    // QSettings writes a bool as "true" or "false".
    return consoleSetting("production", "verify") == "true";
}

} // namespace lx730::production
