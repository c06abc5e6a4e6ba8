// TDESForm against an emulated key: the key written, the data block
// enciphered as OpenSSL's des-ede3-cbc does, failures closing the dialog.
#include "console/des_form.h"
#include "device/frame.h"
#include "hex_editor_test.h"
#include "key_dialog_test.h"

#include <QSpinBox>

#include <openssl/evp.h>

#include <numeric>

namespace lx730::console::testing {

namespace {

// Eight bytes, exactly one DES block, so in CBC this IV is chained into the first block only; the
// dialog shows these bytes in its IV editor on opening.
const Bytes kDefaultIv{'q', 'u', 'i', 'e', 't', ' ', 'Z', 'R'};

using ::lx730::testing::pattern;

// Reference cipher built directly on OpenSSL's des-ede3-cbc, so expected bytes never come from the
// dialog's own code; key is 24 bytes, iv 8, and encrypt picks the direction.
Bytes tdesCbc(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& input) {
    Bytes output(input.size());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_CipherInit_ex(context, EVP_des_ede3_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
    // With padding off the output has exactly the input's length, as the dialog ciphers its data
    // in place; a padding block would make every comparison fail.
    EVP_CIPHER_CTX_set_padding(context, 0);
    // Without padding every whole block is written by this one update call, so inputs whose length
    // is a multiple of eight need no final call; the tests pass only such inputs here.
    EVP_CipherUpdate(context, output.data(), &written, input.data(),
                     static_cast<int>(input.size()));
    EVP_CIPHER_CTX_free(context);
    return output;
}

// input with its first length bytes enciphered.
Bytes withPrefixEnciphered(bool encrypt, const Bytes& key, const Bytes& iv, Bytes input,
                           size_t length) {
    // For example, with length 64 and 1024 bytes of input, bytes 0 to 63 go through the cipher and
    // bytes 64 to 1023 come back as they were, matching the dialog's default length.
    const Bytes prefix = tdesCbc(encrypt, key, iv, Bytes(input.begin(), input.begin() + length));
    std::copy(prefix.begin(), prefix.end(), input.begin());
    return input;
}

} // namespace

// Each slot runs on a fresh logged-in emulated key and a fresh dialog made by init, so no test
// sees another's stored key, boxes or close results.
class DESFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void opensWithZeroKeyDefaultIvAndZeroDataWithoutAskingTheKey();
    void writtenKeyEncryptsAndDecryptsTheDataPrefixInCbc();
    void encryptingTwiceEncryptsTheCipherText();
    void changedIvSpoilsOnlyTheFirstDecryptedBlock();
    void lengthNotAMultipleOfEightIsRefusedByTheLibraryAndCloses();
    void deviceFailureClosesWithOk_data();
    void deviceFailureClosesWithOk();
    void shortenedEditorStopsTheClickBeforeTheKey_data();
    void shortenedEditorStopsTheClickBeforeTheKey();
    void onlyTheDataEditorChangesItsSize();
    void clickWhileTheLengthIsTypedUsesItBroughtIntoRange();
    void lengthBoxBringsTypedTextIntoRangeWhenItLosesTheFocus_data();
    void lengthBoxBringsTypedTextIntoRangeWhenItLosesTheFocus();
    void closeBoxRejects();
    void escapeDoesNotClose();
    void keyPastedAsHexIsWritten();

  private:
    THexByteEditor* editor(const char* name) { return child<THexByteEditor>(dialog.get(), name); }
    QSpinBox* lengthBox() { return child<QSpinBox>(dialog.get(), "edtlen"); }
    // Reads the 3DES key straight from the emulated device's state, not through the dialog, so
    // tests can check what actually reached the key.
    Bytes storedKey() { return bytesOf(env->key->state().tdesKey); }
    void click(const char* name) {
        QTest::mouseClick(child<QPushButton>(dialog.get(), name), Qt::LeftButton);
    }
    void typeLength(const QString& text);

    // Declared in the order init creates them; cleanup resets them the other way round, so the
    // recorder goes before the dialog it watches and the dialog before the state it was given.
    std::unique_ptr<LoggedInKey> env;
    std::unique_ptr<TDESForm> dialog;
    std::unique_ptr<FinishedResults> finished;
};

void DESFormTest::init() {
    env = std::make_unique<LoggedInKey>();
    // The device holds 0x3C bytes rather than zeros, so a test ciphering with storedKey() shows
    // the dialog used the device's key and not the zero key its editor shows.
    env->key->state().tdesKey.fill(0x3C);
    QCOMPARE(env->findAndLogIn(), 0);
    // Login traffic is cleared so that frameCount() afterwards counts only frames the dialog
    // itself sent.
    env->key->clearLog();
    dialog = std::make_unique<TDESForm>(nullptr, env->state);
    finished = std::make_unique<FinishedResults>(*dialog);
    QVERIFY(showActive(*dialog));
}

void DESFormTest::cleanup() {
    finished.reset();
    dialog.reset();
    env.reset();
}

// Select-all makes the typed text replace the current value rather than add to it; the box keeps
// the focus, so the text is not yet fixed into the value.
void DESFormTest::typeLength(const QString& text) {
    lengthBox()->setFocus();
    lengthBox()->selectAll();
    typeText(lengthBox(), text);
}

void DESFormTest::opensWithZeroKeyDefaultIvAndZeroDataWithoutAskingTheKey() {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("3DES算法设置"));
    QCOMPARE(dialog->size(), QSize(592, 576));
    // The key editor opens as 24 zero bytes even though the device holds 0x3C, and frameCount() of
    // zero below confirms the key was not read to fill it.
    QCOMPARE(contents(*editor("HE3deskey")), Bytes(24));
    QCOMPARE(contents(*editor("HE3desiv")), kDefaultIv);
    QCOMPARE(contents(*editor("HE3desdata")), Bytes(1024));
    for (const char* name : {"HE3deskey", "HE3desiv", "HE3desdata"}) {
        const HexEditModel& model = editor(name)->model();
        QCOMPARE(model.bytesPerRow(), 8);
        QCOMPARE(model.selection(), std::nullopt);
        QVERIFY(!anyMarked(model));
    }
    QCOMPARE(editor("HE3desiv")->model().gutterText(0), std::string("0x0"));
    // At eight bytes per row, row 2 starts at offset 16, shown as 0x10.
    QCOMPARE(editor("HE3deskey")->model().gutterText(2), std::string("0x10"));
    QCOMPARE(lengthBox()->value(), 64);
    QCOMPARE(lengthBox()->minimum(), 8);
    QCOMPARE(lengthBox()->maximum(), 1024);
    QCOMPARE(lengthBox()->singleStep(), 8);
    QCOMPARE(env->key->frameCount(), size_t{0});
}

// The key written and read back first, so the cipher below runs with the key the test chose.
void DESFormTest::writtenKeyEncryptsAndDecryptsTheDataPrefixInCbc() {
    const Bytes tdesKey = pattern(24, 0x41);
    QVERIFY(editor("HE3deskey")->CopyBytesIn(tdesKey.data(), 0, 24).ok());
    click("btnset3deskey");
    QCOMPARE(env->boxes.takeOnly(),
             successBox(dialog.get(), QStringLiteral("3DES密钥已成功写入锁中！")));
    QCOMPARE(storedKey(), tdesKey);

    const Bytes plain = pattern(1024, 0x07);
    THexByteEditor* data = editor("HE3desdata");
    QVERIFY(data->CopyBytesIn(plain.data(), 0, 1024).ok());
    click("btn3desen");
    // Only the first 64 bytes change; the IV editor keeps its bytes, so the last cipher block is
    // not carried over as the next IV.
    QCOMPARE(contents(*data), withPrefixEnciphered(true, tdesKey, kDefaultIv, plain, 64));
    QCOMPARE(contents(*editor("HE3desiv")), kDefaultIv);
    QCOMPARE(data->model().caretOffset(), 0);

    // The same key and IV bring the plain prefix back exactly, with no box shown and the dialog
    // still open.
    click("btn3desdn");
    QCOMPARE(contents(*data), plain);
    QVERIFY(env->boxes.boxes.isEmpty());
    QVERIFY((*finished)().isEmpty());
}

void DESFormTest::encryptingTwiceEncryptsTheCipherText() {
    // At 1024 the whole data editor is ciphered; no key is written, so the device's 0x3C key is
    // used.
    typeLength(QStringLiteral("1024"));
    const Bytes plain = pattern(1024, 0x90);
    QVERIFY(editor("HE3desdata")->CopyBytesIn(plain.data(), 0, 1024).ok());
    click("btn3desen");
    click("btn3desen");
    const Bytes once = tdesCbc(true, storedKey(), kDefaultIv, plain);
    // The second click starts again from the same IV, so the result equals the cipher of the first
    // cipher text, not a continuation of the chain.
    QCOMPARE(contents(*editor("HE3desdata")), tdesCbc(true, storedKey(), kDefaultIv, once));
}

void DESFormTest::changedIvSpoilsOnlyTheFirstDecryptedBlock() {
    const Bytes plain = pattern(1024, 0x01);
    QVERIFY(editor("HE3desdata")->CopyBytesIn(plain.data(), 0, 1024).ok());
    click("btn3desen");
    editor("HE3desiv")->SetCaretOffset(0);
    // Overwrites the first IV byte. In CBC decryption the first plain block is the deciphered
    // block XOR the IV, and every later block is XORed with the previous cipher block, so only
    // bytes 0 to 7 come out wrong.
    QTest::keyClicks(editor("HE3desiv"), QStringLiteral("00"));
    click("btn3desdn");
    const Bytes result = contents(*editor("HE3desdata"));
    QVERIFY(!std::equal(plain.begin(), plain.begin() + 8, result.begin()));
    QVERIFY(std::equal(plain.begin() + 8, plain.end(), result.begin() + 8));
}

void DESFormTest::lengthNotAMultipleOfEightIsRefusedByTheLibraryAndCloses() {
    typeLength(QStringLiteral("12"));
    click("btn3desen");
    // The box keeps 12, since its step only drives the arrows; the refusal comes from the cipher
    // itself, reported as error code 2.
    QCOMPARE(lengthBox()->value(), 12);
    QCOMPARE(env->boxes.takeOnly(),
             errorBox(dialog.get(),
                      QStringLiteral("加密失败，错误码：2\r\r请重新验证管理密码再做此操作！")));
    // The dialog closes as accepted after the error, and the data editor is left untouched.
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    QCOMPARE(contents(*editor("HE3desdata")), Bytes(1024));
}

void DESFormTest::deviceFailureClosesWithOk_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("failure");
    QTest::newRow("key") << QByteArray("btnset3deskey") << int(command::kWriteTdesKey)
                         << QStringLiteral("3DES密钥设置失败，错误码：");
    // The cipher reads the stored key from the key first.
    QTest::newRow("encrypt") << QByteArray("btn3desen") << int(command::kReadTdesKey)
                             << QStringLiteral("加密失败，错误码：");
    QTest::newRow("decrypt") << QByteArray("btn3desdn") << int(command::kReadTdesKey)
                             << QStringLiteral("解密失败，错误码：");
}

void DESFormTest::deviceFailureClosesWithOk() {
    QFETCH(QByteArray, button);
    QFETCH(int, command);
    QFETCH(QString, failure);
    // The emulated key refuses only the given command, so the failure hits exactly the step each
    // row names.
    arrangeFailure(*env, DeviceFailure::KeyRefuses, static_cast<uint8_t>(command));
    click(button.constData());
    QCOMPARE(
        env->boxes.takeOnly(),
        errorBox(dialog.get(), failure + QStringLiteral("78\r\r请重新验证管理密码再做此操作！")));
    QCOMPARE((*finished)(), QList<int>{QDialog::Accepted});
    QCOMPARE(contents(*editor("HE3desdata")), Bytes(1024));
}

void DESFormTest::shortenedEditorStopsTheClickBeforeTheKey_data() {
    QTest::addColumn<QByteArray>("shortened");
    QTest::addColumn<QString>("length");
    QTest::addColumn<bool>("encrypt");
    // The key's and the IV's editors keep their size; were they shorter, the click would stop too.
    QTest::newRow("key") << QByteArray("HE3deskey") << "64" << false;
    QTest::newRow("iv") << QByteArray("HE3desiv") << "64" << true;
    QTest::newRow("data below the length") << QByteArray("HE3desdata") << "1024" << true;
}

// The key and the IV have their sizes; the data is as long as the user makes it.
void DESFormTest::onlyTheDataEditorChangesItsSize() {
    for (const char* name : {"HE3deskey", "HE3desiv"}) {
        const int32_t size = editor(name)->DataSize();
        QTest::keyClick(editor(name), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(
            env->boxes.takeOnly(),
            errorBox(editor(name), QStringLiteral("这些数据的大小是固定的，不能插入或删除字节。")));
        // The refused delete leaves the size as it was.
        QCOMPARE(editor(name)->DataSize(), size);
    }
    QTest::keyClick(editor("HE3desdata"), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(editor("HE3desdata")->DataSize(), 1023);
    QVERIFY(env->boxes.boxes.isEmpty());
}

void DESFormTest::shortenedEditorStopsTheClickBeforeTheKey() {
    QFETCH(QByteArray, shortened);
    QFETCH(QString, length);
    QFETCH(bool, encrypt);
    typeLength(length);
    // The fixed size is lifted first, since otherwise the delete below would be refused as
    // onlyTheDataEditorChangesItsSize shows.
    editor(shortened.constData())->setNoSizeChange(false);
    QTest::keyClick(editor(shortened.constData()), Qt::Key_Delete, Qt::ControlModifier);
    // The dialog stays open, and the next click is handled as the first.
    for (int clicks = 0; clicks < 2; ++clicks) {
        click(encrypt ? "btn3desen" : "btnset3deskey");
        QCOMPARE(env->boxes.takeOnly(),
                 failureBox(dialog.get(), QStringLiteral("数据位置或长度超出数据范围。")));
        QVERIFY((*finished)().isEmpty());
    }
    // The range check stops each click before any frame is sent to the key.
    QCOMPARE(env->key->frameCount(), size_t{0});
}

void DESFormTest::clickWhileTheLengthIsTypedUsesItBroughtIntoRange() {
    // The box still has the focus, so 2000 is only typed text when the slot is called directly.
    typeLength(QStringLiteral("2000"));
    dialog->btn3desenClick();
    // The dialog brings 2000 down to the maximum 1024 and ciphers all 1024 zero bytes.
    QCOMPARE(contents(*editor("HE3desdata")), tdesCbc(true, storedKey(), kDefaultIv, Bytes(1024)));
}

void DESFormTest::lengthBoxBringsTypedTextIntoRangeWhenItLosesTheFocus_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("length");
    QTest::newRow("above") << "2000" << 1024;
    QTest::newRow("below") << "3" << 8;
    QTest::newRow("zero") << "0" << 8;
    QTest::newRow("negative") << "-16" << 8;
    QTest::newRow("not a number") << "abc" << 8;
    // 12 is in range and kept; the box does not round to its step of eight.
    QTest::newRow("not a multiple of 8") << "12" << 12;
    QTest::newRow("largest") << "1024" << 1024;
}

void DESFormTest::lengthBoxBringsTypedTextIntoRangeWhenItLosesTheFocus() {
    QFETCH(QString, typed);
    QFETCH(int, length);
    typeLength(typed);
    QVERIFY(lengthBox()->hasFocus());
    // Taking the focus away makes the box fix its typed text into a value within 8 to 1024.
    child<QPushButton>(dialog.get(), "btn3desen")->setFocus();
    QCOMPARE(lengthBox()->value(), length);
    QCOMPARE(lengthBox()->text(), QString::number(length));
}

void DESFormTest::closeBoxRejects() {
    // Closing the window, as with its close box, finishes the dialog as rejected and shows no box.
    dialog->close();
    QCOMPARE((*finished)(), QList<int>{QDialog::Rejected});
    QVERIFY(env->boxes.boxes.isEmpty());
}

void DESFormTest::escapeDoesNotClose() {
    for (const char* name : {"HE3deskey", "HE3desiv", "HE3desdata"})
        QTest::keyClick(editor(name), Qt::Key_Escape);
    QTest::keyClick(lengthBox(), Qt::Key_Escape);
    // Escape, in each editor, in the length box and in the dialog itself, leaves the dialog open
    // with no close result.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    QCOMPARE((*finished)(), QList<int>{});
}

// 48 hexadecimal digits from the clipboard fill the key editor in one go.
void DESFormTest::keyPastedAsHexIsWritten() {
    const Bytes key = pattern(LX730_TDES_KEY_SIZE, 0x31);
    QString digits;
    for (const uint8_t byte : key)
        digits += QStringLiteral("%1 ").arg(byte, 2, 16, QChar(u'0'));
    QGuiApplication::clipboard()->setText(digits);
    QTest::keyClick(editor("HE3deskey"), Qt::Key_V, Qt::ControlModifier);
    click("btnset3deskey");
    QCOMPARE(env->boxes.takeOnly().text, QStringLiteral("3DES密钥已成功写入锁中！"));
    QCOMPARE(storedKey(), key);
}

} // namespace lx730::console::testing

QTEST_MAIN(lx730::console::testing::DESFormTest)
#include "des_form_test.moc"
#include "support/test_bytes.h"
