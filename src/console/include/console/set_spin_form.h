// TSetSPinForm: changes the current key's management password.
#pragma once

#include "console/base_form.h"
#include "lx730/lx730.h"

class QLineEdit;

namespace lx730::console {

struct ConsoleState;

class TSetSPinForm : public TbaseForm {
    Q_OBJECT
  public:
    TSetSPinForm(QWidget* owner, ConsoleState& state);

    void btnSetSPinClick();

  private:
    ConsoleState& state_;
    // The key this dialog was opened for; a search since makes it unknown.
    const KeyHandle key_;
    QLineEdit* edtspin1 = nullptr;
    QLineEdit* edtspin2 = nullptr;
};

} // namespace lx730::console
