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

// True for the codes of a key that is no longer attached: its device node
// could not be opened, written or read, or is gone from the system.
[[nodiscard]] bool meansKeyRemoved(int32_t code);
// The advice after a failure text and its code: the key was removed, or else
// "请重新验证管理密码再做此操作！".
[[nodiscard]] QString failureAdvice(int32_t code);
// A failure of a dialog's key call: "<failure text><code>\r\r<advice>". A
// dialog's handle is forgotten only by the search that a removal starts, so
// the unknown handle counts as removed here.
[[nodiscard]] QString deviceFailureText(const QString& failureText, int32_t code);

} // namespace lx730::console
