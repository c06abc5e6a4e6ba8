// THelpForm: a fixed page of notes on using the console.
#pragma once

#include <QDialog>

namespace lx730::console {

class THelpForm : public QDialog {
    Q_OBJECT
  public:
    explicit THelpForm(QWidget* owner);

  protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace lx730::console
