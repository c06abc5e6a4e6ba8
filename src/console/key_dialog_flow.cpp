/*
 * Two steps the key dialogs share: reading a required key text from a box, and running a key call
 * on the key thread. Each reports its failure in a message over the dialog.
 */
#include "console/key_dialog_flow.h"

#include "console/key_text_input.h"
#include "console/key_thread.h"
#include "console/message_box.h"

#include <QDialog>
#include <QLineEdit>

namespace lx730::console {

std::optional<KeyText> requiredKeyText(QDialog& dialog, QLineEdit& edit, const QString& emptyText) {
    // The box's validator lets no fault but emptiness through.
    KeyText text = checkedKeyText(edit.text(), KeyTextUse::Required);
    if (text.ok())
        return text;
    showError(&dialog, emptyText);
    edit.setFocus();
    return std::nullopt;
}

bool keyCallSucceeded(QDialog& dialog, const std::function<int32_t()>& call,
                      const QString& failureText) {
    const int32_t result = onKeyThread(call);
    if (result == 0)
        return true;
    // A failed call shows its code and closes the dialog as accepted; the caller learns of the
    // failure through false.
    showError(&dialog, deviceFailureText(failureText, result));
    dialog.accept();
    return false;
}

} // namespace lx730::console
