// Texts on their way to and from the key, which holds them as at most 32 GBK bytes.
#pragma once

#include "cli/message.h"
#include "device/key_text_rule.h"

#include <string>
#include <string_view>

namespace lx730::cli {

// Input that must not reach the key; the tool sends nothing and exits with 125.
class InputError : public ToolError {
  public:
    using ToolError::ToolError;
};

// The text in GBK, converted from `encoding`, as the key text rule has it for
// `use`; a text the rule refuses throws InputError naming `what`.
std::string keyText(std::string_view text, const std::string& encoding, const Message& what,
                    KeyTextUse use);

// A text the key holds, for a terminal in `encoding`: control characters, and
// all bytes but printable ASCII when the text does not convert, as \xNN.
std::string terminalText(std::string_view gbk, const std::string& encoding);

// A text the key holds, in UTF-8 for JSON. When it is not valid GBK, each byte
// stands for the character of the same number (U+0000 to U+00FF).
std::string utf8Text(std::string_view gbk);

} // namespace lx730::cli
