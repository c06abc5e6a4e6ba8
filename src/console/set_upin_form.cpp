#include "console/set_upin_form.h"

#include "console/console_settings.h"
#include "console/console_state.h"
#include "console/key_dialog_flow.h"
#include "console/key_text_input.h"
#include "console/message_box.h"
#include "console/widgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lx730::console {

namespace {

constexpr int kLoginPasswordEditLength = 34;

} // namespace

TSetUPinForm::TSetUPinForm(QWidget* owner, ConsoleState& state)
    : TbaseForm(owner, QSize(362, 144), tr("登录密码修改")), state_(state),
      key_(state.currentKey()) {
    auto* group = new QGroupBox(this);
    group->setGeometry(11, 8, 340, 119);

    placeLabel(group, "Label3", tr("输入种子码："), 8, 26);
    edtseed = placeEdit(group, "edtseed", 81, 21, 240);
    limitToKeyText(edtseed);
    // Unlike setText, insert goes through the validator: a seed from the settings
    // file that the key cannot take is not offered.
    edtseed->insert(defaultSeedCode());

    QLabel* loginLabel = placeLabel(group, "Label6", tr("登录密码："), 20, 58);
    loginLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtupin = placeEdit(group, "edtupin", 81, 53, 240);
    startAfter(edtupin, loginLabel);
    // The seed box stays lined up with the login password box.
    edtseed->setGeometry(edtupin->x(), edtseed->y(), edtupin->width(), edtseed->height());
    edtupin->setReadOnly(true);
    edtupin->setMaxLength(kLoginPasswordEditLength);
    QPalette palette = edtupin->palette();
    palette.setColor(QPalette::Base, kConsoleBackground);
    edtupin->setPalette(palette);

    auto* btnGetUPin = placeButton(group, "btnGetUPin", tr("计算密码"), 82, 81);
    btnGetUPin->setDefault(true);
    auto* btncancel = placeButton(group, "btncancel", tr("关  闭"), 190, 81);
    connect(btnGetUPin, &QPushButton::clicked, this, &TSetUPinForm::btnGetUPinClick);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edtseed, edtupin);
    setTabOrder(edtupin, btnGetUPin);
    setTabOrder(btnGetUPin, btncancel);
    edtseed->setFocus();
}

void TSetUPinForm::btnGetUPinClick() {
    const auto seed = requiredKeyText(*this, *edtseed, tr("种子码不能为空，请重新输入填写!"));
    if (!seed)
        return;
    char loginPassword[33] = {};
    // The verified password as it was typed, blanks and all, even when the key
    // holds it trimmed since the change that typed it.
    const KeyText password = checkedKeyText(state_.verifiedPassword, KeyTextUse::AsTyped);
    if (!keyCallSucceeded(
            *this,
            [&] {
                return KeySetLoginPassword(key_, password.gbk.c_str(), seed->gbk.c_str(),
                                           loginPassword);
            },
            tr("修改登录密码失败，错误码：")))
        return;
    edtupin->setText(fromKeyText(loginPassword, sizeof loginPassword));
    showSuccess(this, tr("计算出的登录密码已成功写入锁中！"));
}

} // namespace lx730::console
