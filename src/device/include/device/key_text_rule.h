// The one rule for a text on its way to the key (a password, the seed code,
// the identification code): GBK bytes whatever the locale, at most 32 of them,
// no zero byte (the key reads up to one), trimmed of blanks and control
// characters where the text is sent, and not empty where one is required.
#pragma once

#include <string>
#include <string_view>

namespace lx730 {

enum class KeyTextUse {
    AsTyped,  // the text box's content, before it is sent
    Trimmed,  // sent, and may be empty
    Required, // sent, and must not be empty
};

// Checked in this order; the first that applies is the fault.
enum class KeyTextFault { None, NotGbk, Empty, ZeroByte, TooLong };

struct KeyText {
    std::string gbk; // empty unless fault is None
    KeyTextFault fault = KeyTextFault::None;
    size_t byteCount = 0; // of the trimmed GBK text; set for TooLong and None

    [[nodiscard]] bool ok() const { return fault == KeyTextFault::None; }
};

// text in `encoding`, as the system names it (for a terminal, the locale's).
[[nodiscard]] KeyText keyText(std::string_view text, const std::string& encoding, KeyTextUse use);
[[nodiscard]] KeyText keyTextFromUtf8(std::string_view utf8, KeyTextUse use);

} // namespace lx730
