// TSetSPinForm: changes the current key's management password.
#pragma once

#include "console/base_form.h"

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
    QLineEdit* edtspin1 = nullptr;
    QLineEdit* edtspin2 = nullptr;
};

} // namespace lx730::console
