// TSetUPinForm driven through its widgets against an emulated key.
#include "console/set_upin_form.h"
#include "key_dialog_test.h"
#include "support/openssl_md5.h"

#include <QSettings>
#include <QTemporaryDir>

namespace lx730::console::testing {

namespace {

// The seed the edit shows when the settings hold none; every derivation given a null seed uses it,
// so the expected passwords for those rows are built from it.
const QString kDefaultSeed = QStringLiteral("5F3C9A0E7B21D846");
// The text of the success box that every derivation shows. Tests compare whole boxes, so each
// successful derivation must show exactly this.
const QString kDerived = QStringLiteral("计算出的登录密码已成功写入锁中！");

// The login password the key derives from the management password and the seed.
QString expectedLoginPassword(const QString& managementPassword, const QString& seed) {
    // The management password comes first, and each value goes through keyBlock with 32. Swapping
    // the order or the size gives another digest, and the comparisons with the edit would fail.
    const Bytes digest =
        opensslMd5(concatenated(keyBlock(managementPassword, 32), keyBlock(seed, 32)));
    // QByteArray::toHex writes lower-case hex. A 16-byte MD5 digest therefore becomes 32
    // characters, within the 34 that edtupin allows.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()),
                                          static_cast<qsizetype>(digest.size()))
                                   .toHex());
}

// What the key keeps of a login password: the digest of its 256-byte block.
Bytes expectedLoginDigest(const QString& loginPassword) {
    // The key keeps only this digest, so tests check loginDigest against it rather than the
    // password text.
    return opensslMd5(keyBlock(loginPassword, 256));
}

} // namespace

// init gives each test a fresh logged-in emulated key and a dialog opened on it. cleanup tears
// both down and clears the settings, so a seed stored by one row never reaches the next.
class SetUPinFormTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheSeedAndTabsInTableOrder();
    void seedComesFromTheSettings_data();
    void seedComesFromTheSettings();
    void derivesAndProgramsTheLoginPassword_data();
    void derivesAndProgramsTheLoginPassword();
    void sameSeedGivesTheSamePassword();
    void managementPasswordIsTheVerifiedTextAsTyped();
    void keepsToTheKeyItWasOpenedFor();
    void blankSeedIsRefused_data();
    void blankSeedIsRefused();
    void deviceFailureClosesWithOk_data();
    void deviceFailureClosesWithOk();
    void enterInTheSeedPressesTheActionButton();
    void leavingAfterADerivationRejects_data();
    void leavingAfterADerivationRejects();
    void seedLimitsKeyText_data();
    void seedLimitsKeyText();

  private:
    void openDialog();
    void derive(const QString& seed);

    // initTestCase points QSettings and XDG_CONFIG_HOME here, so the dialog and the tests read and
    // write one private settings file.
    QTemporaryDir settingsDir;
    std::unique_ptr<LoggedInKey> env;
    std::unique_ptr<TSetUPinForm> dialog;
    // It records the results the dialog finishes with. Success leaves it empty; a device failure
    // leaves one Accepted.
    std::unique_ptr<FinishedResults> finished;
    // These do not own the edits. They point into the current dialog and are looked up again by
    // every openDialog.
    QLineEdit* edtseed = nullptr;
    QLineEdit* edtupin = nullptr;
};

void SetUPinFormTest::initTestCase() {
    // The settings file of this run only, whoever starts the program.
    QVERIFY(settingsDir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
}

void SetUPinFormTest::init() {
    env = std::make_unique<LoggedInKey>();
    // A nonzero result means no key was found or login failed, and the test stops before any
    // dialog exists.
    QCOMPARE(env->findAndLogIn(), 0);
    openDialog();
}

void SetUPinFormTest::openDialog() {
    // It is released before the dialog it was built on is replaced, so it never outlives that
    // dialog.
    finished.reset();
    // The dialog receives env->state when it is built; keepsToTheKeyItWasOpenedFor shows it stays
    // on the key that was current at that moment.
    dialog = std::make_unique<TSetUPinForm>(nullptr, env->state);
    finished = std::make_unique<FinishedResults>(*dialog);
    // The focus checks need an active window.
    QVERIFY(showActive(*dialog));
    edtseed = child<QLineEdit>(dialog.get(), "edtseed");
    edtupin = child<QLineEdit>(dialog.get(), "edtupin");
}

void SetUPinFormTest::cleanup() {
    // Teardown runs in reverse order of creation: the recorder, then the dialog, then env, whose
    // state the dialog was given.
    finished.reset();
    dialog.reset();
    env.reset();
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
              QStringLiteral("console"))
        .clear();
}

// Replaces the seed (a null seed keeps what the edit holds) and presses the button.
void SetUPinFormTest::derive(const QString& seed) {
    // A null seed differs from an empty one. QString() keeps the edit's text, while
    // QStringLiteral("") clears it and types nothing, as the "empty" row relies on.
    if (!seed.isNull()) {
        edtseed->clear();
        typeText(edtseed, seed);
    }
    // Clicking goes through the button's connection rather than calling the dialog's slot
    // directly.
    QTest::mouseClick(child<QPushButton>(dialog.get(), "btnGetUPin"), Qt::LeftButton);
}

void SetUPinFormTest::opensOnTheSeedAndTabsInTableOrder() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("登录密码修改"));
    QCOMPARE(edtseed->text(), kDefaultSeed);
    QCOMPARE(edtseed->echoMode(), QLineEdit::Normal);
    QVERIFY(edtupin->isReadOnly());
    QCOMPARE(edtupin->maxLength(), 34);
    QCOMPARE(edtupin->text(), QString());
    QTRY_VERIFY(edtseed->hasFocus());
    // From the seed, Tab visits the output edit, the button, cancel and then the seed again; each
    // key goes to whatever widget holds focus at that moment.
    for (const char* next : {"edtupin", "btnGetUPin", "btncancel", "edtseed"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
    typeText(edtupin, QStringLiteral("abc"));
    // The edit is read-only, so typed text is dropped.
    QCOMPARE(edtupin->text(), QString());
}

void SetUPinFormTest::seedComesFromTheSettings_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a seed of the user's")
        << QStringLiteral("MySeed 2024") << QStringLiteral("MySeed 2024");
    QTest::newRow("Chinese") << QStringLiteral("种子码") << QStringLiteral("种子码");
    // The key could not take these: the edit starts empty rather than holding them.
    QTest::newRow("outside GBK") << QStringLiteral("seed한") << QString();
    QTest::newRow("33 bytes") << QString(33, u'7') << QString();
}

void SetUPinFormTest::seedComesFromTheSettings() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("lx730"),
              QStringLiteral("console"))
        .setValue(QStringLiteral("defaults/seedCode"), stored);
    // The dialog from init read the settings before this value was written, so a new dialog is
    // opened to read it.
    openDialog();
    QCOMPARE(edtseed->text(), shown);
}

void SetUPinFormTest::derivesAndProgramsTheLoginPassword_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("seed");
    QTest::newRow("seed as offered") << QString() << kDefaultSeed;
    // Blanks typed around the seed must be trimmed before derivation, so the expected password
    // uses "seed 1".
    QTest::newRow("blanks around go to the key trimmed")
        << QStringLiteral("  seed 1  ") << QStringLiteral("seed 1");
    QTest::newRow("Chinese") << QStringLiteral("种子码") << QStringLiteral("种子码");
}

void SetUPinFormTest::derivesAndProgramsTheLoginPassword() {
    QFETCH(QString, typed);
    QFETCH(QString, seed);
    derive(typed);
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), kDerived));
    // With a fresh env, the management password in play is "kavol", so the expected value is
    // derived from it.
    const QString loginPassword = expectedLoginPassword(QStringLiteral("kavol"), seed);
    QCOMPARE(edtupin->text(), loginPassword);
    QCOMPARE(bytesOf(env->key->state().loginDigest), expectedLoginDigest(loginPassword));
    // Success leaves the dialog open and unfinished, ready for another derivation.
    QVERIFY(dialog->isVisible());
    QCOMPARE((*finished)(), QList<int>{});
}

void SetUPinFormTest::sameSeedGivesTheSamePassword() {
    derive(QStringLiteral("first"));
    const QString first = edtupin->text();
    // Deriving again from the seed still in the edit must give the same password.
    derive(QString());
    QCOMPARE(edtupin->text(), first);
    derive(QStringLiteral("second"));
    QVERIFY(edtupin->text() != first);
    QCOMPARE(edtupin->text(),
             expectedLoginPassword(QStringLiteral("kavol"), QStringLiteral("second")));
    QCOMPARE(bytesOf(env->key->state().loginDigest), expectedLoginDigest(edtupin->text()));
    // None of the boxes from the three derivations were taken, so all three are still there and
    // each is a success box.
    QCOMPARE(env->boxes.boxes.size(), 3);
    for (const MessageBoxRequest& box : std::as_const(env->boxes.boxes))
        QCOMPARE(box, successBox(dialog.get(), kDerived));
}

void SetUPinFormTest::managementPasswordIsTheVerifiedTextAsTyped() {
    // Typed with blanks at the change: the key holds it trimmed, the main
    // window keeps it with the blanks, and the derivation uses what it keeps.
    QCOMPARE(KeySetManagementPassword(env->state.currentKey(), "kavol2"), 0);
    // The text set by hand keeps its blanks, and the derivation must use it exactly as it stands.
    env->state.verifiedPassword = QStringLiteral(" kavol2 ");
    derive(QStringLiteral("seed"));
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), kDerived));
    QCOMPARE(edtupin->text(),
             expectedLoginPassword(QStringLiteral(" kavol2 "), QStringLiteral("seed")));
    QCOMPARE(bytesOf(env->key->state().loginDigest), expectedLoginDigest(edtupin->text()));

    // Verified as the key holds it: the same seed gives another login password.
    QCOMPARE(verifyManagementPassword(env->state, QStringLiteral("kavol2")), 0);
    derive(QStringLiteral("seed"));
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), kDerived));
    QCOMPARE(edtupin->text(),
             expectedLoginPassword(QStringLiteral("kavol2"), QStringLiteral("seed")));
}

void SetUPinFormTest::keepsToTheKeyItWasOpenedFor() {
    const KeyHandle opened = env->state.currentKey();
    // A new search hands out new handles, while the dialog still holds the one it was opened with.
    QCOMPARE(env->findAndLogIn(), 0);
    QVERIFY(env->state.currentKey() != opened);
    // The failed call must leave the key's state exactly as this snapshot.
    const auto before = env->key->state();
    derive(QStringLiteral("seed"));
    QCOMPARE(env->boxes.takeOnly(),
             errorBox(dialog.get(),
                      QStringLiteral("修改登录密码失败，错误码：") +
                          QStringLiteral("21\r\r加密锁已被拔出，请插好锁后重新查找设备！")));
    QCOMPARE(env->key->state(), before);
}

void SetUPinFormTest::blankSeedIsRefused_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QStringLiteral("");
    QTest::newRow("blanks only") << QStringLiteral("   ");
}

void SetUPinFormTest::blankSeedIsRefused() {
    QFETCH(QString, typed);
    // An unchanged frame count proves the refusal sent nothing to the key.
    const size_t frames = env->key->frameCount();
    // Focus is moved away first, so the return of focus to the seed can be seen.
    edtupin->setFocus();
    derive(typed);
    QCOMPARE(env->boxes.takeOnly(),
             errorBox(dialog.get(), QStringLiteral("种子码不能为空，请重新输入填写!")));
    QTRY_VERIFY(edtseed->hasFocus());
    QCOMPARE(env->key->frameCount(), frames);
    QCOMPARE(edtupin->text(), QString());
    QVERIFY(dialog->isVisible());
    QCOMPARE((*finished)(), QList<int>{});
}

void SetUPinFormTest::deviceFailureClosesWithOk_data() {
    addDeviceFailureRows(QStringLiteral("修改登录密码失败，错误码："));
}

void SetUPinFormTest::deviceFailureClosesWithOk() {
    QFETCH(DeviceFailure, failure);
    QFETCH(QString, text);
    // arrangeFailure makes the failure occur at the command that writes the login digest.
    arrangeFailure(*env, failure, command::kSetLoginDigest);
    derive(QStringLiteral("seed"));
    QCOMPARE(env->boxes.takeOnly(), errorBox(dialog.get(), text));
    // Unlike success or refusal, a device failure finishes the dialog once, with Accepted.
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    QCOMPARE(edtupin->text(), QString());
    QCOMPARE(bytesOf(env->key->state().loginDigest), Bytes(16, 0));
}

void SetUPinFormTest::enterInTheSeedPressesTheActionButton() {
    QTest::keyClick(edtseed, Qt::Key_Return);
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), kDerived));
    QCOMPARE(edtupin->text(), expectedLoginPassword(QStringLiteral("kavol"), kDefaultSeed));
}

void SetUPinFormTest::leavingAfterADerivationRejects_data() {
    addLeavingRows("btncancel");
}

void SetUPinFormTest::leavingAfterADerivationRejects() {
    QFETCH(LeaveAction, leave);
    // A successful derivation comes first: leaving afterwards must still finish with Rejected.
    derive(QString());
    QCOMPARE(env->boxes.takeOnly(), successBox(dialog.get(), kDerived));
    leave(*dialog);
    QCOMPARE((*finished)(), QList<int>{QDialog::Rejected});
}

void SetUPinFormTest::seedLimitsKeyText_data() {
    addKeyTextLimitColumns();
    // The shared rows are run against the seed edit only.
    addKeyTextLimitRows("edtseed");
}

void SetUPinFormTest::seedLimitsKeyText() {
    QFETCH(QByteArray, edit);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // typedInto returns the edit's text after typing, which must equal the row's shown column.
    QCOMPARE(typedInto(child<QLineEdit>(dialog.get(), edit.constData()), typed), shown);
}

} // namespace lx730::console::testing

// Because the class is declared in this file with Q_OBJECT, the moc output is included below;
// QTEST_MAIN runs every private slot.
QTEST_MAIN(lx730::console::testing::SetUPinFormTest)
#include "set_upin_form_test.moc"
