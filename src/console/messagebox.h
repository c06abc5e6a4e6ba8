// Every message box of the console goes through here, so that tests can take
// the boxes instead of the screen (a modal box would otherwise hang a test).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lx730::console {

enum class MessageIcon { Information, Error };

struct MessageBoxRequest {
    QWidget* owner = nullptr;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Information;
};

// A modal box with a single OK button, owned by owner.
void showMessage(const MessageBoxRequest& request);
// "操作提示" with the information icon.
void showSuccess(QWidget* owner, const QString& text);
// "错误提示" with the error icon.
void showError(QWidget* owner, const QString& text);

// While set, boxes go to the handler instead of the screen.
using MessageBoxHandler = std::function<void(const MessageBoxRequest&)>;
void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace lx730::console
