// Every message box of the console goes through here, so that tests can take
// the boxes instead of the screen (a modal box would otherwise hang a test).
#pragma once

#include "base/status.h"

#include <QString>
#include <QStringList>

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
    // A question's Yes and No captions, in the console's language.
    QStringList answers = {};
};

// A modal box owned by owner; questions go through askYesNo.
void showMessage(const MessageBoxRequest& request);
// "操作提示" with the information icon.
void showSuccess(QWidget* owner, const QString& text);
// "错误提示" with the error icon.
void showError(QWidget* owner, const QString& text);
// The box of an error that ended what the user asked for (an editor's refusal,
// a file that cannot be read or written): applicationTitle() as caption, the
// error icon, the text withFullStop. The message loop shows what escapes a
// handler in it too.
void showFailure(QWidget* owner, const QString& text);
// The console's name as its main window shows it, in the console's language.
[[nodiscard]] QString applicationTitle();
// Shows a failed status in owner's failure box.
void showIfFailed(QWidget* owner, const Status& status);
// showIfFailed, then whether the call succeeded.
[[nodiscard]] bool succeeded(QWidget* owner, const Status& status);
// text with a full stop appended when its last character sorts after "." and
// is no Chinese punctuation (none after a full stop, comma, exclamation mark,
// closing parenthesis or space): "。" after a Chinese character, else ".".
[[nodiscard]] QString withFullStop(const QString& text);
// Buttons "是(&Y)" and "否(&N)" with the question icon; true when the answer is Yes.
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
