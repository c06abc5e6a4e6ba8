/*
 * Dialog that changes the management password of the key that was current when the dialog was
 * built. Both entries are masked and limited to key text. A click checks that they match and
 * rejects an empty entry. It then sends the GBK form to the key and, on success, stores the typed
 * text as the verified password in the shared state before accepting.
 */
#include "console/set_spin_form.h"

#include "console/console_state.h"
#include "console/key_dialog_flow.h"
#include "console/message_box.h"
#include "console/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lx730::console {

TSetSPinForm::TSetSPinForm(QWidget* owner, ConsoleState& state)
    : TbaseForm(owner, QSize(362, 147), tr("修改管理密码")), state_(state),
      key_(state.currentKey()) {
    auto* group = new QGroupBox(this);
    group->setGeometry(9, 8, 344, 122);

    QLabel* const labels[] = {placeLabel(group, "Label2", tr("输入新管理密码："), 10, 27),
                              placeLabel(group, "Label10", tr("确认新管理密码："), 10, 58)};
    edtspin1 = placeEdit(group, "edtspin1", 106, 23, 220);
    edtspin2 = placeEdit(group, "edtspin2", 106, 54, 220);
    // Each edit is moved clear of both labels, so whichever label is wider sets where both edits
    // start.
    for (QLabel* label : labels) {
        label->setStyleSheet(QStringLiteral("color: black;"));
        startAfter(edtspin1, label);
        startAfter(edtspin2, label);
    }
    for (QLineEdit* edit : {edtspin1, edtspin2}) {
        edit->setEchoMode(QLineEdit::Password);
        limitToKeyText(edit);
    }
    auto* btnSetSPin = placeButton(group, "btnSetSPin", tr("修  改"), 105, 85);
    btnSetSPin->setDefault(true);
    auto* btncancel = placeButton(group, "btncancel", tr("取  消"), 194, 85);
    connect(btnSetSPin, &QPushButton::clicked, this, &TSetSPinForm::btnSetSPinClick);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edtspin1, edtspin2);
    setTabOrder(edtspin2, btnSetSPin);
    setTabOrder(btnSetSPin, btncancel);
    edtspin1->setFocus();
}

void TSetSPinForm::btnSetSPinClick() {
    // The two entries must match as typed; blanks are only dropped on the way to the key.
    if (edtspin1->text() != edtspin2->text()) {
        showError(this, tr("两次密码不相同，请重新输入!"));
        return;
    }
    // Checked only after the match, so this one empty check covers both entries.
    const auto password = requiredKeyText(*this, *edtspin1, tr("管理密码不能为空，请重新输入!"));
    if (!password ||
        !keyCallSucceeded(
            *this, [&] { return KeySetManagementPassword(key_, password->gbk.c_str()); },
            tr("修改管理密码失败，错误码：")))
        return;
    showSuccess(this, tr("修改管理密码成功！"));
    // Kept as typed, blanks included; the login password form reads this value back as typed.
    state_.verifiedPassword = edtspin1->text();
    accept();
}

} // namespace lx730::console
