#include "console/set_app_name_form.h"

#include "console/console_state.h"
#include "console/key_text_input.h"
#include "console/key_thread.h"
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
    startAfter(edtappid, label);
    limitToKeyText(edtappid);
    auto* btnSetAPPID = placeButton(group, "btnSetAPPID", tr("修  改"), 102, 50);
    auto* btncancel = placeButton(group, "btncancel", tr("取  消"), 214, 50);
    connect(btnSetAPPID, &QPushButton::clicked, this, &TSetAPPNameForm::btnSetAPPIDClick);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edtappid, btnSetAPPID);
    setTabOrder(btnSetAPPID, btncancel);
    edtappid->setFocus();
}

void TSetAPPNameForm::btnSetAPPIDClick() {
    // The box's validator lets no other fault through.
    const KeyText code = checkedKeyText(edtappid->text(), KeyTextUse::Required);
    if (!code.ok()) {
        showError(this, tr("加密锁识别码不能为空！"));
        edtappid->setFocus();
        return;
    }
    const int32_t result =
        onKeyThread([&] { return KeySetIdentificationCode(key_, code.gbk.c_str()); });
    if (result != 0) {
        showError(this, deviceFailureText(tr("修改加密锁识别码失败，错误码："), result));
        accept();
        return;
    }
    showSuccess(this, tr("修改加密锁识别码成功！"));
    // The main window shows the code as typed, although the key holds it trimmed.
    state_.idCodeText = edtappid->text();
    accept();
}

} // namespace lx730::console
