// The console from the keyboard: Enter presses the focused button or the
// window's action button, Tab reaches every control, and English captions
// carry mnemonics.
#include "console/language.h"
#include "console/widgets.h"
#include "every_window.h"
#include "key_dialog_test.h"
#include "support/console_test.h"
#include "support/fake_platform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace lx730::console;
using lx730::UiLanguage;
using lx730::console::testing::child;
using lx730::console::testing::MessageBoxRecorder;
using lx730::console::testing::openEveryDialog;

namespace {

// Builds the failure message from the class name of the widget's window and the widget's object
// name, so a failed check shows where the control lives. An unnamed widget leaves only the class
// and a trailing space.
QString nameOf(const QWidget* widget) {
    return widget->window()->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
}

// A control the user works with, which Tab must reach. A read-only box shows a
// value only; the parts of a table or an editor are reached through it.
bool isControl(const QWidget* widget) {
    // Walks every ancestor. Anything inside a scroll area, such as a tree's viewport or a table's
    // parts, is reached by tabbing to that area, so it is not a control of its own.
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(parent))
            return false;
    // A line edit counts only when it is editable, because a read-only one shows a value and needs
    // no Tab stop.
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return !edit->isReadOnly();
    // Otherwise, buttons of any kind and the scroll areas themselves (trees, tables, editors)
    // count. Labels, group boxes and plain containers do not.
    return qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QAbstractScrollArea*>(widget);
}

// The main window and every dialog over it.
std::vector<QWidget*> everyWindow(TMainForm& form,
                                  const std::vector<std::unique_ptr<QWidget>>& dialogs) {
    // The main window comes first, then the dialogs in the order given. The pointers borrow from
    // the form and from the unique_ptrs, so the list must not outlive either.
    std::vector<QWidget*> windows{&form};
    for (const auto& dialog : dialogs)
        windows.push_back(dialog.get());
    return windows;
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

  private slots:
    // Installs the console's style once, before any slot builds a window, so focus policies and
    // defaults are checked under the style the console sets up.
    void initTestCase() { installConsoleStyle(*qApp); }

    // The action button of the windows that have one; none where a window
    // has several actions.
    void defaultButtons() {
        const lx730::testing::FakePlatform platform;
        TMainForm form;
        // The keys are the class names that metaObject reports, with the namespace included. A
        // dialog missing from this map must end up with no default button at all.
        const QHash<QString, QString> expected{
            {QStringLiteral("lx730::console::TSetSPinForm"), QStringLiteral("btnSetSPin")},
            {QStringLiteral("lx730::console::TSetAPPNameForm"), QStringLiteral("btnSetAPPID")},
            {QStringLiteral("lx730::console::TSetUPinForm"), QStringLiteral("btnGetUPin")},
            {QStringLiteral("lx730::console::TlxinfoForm"), QStringLiteral("btnok")},
            {QStringLiteral("lx730::console::THelpForm"), QStringLiteral("Button1")},
        };
        for (const auto& dialog : openEveryDialog(form)) {
            const QString window = QString::fromLatin1(dialog->metaObject()->className());
            QStringList defaults;
            // findChildren also searches nested children, so a second default button or a stray
            // one makes the list differ from the expected one.
            for (const QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isDefault())
                    defaults << button->objectName();
            // value() gives an empty string for a window that is not listed, and the comparison
            // below turns that into an empty expected list.
            const QString action = expected.value(window);
            QVERIFY2(defaults == (action.isEmpty() ? QStringList{} : QStringList{action}),
                     qPrintable(window + QStringLiteral(": ") + defaults.join(u',')));
        }
    }

    // In the main window, which is no dialog, as in a dialog.
    void enterPressesTheFocusedButton() {
        lx730::testing::FakePlatform platform;
        // With a key plugged in, Find fills the tree's first item with five children. That count
        // is the sign that Return really clicked the button.
        platform.plugKey();
        MessageBoxRecorder boxes;
        TMainForm form;
        QVERIFY(testing::showActive(form));
        auto* find = child<QPushButton>(&form, "btnfind");
        find->setFocus();
        // Outside a QDialog, a QPushButton does not react to Return on its own, so this checks the
        // console's own handling in the main window.
        QTest::keyClick(find, Qt::Key_Return);
        QCOMPARE(child<QTreeWidget>(&form, "TreeView")->topLevelItem(0)->childCount(), 5);

        // Return on the focused Cancel must reject the dialog, not fire its default button
        // btnSetSPin.
        TSetSPinForm dialog(&form, form.state());
        QVERIFY(testing::showActive(dialog));
        auto* cancel = child<QPushButton>(&dialog, "btncancel");
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        QCOMPARE(dialog.result(), int{QDialog::Rejected});
        QVERIFY(!dialog.isVisible());
    }

    void tabReachesEveryControl() {
        const lx730::testing::FakePlatform platform;
        TMainForm form;
        const auto dialogs = openEveryDialog(form);
        for (QWidget* window : everyWindow(form, dialogs))
            for (const QWidget* widget : window->findChildren<QWidget*>())
                if (isControl(widget) && !widget->isHidden())
                    QVERIFY2(widget->focusPolicy() & Qt::TabFocus, qPrintable(nameOf(widget)));
    }

    void englishButtonsCarryMnemonics() {
        QVERIFY(installTranslations(*qApp, UiLanguage::English));
        const lx730::testing::FakePlatform platform;
        TMainForm form;
        const auto dialogs = openEveryDialog(form);
        for (QWidget* window : everyWindow(form, dialogs))
            for (const QPushButton* button : window->findChildren<QPushButton*>())
                QVERIFY2(
                    !QKeySequence::mnemonic(button->text()).isEmpty(),
                    qPrintable(nameOf(button) + QStringLiteral(" \"") + button->text() + u'"'));
        // Puts the Chinese translation back for the slots and tests that run after this one.
        QVERIFY(installTranslations(*qApp, UiLanguage::Chinese));
    }
};

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
