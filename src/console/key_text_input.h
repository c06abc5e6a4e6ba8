// Text on its way to and from the key, for Qt's strings: the key text rule
// applied to what the boxes hold, and the console's failure texts.
#pragma once

#include "device/key_text_rule.h"

#include <QString>

#include <optional>
#include <string>

namespace lx730::console {

// GBK bytes of text, or nothing when GBK cannot hold one of its characters.
[[nodiscard]] std::optional<std::string> toKeyText(const QString& text);
// The key text rule for text as `use` has it.
[[nodiscard]] KeyText checkedKeyText(const QString& text, KeyTextUse use);
// Bytes from the key up to the first zero byte (or maxLength), as text.
[[nodiscard]] QString fromKeyText(const char* bytes, size_t maxLength);

// What of inserted goes in between before and after under the key text rule,
// as typing it character by character would: a character GBK cannot hold, or
// one that no longer fits, is left out.
[[nodiscard]] QString fittingKeyText(const QString& before, const QString& inserted,
                                     const QString& after);

// "<failure text><code>\r\r请重新验证管理密码再做此操作！"
[[nodiscard]] QString deviceFailureText(const QString& failureText, int32_t code);

} // namespace lx730::console
