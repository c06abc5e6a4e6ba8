#include "cli/key_text.h"

#include "device/gbk.h"
#include "lx730/lx730.h"

#include <cstdio>
#include <utility>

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
                    KeyTextUse use) {
    const std::string name(what);
    KeyText checked = lx730::keyText(text, encoding, use);
    switch (checked.fault) {
    case KeyTextFault::None:
        return std::move(checked.gbk);
    case KeyTextFault::NotGbk:
        throw InputError(name + " holds a character GBK cannot hold (or is not valid " + encoding +
                         "); nothing was sent to the key");
    case KeyTextFault::Empty:
        throw InputError(name + " is empty once blanks and control characters are trimmed");
    case KeyTextFault::ZeroByte:
        throw InputError(name + " holds a zero byte");
    case KeyTextFault::TooLong:
        break;
    }
    throw InputError(name + " takes " + std::to_string(checked.byteCount) +
                     " bytes in GBK; the key holds at most " +
                     std::to_string(LX730_TEXT_FIELD_SIZE));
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
