// TSetUPinForm: derives the login password from the verified management
// password and a seed code, programs it into the key and shows it.
#pragma once

#include "console/base_form.h"
#include "lx730/lx730.h"

class QLineEdit;

namespace lx730::console {

struct ConsoleState;

class TSetUPinForm : public TbaseForm {
    Q_OBJECT
  public:
    TSetUPinForm(QWidget* owner, ConsoleState& state);

    void btnGetUPinClick();

  private:
    ConsoleState& state_;
    // The key this dialog was opened for; a search since makes it unknown.
    const KeyHandle key_;
    QLineEdit* edtseed = nullptr;
    QLineEdit* edtupin = nullptr;
};

} // namespace lx730::console
