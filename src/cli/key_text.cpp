#include "cli/key_text.h"

#include "device/gbk.h"
#include "lx730/lx730.h"

#include <cstdio>

namespace lx730::cli {

namespace {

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

} // namespace

std::string keyText(std::string_view text, const std::string& encoding, std::string_view what,
                    Trim trim) {
    const std::string name(what);
    auto gbk = toGbk(text, encoding);
    if (!gbk)
        throw InputError(name + " holds a character GBK cannot hold (or is not valid " + encoding +
                         "); nothing was sent to the key");
    if (trim == Trim::Blanks)
        *gbk = trimmedForKey(*gbk);
    if (gbk->empty() && trim == Trim::Blanks)
        throw InputError(name + " is empty once blanks and control characters are trimmed");
    if (gbk->find('\0') != std::string::npos)
        throw InputError(name + " holds a zero byte");
    if (gbk->size() > LX730_TEXT_FIELD_SIZE)
        throw InputError(name + " takes " + std::to_string(gbk->size()) +
                         " bytes in GBK; the key holds at most " +
                         std::to_string(LX730_TEXT_FIELD_SIZE));
    return *gbk;
}

std::string terminalText(std::string_view gbk, const std::string& encoding) {
    const auto converted = fromGbk(gbk, encoding);
    return converted ? escaped(*converted, true) : escaped(gbk, false);
}

std::string utf8Text(std::string_view gbk) {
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
