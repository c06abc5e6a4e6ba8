// TSetAPPNameForm: writes a new identification code into the current key.
#pragma once

#include "console/base_form.h"
#include "lx730/lx730.h"

class QLineEdit;

namespace lx730::console {

struct ConsoleState;

class TSetAPPNameForm : public TbaseForm {
    Q_OBJECT
  public:
    TSetAPPNameForm(QWidget* owner, ConsoleState& state);

    void btnSetAPPIDClick();

  private:
    ConsoleState& state_;
    // The key this dialog was opened for; a search since makes it unknown.
    const KeyHandle key_;
    QLineEdit* edtappid = nullptr;
};

} // namespace lx730::console
