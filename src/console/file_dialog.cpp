#include "console/file_dialog.h"

#include <QFileDialog>

namespace lx730::console {

namespace {

FileDialogHandler& installedHandler() {
    static FileDialogHandler handler;
    return handler;
}

QString chooseFile(const FileDialogRequest& request) {
    if (const auto& handler = installedHandler())
        return handler(request);
    const bool save = request.kind == FileDialogKind::Save;
    QFileDialog dialog(request.owner);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name that is not there may be typed in either; loading says it is missing.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The caller asks in the console's own box, so that the question comes once.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

QString chooseSaveFile(QWidget* owner, const QString& filter, const QString& defaultSuffix) {
    return chooseFile({owner, FileDialogKind::Save, filter, defaultSuffix});
}

QString chooseOpenFile(QWidget* owner, const QString& filter) {
    return chooseFile({owner, FileDialogKind::Open, filter, {}});
}

void setFileDialogHandler(FileDialogHandler handler) {
    installedHandler() = std::move(handler);
}

} // namespace lx730::console
