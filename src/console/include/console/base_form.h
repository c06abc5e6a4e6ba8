// TbaseForm: the look every console dialog shares: fixed border with a close
// box only, the console's colour and font, centred on the window that owns it.
// A dialog accepted is the modal result OK (1), rejected is Cancel (2).
#pragma once

#include <QDialog>

namespace lx730::console {

class TbaseForm : public QDialog {
    Q_OBJECT
  public:
    TbaseForm(QWidget* owner, QSize clientSize, const QString& caption);

  protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace lx730::console
