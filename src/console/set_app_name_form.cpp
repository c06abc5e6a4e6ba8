/*
 * Dialog that sets a new identification code on the key that was current when the dialog was
 * built. A click checks the entry against the key-text rules and rejects it if empty. It then
 * sends the GBK form to the key and, on success, copies the text as typed into the shared console
 * state before accepting.
 */
#include "console/set_app_name_form.h"

#include "console/console_state.h"
#include "console/key_dialog_flow.h"
#include "console/message_box.h"
#include "console/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lx730::console {

TSetAPPNameForm::TSetAPPNameForm(QWidget* owner, ConsoleState& state)
    : TbaseForm(owner, QSize(362, 120), tr("修改加密锁识别码")), state_(state),
      key_(state.currentKey()) {
    auto* group = new QGroupBox(this);
    group->setGeometry(9, 12, 344, 92);

    QLabel* label = placeLabel(group, "Label7", tr("输入新识别码："), 18, 25);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtappid = placeEdit(group, "edtappid", 103, 21, 220);
    // Moves the edit right, narrowing it, when the label's text would run into it.
    startAfter(edtappid, label);
    limitToKeyText(edtappid);
    auto* btnSetAPPID = placeButton(group, "btnSetAPPID", tr("修  改"), 102, 50);
    btnSetAPPID->setDefault(true);
    auto* btncancel = placeButton(group, "btncancel", tr("取  消"), 214, 50);
    connect(btnSetAPPID, &QPushButton::clicked, this, &TSetAPPNameForm::btnSetAPPIDClick);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edtappid, btnSetAPPID);
    setTabOrder(btnSetAPPID, btncancel);
    edtappid->setFocus();
}

void TSetAPPNameForm::btnSetAPPIDClick() {
    // Yields nothing for an empty entry, and the click then stops before the key is called.
    const auto code = requiredKeyText(*this, *edtappid, tr("加密锁识别码不能为空！"));
    if (!code || !keyCallSucceeded(
                     *this, [&] { return KeySetIdentificationCode(key_, code->gbk.c_str()); },
                     tr("修改加密锁识别码失败，错误码：")))
        return;
    showSuccess(this, tr("修改加密锁识别码成功！"));
    // The main window shows the code as typed, although the key holds it trimmed.
    state_.idCodeText = edtappid->text();
    accept();
}

} // namespace lx730::console
