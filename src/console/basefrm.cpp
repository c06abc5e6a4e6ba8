/*
 * Base for fixed-size console dialogs. It keeps a title bar and close box only, fixes the size and
 * applies the console look. Each show centres the dialog on its owner's top-level frame.
 */
#include "basefrm.h"

#include "widgets.h"

namespace lx730::console {

TbaseForm::TbaseForm(QWidget* owner, QSize clientSize, const QString& caption)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(caption);
    setFixedSize(clientSize);
    applyConsoleLook(this);
}

void TbaseForm::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) {
        const QRect ownerFrame = owner->window()->frameGeometry();
        // rect() is in local coordinates, so its centre is half the size. For example, a 400×300
        // dialog over a frame centred at (800,500) moves to (600,350).
        move(ownerFrame.center() - rect().center());
    }
    QDialog::showEvent(event);
}

} // namespace lx730::console
