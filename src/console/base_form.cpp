/*
 * Base for fixed-size console dialogs. The constructor keeps only a title bar and close box, fixes
 * the client size and applies the shared console look. Every show centres the dialog on its owner
 * before Qt's own show handling runs.
 */
#include "console/base_form.h"

#include "console/widgets.h"

namespace lx730::console {

TbaseForm::TbaseForm(QWidget* owner, QSize clientSize, const QString& caption)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(caption);
    setFixedSize(clientSize);
    applyConsoleLook(this);
}

void TbaseForm::showEvent(QShowEvent* event) {
    centreOnOwner(this);
    QDialog::showEvent(event);
}

} // namespace lx730::console
