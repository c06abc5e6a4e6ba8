/*
 * Converts a text to GBK and checks it against the key's text rule in a fixed order: convertible,
 * not empty where required, no zero byte, then at most LX730_TEXT_FIELD_SIZE bytes. The bytes come
 * back only when every check passes.
 */
#include "device/key_text_rule.h"

#include "device/gbk.h"
#include "lx730/lx730.h"

#include <optional>

namespace lx730 {

namespace {

KeyText checked(const std::optional<std::string>& converted, KeyTextUse use) {
    if (!converted)
        return {{}, KeyTextFault::NotGbk, 0};
    // Only AsTyped keeps the converted text whole; both sent uses are trimmed first, so a text of
    // only blanks is Empty under Required.
    const std::string_view gbk =
        use == KeyTextUse::AsTyped ? std::string_view(*converted) : trimmedForKey(*converted);
    if (gbk.empty() && use == KeyTextUse::Required)
        return {{}, KeyTextFault::Empty, 0};
    if (gbk.find('\0') != std::string_view::npos)
        return {{}, KeyTextFault::ZeroByte, 0};
    // The limit counts GBK bytes, not characters: a two-byte character counts twice.
    if (gbk.size() > LX730_TEXT_FIELD_SIZE)
        return {{}, KeyTextFault::TooLong, gbk.size()};
    return {std::string(gbk), KeyTextFault::None, gbk.size()};
}

} // namespace

KeyText keyText(std::string_view text, const std::string& encoding, KeyTextUse use) {
    return checked(toGbk(text, encoding), use);
}

KeyText keyTextFromUtf8(std::string_view utf8, KeyTextUse use) {
    return checked(utf8ToGbk(utf8), use);
}

} // namespace lx730
