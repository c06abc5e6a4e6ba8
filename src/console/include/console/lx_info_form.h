// TlxinfoForm: the current key's information in a larger form; talks to no key.
#pragma once

#include "console/base_form.h"

class QLabel;
class QLineEdit;

namespace lx730::console {

struct ConsoleState;

class TlxinfoForm : public TbaseForm {
    Q_OBJECT
  public:
    explicit TlxinfoForm(QWidget* owner);

    // Copies the texts; later changes of the state do not show here.
    void showState(const ConsoleState& state);

  private:
    QLabel* p1 = nullptr;
    QLabel* p2 = nullptr;
    QLabel* p5 = nullptr;
    QLineEdit* edtguid = nullptr;
    QLineEdit* edtGetappid = nullptr;
};

} // namespace lx730::console
