// TSetAPPNameForm driven through its widgets against an emulated key.
#include "console/set_app_name_form.h"
#include "key_dialog_test.h"

namespace lx730::console::testing {

namespace {

// Checks the dialog that writes a new identification code to a logged-in emulated key. init logs
// in through LoggedInKey, opens TSetAPPNameForm over env->state, starts FinishedResults on it and
// notes the key's frame count. Each test then types into edtappid and presses btnSetAPPID or
// Enter. It checks together the one recorded message box, the finish results, the key's 32-byte
// code block and env->state.idCodeText. Input errors keep the dialog open and send no frame; key
// failures still close it as Accepted.
const QString kChanged = QStringLiteral("修改加密锁识别码成功！");

// Pads the expected code with zeros to the key's 32-byte block, so "APP-1" becomes its 5 bytes
// followed by 27 zero bytes, the form identificationCode is compared in.
Bytes idCodeBlock(const QByteArray& bytes) {
    Bytes block(32, 0);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

} // namespace

class SetAPPNameFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void opensOnTheEditAndTabsInTableOrder();
    void storesTheCode_data();
    void storesTheCode();
    void keepsToTheKeyItWasOpenedFor();
    void blankCodeIsRefused_data();
    void blankCodeIsRefused();
    void deviceFailureClosesWithOk_data();
    void deviceFailureClosesWithOk();
    void enterInTheEditPressesTheActionButton();
    void leavingRejects_data();
    void leavingRejects();
    void editLimitsKeyText_data();
    void editLimitsKeyText();
    void pasteKeepsWhatTypingWould_data();
    void pasteKeepsWhatTypingWould();

  private:
    void submit(const QString& code);

    std::unique_ptr<LoggedInKey> env;
    std::unique_ptr<TSetAPPNameForm> dialog;
    std::unique_ptr<FinishedResults> finished;
    QLineEdit* edtappid = nullptr;
    // Taken after login in init, so a later equal count proves the dialog itself sent nothing to
    // the key.
    size_t framesBefore = 0;
};

void SetAPPNameFormTest::init() {
    env = std::make_unique<LoggedInKey>();
    // Zero means find and login succeeded; the dialog is only built over a state that already
    // holds a logged-in key.
    QCOMPARE(env->findAndLogIn(), 0);
    dialog = std::make_unique<TSetAPPNameForm>(nullptr, env->state);
    // Made before the dialog is shown, so a finish caused by any later action is recorded.
    finished = std::make_unique<FinishedResults>(*dialog);
    QVERIFY(showActive(*dialog));
    edtappid = child<QLineEdit>(dialog.get(), "edtappid");
    framesBefore = env->key->frameCount();
}

// Destroys in the reverse of init's order: the recorder before the dialog it watches, and the
// dialog before the environment whose state it was built over.
void SetAPPNameFormTest::cleanup() {
    finished.reset();
    dialog.reset();
    env.reset();
}

// Types first and then clicks, so the dialog reads the edit's text at the moment of the click.
void SetAPPNameFormTest::submit(const QString& code) {
    typeText(edtappid, code);
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btnSetAPPID"), Qt::LeftButton);
}

void SetAPPNameFormTest::opensOnTheEditAndTabsInTableOrder() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("修改加密锁识别码"));
    QCOMPARE(edtappid->text(), QString());
    QTRY_VERIFY(edtappid->hasFocus());
    // Each Tab must land on the next name; the last step, back to edtappid, checks that the order
    // wraps around.
    for (const char* next : {"btnSetAPPID", "btncancel", "edtappid"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

void SetAPPNameFormTest::storesTheCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("ASCII") << QStringLiteral("APP-1") << QByteArray("APP-1");
    QTest::newRow("blanks around go to the key trimmed")
        << QStringLiteral("  my app  ") << QByteArray("my app");
    // Per the row name, Chinese characters reach the key as GBK bytes, with the ASCII tail
    // unchanged.
    QTest::newRow("Chinese as GBK") << QStringLiteral("中文ID") << QByteArray("\xD6\xD0\xCE\xC4ID");
    // Sixteen characters of two GBK bytes each fill the 32-byte block exactly, leaving no zero
    // padding.
    QTest::newRow("32 GBK bytes") << QString(16, QChar(0x6C49)) << QByteArray(32, '\xBA');
}

void SetAPPNameFormTest::storesTheCode() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    submit(typed);
    // takeOnly expects exactly one box, so a second message or none fails here.
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), kChanged));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    // The key holds the trimmed bytes; in the "blanks around" row this differs from the text kept
    // in the state.
    QCOMPARE(bytesOf(env->key->state().identificationCode), idCodeBlock(stored));
    // The main window shows the code as typed.
    QCOMPARE(env->state.idCodeText, typed);
}

void SetAPPNameFormTest::keepsToTheKeyItWasOpenedFor() {
    // The second findAndLogIn gives the state a new current key, so the handle captured here is
    // the one the dialog was opened with.
    const KeyHandle opened = env->state.currentKey();
    QCOMPARE(env->findAndLogIn(), 0);
    QVERIFY(env->state.currentKey() != opened);
    // The search made the dialog's handle unknown: the key is found and logged
    // in to again, but not through this dialog.
    const auto before = env->key->state();
    submit(QStringLiteral("APP-2"));
    // The stale handle is refused: the box carries the failure prefix with error code 21 and that
    // code's text, the key is unchanged, and the dialog still closes as Accepted.
    QCOMPARE(env->boxes.takeOnly(),
             errorBox(dialog.get(),
                      QStringLiteral("修改加密锁识别码失败，错误码：") +
                          QStringLiteral("21\r\r加密锁已被拔出，请插好锁后重新查找设备！")));
    QCOMPARE(env->key->state(), before);
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
}

void SetAPPNameFormTest::blankCodeIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << QStringLiteral("    ");
}

void SetAPPNameFormTest::blankCodeIsRefused() {
    QFETCH(QString, typed);
    // Focus is moved away first, so the later focus check proves the refusal itself puts focus
    // back in edtappid.
    child<QPushButton>(dialog.get(), "btncancel")->setFocus();
    submit(typed);
    QCOMPARE(env->boxes.takeOnly(),
             errorBox(dialog.get(), QStringLiteral("加密锁识别码不能为空！")));
    QTRY_VERIFY(edtappid->hasFocus());
    // No frame, and the initial all-'F' code on both key and state, show that the refusal stops
    // before any device call.
    QCOMPARE(env->key->frameCount(), framesBefore);
    QCOMPARE(bytesOf(env->key->state().identificationCode), Bytes(32, 'F'));
    QCOMPARE(env->state.idCodeText, QString(32, u'F'));
    // Unlike key failures, a blank entry leaves the dialog open with no finish result, so the user
    // can type again.
    QVERIFY(dialog->isVisible());
    QCOMPARE((*finished)(), QList<int>{});
}

void SetAPPNameFormTest::deviceFailureClosesWithOk_data() {
    // Each row from addDeviceFailureRows pairs a DeviceFailure with the expected box text, which
    // starts with this prefix.
    addDeviceFailureRows(QStringLiteral("修改加密锁识别码失败，错误码："));
}

void SetAPPNameFormTest::deviceFailureClosesWithOk() {
    QFETCH(DeviceFailure, failure);
    QFETCH(QString, text);
    // Only the write-code command fails, so login and handle stay good up to the write.
    arrangeFailure(*env, failure, command::kWriteIdCode);
    submit(QStringLiteral("APP-1"));
    QCOMPARE(env->boxes.takeOnly(), errorBox(dialog.get(), text));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    // Key and state both keep the initial code even though the dialog finished as Accepted.
    QCOMPARE(bytesOf(env->key->state().identificationCode), Bytes(32, 'F'));
    QCOMPARE(env->state.idCodeText, QString(32, u'F'));
}

void SetAPPNameFormTest::enterInTheEditPressesTheActionButton() {
    typeText(edtappid, QStringLiteral("APP-1"));
    // Enter in the edit must act like the button click, giving the same box, result and stored
    // block.
    QTest::keyClick(edtappid, Qt::Key_Enter);
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), kChanged));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    QCOMPARE(bytesOf(env->key->state().identificationCode), idCodeBlock("APP-1"));
}

void SetAPPNameFormTest::leavingRejects_data() {
    // The rows are the ways of leaving the dialog, one of them a click on btncancel.
    addLeavingRows("btncancel");
}

void SetAPPNameFormTest::leavingRejects() {
    QFETCH(LeaveAction, leave);
    typeText(edtappid, QStringLiteral("APP-1"));
    leave(*dialog);
    // Even with text typed, leaving gives Rejected, shows no box and sends no frame.
    QCOMPARE((*finished)(), QList<int>{QDialog::Rejected});
    QVERIFY(env->boxes.boxes.isEmpty());
    QCOMPARE(env->key->frameCount(), framesBefore);
}

void SetAPPNameFormTest::editLimitsKeyText_data() {
    addKeyTextLimitColumns();
    // The edit column names edtappid, so the shared limit rows run against this dialog's only
    // edit.
    addKeyTextLimitRows("edtappid");
}

void SetAPPNameFormTest::editLimitsKeyText() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // typedInto returns the text the edit shows after typing, compared with the row's expected
    // text.
    QCOMPARE(typedInto(child<QLineEdit>(dialog.get(), edit.constData()), typed), shown);
}

// A paste is held to the limit as typing is, instead of going in whole or not at all.
void SetAPPNameFormTest::pasteKeepsWhatTypingWould_data() {
    // Same rows as editLimitsKeyText, so a paste must end with the text typing the same characters
    // would show.
    addKeyTextLimitColumns();
    addKeyTextLimitRows("edtappid");
}

void SetAPPNameFormTest::pasteKeepsWhatTypingWould() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QCOMPARE(pastedInto(child<QLineEdit>(dialog.get(), edit.constData()), typed), shown);
}

} // namespace lx730::console::testing

// QTEST_MAIN runs each private slot, calling init before and cleanup after each test function and
// each data row, so every row starts from a fresh login and a new dialog.
QTEST_MAIN(lx730::console::testing::SetAPPNameFormTest)
#include "set_app_name_form_test.moc"
