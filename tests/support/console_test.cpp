/*
 * Stands in for a user in widget tests: message boxes go to a recorder through the console's
 * handler while it lives, text arrives one key event per character, and modal dialogs are handled
 * from a zero timer.
 */
#include "support/console_test.h"

#include <QApplication>
#include <QTimer>

namespace lx730::console::testing {

MessageBoxRecorder::MessageBoxRecorder() {
    // The handler captures this, so the recorder must not move while it is installed.
    setMessageBoxHandler([this](const MessageBoxRequest& request) {
        boxes.append(request);
        if (whileShown)
            whileShown(request);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    setMessageBoxHandler(nullptr);
}

MessageBoxRequest MessageBoxRecorder::takeOnly() {
    if (boxes.size() != 1) {
        QStringList texts;
        for (const auto& box : boxes)
            texts << box.text;
        // A wrong count fails the test, listing every recorded text, and returns an empty request;
        // the recorded boxes are left as they are.
        QTest::qFail(qPrintable(QStringLiteral("expected one message box, got %1: %2")
                                    .arg(boxes.size())
                                    .arg(texts.join(QStringLiteral(" | ")))),
                     __FILE__, __LINE__);
        return {};
    }
    return boxes.takeFirst();
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
}

void onNextModalDialog(std::function<void(QDialog&)> action) {
    QTimer::singleShot(0, [action = std::move(action)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTest::qFail("no modal dialog is open", __FILE__, __LINE__);
            return;
        }
        action(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace lx730::console::testing
