// Helpers for driving the console's real widgets in tests: message boxes are
// recorded instead of shown, and modal dialogs are handled from a timer.
#pragma once

#include "console/message_box.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

namespace lx730::console::testing {

// Takes every message box while alive; none is shown.
class MessageBoxRecorder {
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();

    QList<MessageBoxRequest> boxes;
    // Runs inside each box, as the user would act while it is open.
    std::function<void(const MessageBoxRequest&)> whileShown;

    // The only box recorded since the last take (fails the test otherwise).
    MessageBoxRequest takeOnly();
};

// Runs action on the next modal dialog once it is open; a dialog still open
// after the action is rejected, so a test never hangs on it.
void onNextModalDialog(std::function<void(QDialog&)> action);

// Types text into widget one key event per character, as a keyboard or an
// input method would deliver it (QTest::keyClicks takes only Latin-1).
void typeText(QWidget* widget, const QString& text);

// Finds a child by object name and type (fails the test when missing).
template <typename T> T* child(QObject* parent, const char* name);

} // namespace lx730::console::testing

#include "support/console_test_impl.h"
