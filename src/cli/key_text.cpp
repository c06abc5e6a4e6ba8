/*
 * Converts text for the key and back. Typed text is checked and converted to GBK by the library's
 * keyText, and each fault it reports becomes an InputError naming the field. GBK read from a key
 * is shown in the terminal's encoding, or as UTF-8 for JSON, with fallbacks when conversion fails.
 */
#include "cli/key_text.h"

#include "device/gbk.h"
#include "lx730/lx730.h"

#include <cstdio>
#include <utility>

namespace lx730::cli {

namespace {

// Control bytes and DEL always become \xNN. High bytes are kept only when keepHighBytes is set,
// that is, when the text was converted to the terminal's encoding. escape[5] fits "\x", two digits
// and the NUL.
std::string escaped(std::string_view text, bool keepHighBytes) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && !keepHighBytes)) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

void refuseFault(const KeyText& checked, const std::string& encoding, const Message& what) {
    // TooLong leaves the switch and reaches the length error after it, as does any value not
    // listed.
    switch (checked.fault) {
    case KeyTextFault::None:
        return;
    case KeyTextFault::NotGbk:
        throw InputError(message("%1 holds a character GBK cannot hold (or is not valid %2); "
                                 "nothing was sent to the key",
                                 {what, encoding}));
    case KeyTextFault::Empty:
        throw InputError(
            message("%1 is empty once blanks and control characters are trimmed", {what}));
    case KeyTextFault::ZeroByte:
        throw InputError(message("%1 holds a zero byte", {what}));
    case KeyTextFault::TooLong:
        break;
    }
    throw InputError(
        message("%1 takes %2 bytes in GBK; the key holds at most %3",
                {what, std::to_string(checked.byteCount), std::to_string(LX730_TEXT_FIELD_SIZE)}));
}

} // namespace

std::string keyText(std::string_view text, const std::string& encoding, const Message& what,
                    KeyTextUse use) {
    KeyText checked = lx730::keyText(text, encoding, use);
    refuseFault(checked, encoding, what);
    return std::move(checked.gbk);
}

std::string terminalText(std::string_view gbk, const std::string& encoding) {
    const auto converted = fromGbk(gbk, encoding);
    // When GBK cannot be converted, the raw bytes are shown with every byte at or above 0x80
    // escaped, so nothing undecodable reaches the terminal.
    return converted ? escaped(*converted, true) : escaped(gbk, false);
}

std::string utf8Text(std::string_view gbk) {
    // Undecodable GBK falls back to reading each byte as Latin-1, so the result is still UTF-8.
    // For example, byte B0 becomes C2 B0 (0xC0|2, then 0x80|0x30).
    if (auto utf8 = gbkToUtf8(gbk))
        return *utf8;
    std::string latin1;
    for (const char c : gbk) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            latin1 += c;
        } else {
            latin1 += static_cast<char>(0xC0 | byte >> 6);
            latin1 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return latin1;
}

} // namespace lx730::cli
