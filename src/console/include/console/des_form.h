// TDESForm: writes a 3DES key into the current key and tries 3DES-CBC
// encryption and decryption with the key's stored key on a data block.
#pragma once

#include "console/base_form.h"
#include "lx730/lx730.h"

class QSpinBox;

namespace lx730::console {

struct ConsoleState;
class THexByteEditor;

class TDESForm : public TbaseForm {
    Q_OBJECT
  public:
    TDESForm(QWidget* owner, ConsoleState& state);

    // Fills the editors: zero key, the default IV, zero data; nothing is read from the key.
    void FormShow();
    void btnset3deskeyClick();
    void btn3desenClick();
    void btn3desdnClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    using Cipher = int32_t (*)(KeyHandle, const uint8_t*, uint8_t*, int32_t);
    void runCipher(Cipher cipher, const QString& failureText);

    // The key this dialog was opened for; a search since makes it unknown.
    const KeyHandle key_;
    THexByteEditor* HE3deskey = nullptr;
    THexByteEditor* HE3desiv = nullptr;
    THexByteEditor* HE3desdata = nullptr;
    QSpinBox* edtlen = nullptr;
};

} // namespace lx730::console
