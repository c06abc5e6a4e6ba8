/*
 * Sends the console's message boxes, each with a single OK button, either to an installed handler
 * or to a modal QMessageBox on screen. showSuccess and showError supply a fixed caption and icon.
 * setMessageBoxHandler replaces the handler held in a function-local static that every call reads.
 */
#include "messagebox.h"

#include <QMessageBox>

namespace lx730::console {

namespace {

// The static is created on first use, so a handler set before any box is shown stays in place
// until it is replaced.
MessageBoxHandler& installedHandler() {
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

void showMessage(const MessageBoxRequest& request) {
    // An empty std::function is false here and the real box is shown; a handler that is set
    // receives every box, and nothing reaches the screen.
    if (const auto& handler = installedHandler()) {
        handler(request);
        return;
    }
    // The texts break lines with bare carriage returns, which some styles show as spaces.
    QMessageBox box(request.icon == MessageIcon::Error ? QMessageBox::Critical
                                                       : QMessageBox::Information,
                    request.caption, QString(request.text).replace(QChar('\r'), QChar('\n')),
                    QMessageBox::Ok, request.owner);
    box.exec();
}

void showSuccess(QWidget* owner, const QString& text) {
    showMessage({owner, text, QStringLiteral("操作提示"), MessageIcon::Information});
}

void showError(QWidget* owner, const QString& text) {
    showMessage({owner, text, QStringLiteral("错误提示"), MessageIcon::Error});
}

void setMessageBoxHandler(MessageBoxHandler handler) { installedHandler() = std::move(handler); }

} // namespace lx730::console
