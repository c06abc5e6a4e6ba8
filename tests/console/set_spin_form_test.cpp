// TSetSPinForm driven through its widgets against an emulated key.
#include "console/set_spin_form.h"
#include "key_dialog_test.h"
#include "support/openssl_md5.h"

namespace lx730::console::testing {

namespace {

// Checks the dialog that changes the key's management password. init logs in, opens TSetSPinForm
// over env->state, records finishes, and snapshots the key's state and frame count. Each test
// fills both password edits and presses btnSetSPin or Return, then checks the recorded box, the
// finish results, the MD5 digest on the key and the state's verifiedPassword. Input errors go
// through verifyNothingChanged, which compares against init's snapshots; key failures close the
// dialog as Accepted with the digest unchanged.
const QString kMismatch = QStringLiteral("两次密码不相同，请重新输入!");
const QString kEmpty = QStringLiteral("管理密码不能为空，请重新输入!");

} // namespace

class SetSPinFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void opensOnTheFirstEditAndTabsInTableOrder();
    void mismatchIsRefused_data();
    void mismatchIsRefused();
    void blankPasswordIsRefused_data();
    void blankPasswordIsRefused();
    void changesThePassword_data();
    void changesThePassword();
    void keepsToTheKeyItWasOpenedFor();
    void deviceFailureClosesWithOk_data();
    void deviceFailureClosesWithOk();
    void enterInAnEditPressesTheActionButton();
    void leavingRejects_data();
    void leavingRejects();
    void editsLimitKeyText_data();
    void editsLimitKeyText();

  private:
    void submit(const QString& first, const QString& second);
    void verifyNothingChanged();

    std::unique_ptr<LoggedInKey> env;
    std::unique_ptr<TSetSPinForm> dialog;
    std::unique_ptr<FinishedResults> finished;
    // The whole key state after login, compared in verifyNothingChanged and giving the old digest
    // in the failure test.
    keysim::KeyState keyBefore;
    size_t framesBefore = 0;
    QLineEdit* edtspin1 = nullptr;
    QLineEdit* edtspin2 = nullptr;
};

void SetSPinFormTest::init() {
    env = std::make_unique<LoggedInKey>();
    QCOMPARE(env->findAndLogIn(), 0);
    dialog = std::make_unique<TSetSPinForm>(nullptr, env->state);
    finished = std::make_unique<FinishedResults>(*dialog);
    QVERIFY(showActive(*dialog));
    edtspin1 = child<QLineEdit>(dialog.get(), "edtspin1");
    edtspin2 = child<QLineEdit>(dialog.get(), "edtspin2");
    // Taken after login and after the dialog is shown, so only a test's own actions can change
    // what these snapshots are compared with.
    keyBefore = env->key->state();
    framesBefore = env->key->frameCount();
}

// Reverse of init's order, the recorder going before the dialog it watches.
void SetSPinFormTest::cleanup() {
    finished.reset();
    dialog.reset();
    env.reset();
}

void SetSPinFormTest::submit(const QString& first, const QString& second) {
    // The first edit takes the new password and the second its confirmation; both are filled
    // before the click.
    typeText(edtspin1, first);
    typeText(edtspin2, second);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btnSetSPin"), Qt::LeftButton);
}

// An input error: the dialog stays open and neither the key nor the state changes.
void SetSPinFormTest::verifyNothingChanged() {
    QVERIFY(dialog->isVisible());
    QCOMPARE((*finished)(), QList<int>{});
    QCOMPARE(env->key->frameCount(), framesBefore);
    QVERIFY(env->key->state() == keyBefore);
    // The password verified at login must stay in the state, since no change reached the key.
    QCOMPARE(env->state.verifiedPassword, QStringLiteral("kavol"));
}

void SetSPinFormTest::opensOnTheFirstEditAndTabsInTableOrder() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("修改管理密码"));
    QCOMPARE(edtspin1->echoMode(), QLineEdit::Password);
    QCOMPARE(edtspin2->echoMode(), QLineEdit::Password);
    QTRY_VERIFY(edtspin1->hasFocus());
    // Tab moves through both edits, then the change and cancel buttons, then wraps back to the
    // first edit.
    for (const char* next : {"edtspin2", "btnSetSPin", "btncancel", "edtspin1"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

void SetSPinFormTest::mismatchIsRefused_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("different letter") << QStringLiteral("newpass") << QStringLiteral("newpast");
    QTest::newRow("case differs") << QStringLiteral("newpass") << QStringLiteral("NewPass");
    // The entries are compared exactly, before any trimming: a trailing or leading blank, or a
    // case change, is a mismatch even though storing trims blanks.
    QTest::newRow("trailing blank") << QStringLiteral("newpass ") << QStringLiteral("newpass");
    QTest::newRow("leading blank in the confirmation")
        << QStringLiteral("newpass") << QStringLiteral(" newpass");
    // An empty confirmation against a non-empty first entry gives the mismatch message, not the
    // blank one.
    QTest::newRow("confirmation empty") << QStringLiteral("newpass") << QString();
}

void SetSPinFormTest::mismatchIsRefused() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    submit(first, second);
    QCOMPARE(env->boxes.takeOnly(), errorBox(dialog.get(), kMismatch));
    verifyNothingChanged();
}

void SetSPinFormTest::blankPasswordIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ");
}

void SetSPinFormTest::blankPasswordIsRefused() {
    QFETCH(QString, typed);
    // Focus starts on the second edit, so the later focus check proves the refusal moves it to the
    // first edit.
    edtspin2->setFocus();
    // Both entries match, so the refusal comes from the blank check; blanks only count as empty.
    submit(typed, typed);
    QCOMPARE(env->boxes.takeOnly(), errorBox(dialog.get(), kEmpty));
    QTRY_VERIFY(edtspin1->hasFocus());
    verifyNothingChanged();
}

void SetSPinFormTest::changesThePassword_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keyPassword");
    QTest::newRow("plain") << QStringLiteral("newpass") << QStringLiteral("newpass");
    // The key gets the trimmed text, while verifiedPassword keeps what was typed, blanks included.
    QTest::newRow("blanks around go to the key trimmed")
        << QStringLiteral("  new pass  ") << QStringLiteral("new pass");
    QTest::newRow("Chinese") << QStringLiteral("新管理密码") << QStringLiteral("新管理密码");
    const QString full = QString(16, QChar(0x6C49));
    // Sixteen characters of two GBK bytes each fill the 32-byte block exactly.
    QTest::newRow("32 GBK bytes") << full << full;
}

void SetSPinFormTest::changesThePassword() {
    QFETCH(QString, typed);
    QFETCH(QString, keyPassword);
    submit(typed, typed);
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), QStringLiteral("修改管理密码成功！")));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    QVERIFY(!dialog->isVisible());
    // The key stores not the password but the MD5 of keyBlock(trimmed text, 32); the emulated
    // managementDigest is compared with that digest.
    QCOMPARE(bytesOf(env->key->state().managementDigest), opensslMd5(keyBlock(keyPassword, 32)));
    // typed is the untrimmed text, so the "blanks around" row shows the state keeps it as entered.
    QCOMPARE(env->state.verifiedPassword, typed);
}

void SetSPinFormTest::keepsToTheKeyItWasOpenedFor() {
    // A search while the dialog is open reissues the handles; the dialog's is refused.
    const KeyHandle opened = env->state.currentKey();
    QCOMPARE(env->findAndLogIn(), 0);
    // The new login gives the state a current key different from the one captured before it.
    QVERIFY(env->state.currentKey() != opened);
    const auto before = env->key->state();
    submit(QStringLiteral("newpass"), QStringLiteral("newpass"));
    QCOMPARE(env->boxes.takeOnly(),
             errorBox(dialog.get(),
                      QStringLiteral("修改管理密码失败，错误码：") +
                          QStringLiteral("21\r\r加密锁已被拔出，请插好锁后重新查找设备！")));
    // Neither the key nor the state's password changes when the stale handle is refused.
    QCOMPARE(env->key->state(), before);
    QCOMPARE(env->state.verifiedPassword, QStringLiteral("kavol"));
}

void SetSPinFormTest::deviceFailureClosesWithOk_data() {
    addDeviceFailureRows(QStringLiteral("修改管理密码失败，错误码："));
}

void SetSPinFormTest::deviceFailureClosesWithOk() {
    QFETCH(DeviceFailure, failure);
    QFETCH(QString, text);
    // Only the set-digest command fails, so the login before it stays valid.
    arrangeFailure(*env, failure, command::kSetManagementDigest);
    submit(QStringLiteral("newpass"), QStringLiteral("newpass"));
    QCOMPARE(env->boxes.takeOnly(), errorBox(dialog.get(), text));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    // After the failure the digest must still equal the one snapshotted in init.
    QCOMPARE(bytesOf(env->key->state().managementDigest), bytesOf(keyBefore.managementDigest));
    QCOMPARE(env->state.verifiedPassword, QStringLiteral("kavol"));
}

void SetSPinFormTest::enterInAnEditPressesTheActionButton() {
    typeText(edtspin1, QStringLiteral("newpass"));
    typeText(edtspin2, QStringLiteral("newpass"));
    // Return in the confirmation edit makes the change, as a click on btnSetSPin would.
    QTest::keyClick(edtspin2, Qt::Key_Return);
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), QStringLiteral("修改管理密码成功！")));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
}

void SetSPinFormTest::leavingRejects_data() {
    addLeavingRows("btncancel");
}

void SetSPinFormTest::leavingRejects() {
    QFETCH(LeaveAction, leave);
    typeText(edtspin1, QStringLiteral("newpass"));
    // Both edits hold a valid matching password, yet leaving still rejects and sends nothing.
    typeText(edtspin2, QStringLiteral("newpass"));
    leave(*dialog);
    QCOMPARE((*finished)(), QList<int>{QDialog::Rejected});
    QVERIFY(env->boxes.boxes.isEmpty());
    QCOMPARE(env->key->frameCount(), framesBefore);
}

void SetSPinFormTest::editsLimitKeyText_data() {
    addKeyTextLimitColumns();
    // Rows are added for each edit, so the limit holds for the confirmation as well as the first
    // entry.
    addKeyTextLimitRows("edtspin1");
    addKeyTextLimitRows("edtspin2");
}

void SetSPinFormTest::editsLimitKeyText() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The edit column picks which of the two edits the row types into.
    QCOMPARE(typedInto(child<QLineEdit>(dialog.get(), edit.constData()), typed), shown);
}

} // namespace lx730::console::testing

// QTEST_MAIN calls init and cleanup around each test function and data row, so each row gets a
// fresh login, snapshots and dialog.
QTEST_MAIN(lx730::console::testing::SetSPinFormTest)
#include "set_spin_form_test.moc"
