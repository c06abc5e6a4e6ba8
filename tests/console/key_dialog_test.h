// What the tests of the console's dialogs share: an emulated key found and
// logged in to as the main window leaves it before opening a key dialog,
// expected message boxes, and the rows of the cases the dialogs have in common.
#pragma once

#include "console/console_state.h"
#include "console/key_text_input.h"
#include "support/console_test.h"
#include "support/fake_platform.h"
#include "support/test_bytes.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace lx730::console {

inline bool operator==(const MessageBoxRequest& a, const MessageBoxRequest& b) {
    return a.owner == b.owner && a.text == b.text && a.caption == b.caption && a.icon == b.icon;
}

// Lets QCOMPARE print a box that differs.
inline char* toString(const MessageBoxRequest& box) {
    const QString owner = box.owner ? box.owner->objectName() + QStringLiteral("/") +
                                          box.owner->metaObject()->className()
                                    : QStringLiteral("none");
    return QTest::toString(QStringLiteral("[%1] %2 (%3, owner %4)")
                               .arg(box.caption, box.text,
                                    box.icon == MessageIcon::Error ? QStringLiteral("error")
                                                                   : QStringLiteral("information"),
                                    owner));
}

} // namespace lx730::console

namespace lx730::console::testing {

using Bytes = std::vector<uint8_t>;

inline MessageBoxRequest errorBox(QWidget* owner, const QString& text) {
    return {owner, text, QStringLiteral("错误提示"), MessageIcon::Error};
}

// The box of an editor's refusal or a file error: the console's name as caption.
inline MessageBoxRequest failureBox(QWidget* owner, const QString& text) {
    return {owner, text, applicationTitle(), MessageIcon::Error};
}

inline MessageBoxRequest successBox(QWidget* owner, const QString& text) {
    return {owner, text, QStringLiteral("操作提示"), MessageIcon::Information};
}

// An emulated key, found and logged in to with the factory password by
// findAndLogIn(); message boxes are recorded while it lives.
struct LoggedInKey {
    // The first failing result of the search and the login, or 0.
    int32_t findAndLogIn() {
        if (const int32_t found = findCurrentKey(state); found != 0)
            return found;
        return verifyManagementPassword(state, QStringLiteral("kavol"));
    }

    lx730::testing::FakePlatform platform;
    std::shared_ptr<keysim::EmulatedKey> key = platform.plugKey();
    ConsoleState state;
    MessageBoxRecorder boxes;
};

// Shows a dialog as the active window, which focus needs.
[[nodiscard]] inline bool showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The results a dialog has finished with, in order; empty while it is open.
class FinishedResults {
  public:
    explicit FinishedResults(QDialog& dialog) : finished_(&dialog, &QDialog::finished) {}

    QList<int> operator()() const {
        QList<int> results;
        for (const QList<QVariant>& arguments : finished_)
            results.append(arguments.at(0).toInt());
        return results;
    }

  private:
    QSignalSpy finished_;
};

// The GBK bytes of text, zero-padded to size as the key takes texts.
inline Bytes keyBlock(const QString& text, size_t size) {
    const std::string bytes = toKeyText(text).value();
    Bytes block(size, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), size), block.begin());
    return block;
}

inline Bytes concatenated(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

using ::lx730::testing::bytesOf;

// Columns for a test of GBK-limited edits: edit (object name), typed and
// shown (what the edit holds afterwards); one set of rows per edit.
inline void addKeyTextLimitColumns() {
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
}

inline void addKeyTextLimitRows(const char* edit) {
    const QString chinese16 = QString(16, QChar(0x6C49)); // 汉, two GBK bytes
    const QString ascii31 = QString(31, u'a');
    const auto row = [edit](const char* name, const QString& typed, const QString& shown) {
        QTest::newRow(
            qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(edit), QLatin1String(name))))
            << QByteArray(edit) << typed << shown;
    };
    row("16 Chinese characters fit", chinese16, chinese16);
    row("the 17th Chinese character is refused", chinese16 + QChar(0x6C49), chinese16);
    row("a Chinese character does not fit in one byte", ascii31 + QChar(0x6C49), ascii31);
    row("the 33rd ASCII character is refused", ascii31 + QStringLiteral("bc"),
        ascii31 + QStringLiteral("b"));
    row("a character outside GBK is refused", QStringLiteral("ab한cd"), QStringLiteral("abcd"));
    row("blanks count as bytes", ascii31.left(30) + QStringLiteral("  x"),
        ascii31.left(30) + QStringLiteral("  "));
}

// Ways a key operation fails once its dialog is open.
enum class DeviceFailure { KeyRefuses, NoLogin, KeyRemoved };

// Rows for a device-failure test: columns failure and text, the box expected
// for failureText.
inline void addDeviceFailureRows(const QString& failureText) {
    QTest::addColumn<DeviceFailure>("failure");
    QTest::addColumn<QString>("text");
    // 78 is the key's own "not logged in" status; 25 the host's missing login.
    const QString advice = QStringLiteral("\r\r请重新验证管理密码再做此操作！");
    QTest::newRow("the key refuses the command")
        << DeviceFailure::KeyRefuses << failureText + QStringLiteral("78") + advice;
    QTest::newRow("a failed verification since the login ended it")
        << DeviceFailure::NoLogin << failureText + QStringLiteral("25") + advice;
    // 16: the feature report could not be written to the device.
    QTest::newRow("the key is pulled out")
        << DeviceFailure::KeyRemoved
        << failureText + QStringLiteral("16\r\r加密锁已被拔出，请插好锁后重新查找设备！");
}

// Makes the next `command` to env's key fail as failure says.
inline void arrangeFailure(LoggedInKey& env, DeviceFailure failure, uint8_t command) {
    switch (failure) {
    case DeviceFailure::KeyRefuses:
        env.key->addFault({keysim::FaultKind::Status, command, 0, 1, keysim::status::kNotLoggedIn});
        break;
    case DeviceFailure::NoLogin:
        QCOMPARE(KeyVerifyManagementPassword(env.state.currentKey(), "wrong"), 79);
        break;
    case DeviceFailure::KeyRemoved:
        env.platform.unplug(env.key);
        break;
    }
}

using LeaveAction = std::function<void(QDialog&)>;

// Rows for a test of the ways out that cancel: column leave.
inline void addLeavingRows(const char* cancelButton) {
    QTest::addColumn<LeaveAction>("leave");
    QTest::newRow(cancelButton) << LeaveAction([cancelButton](QDialog& dialog) {
        QTest::mouseClick(child<QPushButton>(&dialog, cancelButton), Qt::LeftButton);
    });
    QTest::newRow("Escape") << LeaveAction([](QDialog& dialog) {
        QWidget* focused = dialog.focusWidget();
        QTest::keyClick(focused ? focused : &dialog, Qt::Key_Escape);
    });
    QTest::newRow("close box") << LeaveAction([](QDialog& dialog) { dialog.close(); });
}

// What an emptied edit holds after pasting text into it with Ctrl+V.
inline QString pastedInto(QLineEdit* edit, const QString& text) {
    edit->clear();
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    return edit->text();
}

// What an emptied edit holds after typing text into it.
inline QString typedInto(QLineEdit* edit, const QString& text) {
    edit->clear();
    typeText(edit, text);
    return edit->text();
}

} // namespace lx730::console::testing
