// Every message box of the console goes through here, so that tests can take
// the boxes instead of the screen (a modal box would otherwise hang a test).
#pragma once

#include <QString>

#include <functional>
#include <type_traits>

class QWidget;

namespace lx730::console {

enum class MessageIcon { Information, Error, Question, NoIcon };
enum class MessageButtons { Ok, YesNo };

struct MessageBoxRequest {
    QWidget* owner = nullptr;
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
};

// A modal box owned by owner; questions go through askYesNo.
void showMessage(const MessageBoxRequest& request);
// "操作提示" with the information icon.
void showSuccess(QWidget* owner, const QString& text);
// "错误提示" with the error icon.
void showError(QWidget* owner, const QString& text);
// Buttons "&Yes" and "&No" with the question icon; true when the answer is Yes.
[[nodiscard]] bool askYesNo(QWidget* owner, const QString& text, const QString& caption);

// While set, boxes go to the handler instead of the screen; it answers a
// Yes/No box with true for Yes.
using MessageBoxHandler = std::function<bool(const MessageBoxRequest&)>;
void setMessageBoxHandler(MessageBoxHandler handler);
// A handler that only takes the boxes answers No to every question.
template <typename Handler>
requires std::is_void_v<std::invoke_result_t<Handler&, const MessageBoxRequest&>>
void setMessageBoxHandler(Handler handler) {
    setMessageBoxHandler(
        MessageBoxHandler([handler = std::move(handler)](const MessageBoxRequest& request) mutable {
            handler(request);
            return false;
        }));
}

} // namespace lx730::console
