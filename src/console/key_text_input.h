// Text on its way to and from the key: GBK bytes whatever the locale, trimmed
// as the key expects, and the console's failure texts.
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace lx730::console {

// At most this many GBK bytes of a text reach the key.
inline constexpr int kKeyTextBytes = 32;

// GBK bytes of text, or nothing when GBK cannot hold one of its characters.
[[nodiscard]] std::optional<std::string> toKeyText(const QString& text);
// Bytes from the key up to the first zero byte (or maxLength), as text.
[[nodiscard]] QString fromKeyText(const char* bytes, size_t maxLength);
// Number of GBK bytes text takes, or nothing when GBK cannot hold it.
[[nodiscard]] std::optional<int> keyTextLength(const QString& text);

// What of inserted goes in between before and after within maxBytes GBK bytes,
// as typing it character by character would: a character GBK cannot hold, or
// one that no longer fits, is left out.
[[nodiscard]] QString fittingKeyText(const QString& before, const QString& inserted,
                                     const QString& after, int maxBytes);

// Without leading and trailing blanks and control characters (codes up to 32).
[[nodiscard]] QString trimmedForKey(const QString& text);

// "<failure text><code>\r\r请重新验证管理密码再做此操作！"
[[nodiscard]] QString deviceFailureText(const QString& failureText, int32_t code);

} // namespace lx730::console
