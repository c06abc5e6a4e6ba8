/*
 * Dialog for writing a triple-DES key to the key device that was current when it opened, and for
 * trying encryption and decryption on that device. Each show that is not a restore refills three
 * hex editors: a zero-filled key, a fixed IV and a zero-filled 1024-byte data block. The key and
 * IV editors are fixed in size; the data editor is not. Each button copies bytes out of the
 * editors and runs the device call through keyCallSucceeded. The cipher buttons then write the
 * result back over the data editor.
 */
#include "console/des_form.h"

#include "console/console_state.h"
#include "console/hex_byte_editor.h"
#include "console/key_dialog_flow.h"
#include "console/message_box.h"
#include "console/widgets.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <string_view>

namespace lx730::console {

namespace {

// Largest length the cipher buttons handle. It is also the data editor's initial size and the
// length box's maximum.
constexpr int32_t kDataBlockSize = 1024;
constexpr std::string_view kDefaultIv = "quiet ZR";
// The IV text must be exactly the device's IV length, so it goes into the IV editor byte for byte
// and comes back out whole.
static_assert(kDefaultIv.size() == LX730_IV_SIZE);

// Takes any text while it is typed; when it is interpreted, a number out of
// range goes to the nearer bound and anything else to the minimum.
class LengthSpinBox : public QSpinBox {
  public:
    using QSpinBox::QSpinBox;

  protected:
    // Only a whole number inside the range is Acceptable. Anything else, such as empty text or
    // "9999", is Intermediate, so typing is never blocked and fixup decides later.
    QValidator::State validate(QString& text, int&) const override {
        bool isNumber = false;
        const int value = text.toInt(&isNumber);
        return isNumber && value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                                    : QValidator::Intermediate;
    }

    // With the range 8..1024, "5000" becomes "1024", "3" becomes "8" and "abc" becomes "8".
    // toLongLong lets a number too large for int still parse and clamp, so it does not fall to the
    // minimum.
    void fixup(QString& text) const override {
        bool isNumber = false;
        const qlonglong value = text.toLongLong(&isNumber);
        text = QString::number(isNumber ? std::clamp<qlonglong>(value, minimum(), maximum())
                                        : minimum());
    }
};

QFont editorFont() {
    QFont font(QStringLiteral("Courier New"));
    // The TypeWriter hint falls back to some fixed-pitch font if the named one is missing, keeping
    // hex columns aligned.
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(15);
    return font;
}

} // namespace

TDESForm::TDESForm(QWidget* owner, ConsoleState& state)
    : TbaseForm(owner, QSize(592, 576), tr("3DES算法设置")), key_(state.currentKey()) {
    setObjectName(QStringLiteral("DESForm"));
    const QFont font = editorFont();

    auto* GroupBox1 = new QGroupBox(tr("3DES密钥设置"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(13, 11, 565, 134);
    placeLabel(GroupBox1, "Label1", tr("3DES密钥(长度为24字节)"), 24, 20);
    // Eight bytes per row, a 70-pixel gutter and a ruler; the 24-byte key fills three rows. Being
    // fixed in size, the editor refuses inserting or removing bytes.
    HE3deskey = placeHexEditor(GroupBox1, "HE3deskey", {16, 35, 440, 86}, font, 8, 70, true,
                               EditorSize::Fixed);
    auto* btnset3deskey = placeButton(GroupBox1, "btnset3deskey", tr("写  入"), 473, 32);

    auto* GroupBox2 = new QGroupBox(tr("3DES测试"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(13, 155, 565, 412);
    placeLabel(GroupBox2, "Label2", tr("初始化向量(IV)："), 14, 17);
    // No ruler here; the eight IV bytes fill one row.
    HE3desiv = placeHexEditor(GroupBox2, "HE3desiv", {14, 33, 440, 43}, font, 8, 70, false,
                              EditorSize::Fixed);
    placeLabel(GroupBox2, "Label3", tr("输入数据进行加、解密，数据长度必须为8的倍数"), 16, 92);
    // This editor may change size, but runCipher reads only the first length bytes of it.
    HE3desdata = placeHexEditor(GroupBox2, "HE3desdata", {13, 109, 440, 272}, font, 8, 70, true,
                                EditorSize::Free);
    placeLabel(GroupBox2, "Label4", tr("加解密数据长度"), 467, 109);
    edtlen = new LengthSpinBox(GroupBox2);
    edtlen->setObjectName(QStringLiteral("edtlen"));
    edtlen->setGeometry(469, 125, 76, 20);
    // The step of 8 keeps arrow changes on multiples of 8 starting at 8. A typed value is only
    // clamped into range, not rounded.
    edtlen->setRange(8, kDataBlockSize);
    edtlen->setSingleStep(8);
    edtlen->setValue(64);
    auto* btn3desen = placeButton(GroupBox2, "btn3desen", tr("加  密"), 470, 169);
    auto* btn3desdn = placeButton(GroupBox2, "btn3desdn", tr("解  密"), 470, 201);

    connect(btnset3deskey, &QPushButton::clicked, this, &TDESForm::btnset3deskeyClick);
    connect(btn3desen, &QPushButton::clicked, this, &TDESForm::btn3desenClick);
    connect(btn3desdn, &QPushButton::clicked, this, &TDESForm::btn3desdnClick);
}

void TDESForm::showEvent(QShowEvent* event) {
    // A window restored from the task bar shows again without opening again.
    if (!event->spontaneous())
        FormShow();
    // The base class centres the dialog on its owner.
    TbaseForm::showEvent(event);
}

// The dialog has no cancel button: it is left only through its close box, so
// that Escape does not throw away a key or data typed into the editors.
void TDESForm::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel))
        return;
    TbaseForm::keyPressEvent(event);
}

void TDESForm::FormShow() {
    // A zero-filled array of the device's key size becomes the key editor's content.
    fillForOpening(*HE3deskey, std::array<uint8_t, LX730_TDES_KEY_SIZE>{});
    // The IV characters are reinterpreted as bytes without conversion.
    fillForOpening(*HE3desiv, std::span(reinterpret_cast<const uint8_t*>(kDefaultIv.data()),
                                        kDefaultIv.size()));
    // The full block goes in; fillForOpening also puts the caret at the start.
    fillForOpening(*HE3desdata, std::array<uint8_t, kDataBlockSize>{});
}

void TDESForm::btnset3deskeyClick() {
    uint8_t key[LX730_TDES_KEY_SIZE];
    // A failed copy, such as asking for bytes beyond what the editor holds, ends the click before
    // the device is called.
    if (!succeeded(this, HE3deskey->CopyBytesOut(key, 0, LX730_TDES_KEY_SIZE)))
        return;
    // keyCallSucceeded takes the dialog, the device call and the failure text that precedes the
    // error code.
    if (!keyCallSucceeded(
            *this, [&] { return KeySet3DesKey(key_, key); }, tr("3DES密钥设置失败，错误码：")))
        return;
    showSuccess(this, tr("3DES密钥已成功写入锁中！"));
}

void TDESForm::btn3desenClick() {
    runCipher(Key3DesEncrypt, tr("加密失败，错误码："));
}

void TDESForm::btn3desdnClick() {
    runCipher(Key3DesDecrypt, tr("解密失败，错误码："));
}

void TDESForm::runCipher(Cipher cipher, const QString& failureText) {
    // Text still being typed counts as it would once the box loses the focus.
    edtlen->interpretText();
    // For example, a typed "20" sends 20 bytes, while a typed "5" has already been fixed up to 8.
    const int32_t length = edtlen->value();
    uint8_t iv[LX730_IV_SIZE];
    // Zero-filled at full size, so the cipher always gets a buffer of kDataBlockSize whatever the
    // length.
    std::array<uint8_t, kDataBlockSize> block{};
    // Because of the short-circuit, the data is not copied when the IV copy fails. A data editor
    // holding fewer than length bytes fails the second copy, and nothing is sent.
    if (!succeeded(this, HE3desiv->CopyBytesOut(iv, 0, LX730_IV_SIZE)) ||
        !succeeded(this, HE3desdata->CopyBytesOut(block.data(), 0, length)))
        return;
    if (!keyCallSucceeded(
            *this, [&] { return cipher(key_, iv, block.data(), length); }, failureText))
        return;
    // Input is held back while the key works: the bytes copied out fit back in.
    (void)HE3desdata->CopyBytesIn(block.data(), 0, length);
    // The caret goes back to the first byte. Repaint then recomputes the scroll ranges and redraws
    // the changed bytes.
    HE3desdata->SetCaretOffset(0);
    HE3desdata->Repaint();
}

} // namespace lx730::console
