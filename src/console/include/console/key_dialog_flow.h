// The flow the key dialogs share: the typed text checked before any device
// call, then one key call on the key thread, whose failure is reported and
// closes the dialog with OK; what success shows is each dialog's own.
#pragma once

#include "device/key_text_rule.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QDialog;
class QLineEdit;

namespace lx730::console {

// The text of edit as the key takes it; nothing when it is empty, after
// showing emptyText in dialog's error box with the focus on edit.
[[nodiscard]] std::optional<KeyText> requiredKeyText(QDialog& dialog, QLineEdit& edit,
                                                     const QString& emptyText);

// Runs call on the key thread. A result other than 0 is shown after
// failureText (which ends in "错误码：") and closes dialog with OK.
// True when the call succeeded.
[[nodiscard]] bool keyCallSucceeded(QDialog& dialog, const std::function<int32_t()>& call,
                                    const QString& failureText);

} // namespace lx730::console
