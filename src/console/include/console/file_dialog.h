// Every file dialog of the console goes through here, so that tests can
// answer them instead of the screen (a modal dialog would otherwise hang a test).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lx730::console {

enum class FileDialogKind { Save, Open };

struct FileDialogRequest {
    QWidget* owner = nullptr;
    FileDialogKind kind = FileDialogKind::Open;
    QString filter;        // "Description (*.ext)"
    QString defaultSuffix; // given to a name typed without one (save only)
};

// The chosen file's path; empty when the dialog was cancelled. The save
// dialog leaves asking about an existing file to the caller.
[[nodiscard]] QString chooseSaveFile(QWidget* owner, const QString& filter,
                                     const QString& defaultSuffix);
[[nodiscard]] QString chooseOpenFile(QWidget* owner, const QString& filter);

// While set, dialogs go to the handler, which returns the chosen path or an
// empty text for Cancel.
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;
void setFileDialogHandler(FileDialogHandler handler);

} // namespace lx730::console
