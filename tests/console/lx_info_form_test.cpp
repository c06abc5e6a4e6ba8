// TlxinfoForm showing what the main window found on an emulated key.
#include "console/lx_info_form.h"
#include "key_dialog_test.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>

namespace lx730::console::testing {

namespace {

// The two edits that show values rather than captions; the read-only and tab tests loop over this
// list, so an edit added to the form is checked only once it is listed here.
const char* const kValueEdits[] = {"edtguid", "edtGetappid"};

} // namespace

class LxinfoFormTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void showsUnknownUntilTheStateIsShown();
    void showsTheStateOfTheFoundKey();
    void valueEditsAreReadOnlyButCopyable();
    void tabSkipsTheValueEdits();
    void leavingRejects_data();
    void leavingRejects();

  private:
    // Built in init in the order env, dialog, finished, and reset in cleanup in the reverse order,
    // so finished goes before the dialog it was given and the dialog before the logged-in key.
    std::unique_ptr<LoggedInKey> env;
    std::unique_ptr<TlxinfoForm> dialog;
    std::unique_ptr<FinishedResults> finished;
};

void LxinfoFormTest::init() {
    env = std::make_unique<LoggedInKey>();
    // A code of its own, so that no field can pass for another.
    env->key->state().identificationCode = {'A', 'P', 'P', '-', '7'};
    // Zero is the result the test takes as a found and logged-in key; any other value makes
    // QCOMPARE end init, and the test function does not run.
    QCOMPARE(env->findAndLogIn(), 0);
    dialog = std::make_unique<TlxinfoForm>(nullptr);
    finished = std::make_unique<FinishedResults>(*dialog);
    QVERIFY(showActive(*dialog));
}

void LxinfoFormTest::cleanup() {
    finished.reset();
    dialog.reset();
    env.reset();
}

void LxinfoFormTest::showsUnknownUntilTheStateIsShown() {
    QCOMPARE(dialog->objectName(), QStringLiteral("lxinfoForm"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("加密锁信息"));
    QCOMPARE(child<QGroupBox>(dialog.get(), "GroupBox2")->title(), QStringLiteral("加密锁信息"));
    // Before showState nothing fills the form: all three panels keep the same placeholder and both
    // value edits are empty.
    for (const char* panel : {"p1", "p2", "p5"})
        QCOMPARE(child<QLabel>(dialog.get(), panel)->text(), QStringLiteral("未知"));
    for (const char* edit : kValueEdits)
        QCOMPARE(child<QLineEdit>(dialog.get(), edit)->text(), QString());
}

void LxinfoFormTest::showsTheStateOfTheFoundKey() {
    // The state that the search and login in init produced; every panel and edit checked below is
    // read from it.
    dialog->showState(env->state);
    const struct {
        const char* panel;
        QString text;
    } panels[] = {
        {"p1", QStringLiteral("LX730")},
        {"p2", QStringLiteral("2048 Bytes")},
        {"p5", QStringLiteral("2012-5-3")},
    };
    for (const auto& [panel, text] : panels)
        QCOMPARE(child<QLabel>(dialog.get(), panel)->text(), text);
    // The sixteen serial bytes 0x10 to 0x1f come out as 32 lower-case hex digits with no
    // separators.
    QCOMPARE(child<QLineEdit>(dialog.get(), "edtguid")->text(),
             QStringLiteral("101112131415161718191a1b1c1d1e1f"));
    QCOMPARE(child<QLineEdit>(dialog.get(), "edtGetappid")->text(), QStringLiteral("APP-7"));
}

void LxinfoFormTest::valueEditsAreReadOnlyButCopyable() {
    dialog->showState(env->state);
    for (const char* name : kValueEdits) {
        auto* edit = child<QLineEdit>(dialog.get(), name);
        const QString shown = edit->text();
        QVERIFY(edit->isReadOnly());
        // Typing and Backspace go through real key events; on a read-only edit neither changes the
        // text, which is compared with what was shown before.
        typeText(edit, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), shown);
        // Selecting and copying still work on a read-only edit, and the text reaches the
        // application clipboard unchanged.
        edit->selectAll();
        edit->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), shown);
    }
}

void LxinfoFormTest::tabSkipsTheValueEdits() {
    auto* btnok = child<QPushButton>(dialog.get(), "btnok");
    // Focus lands on btnok only once the shown dialog is active, so the check retries instead of
    // testing at once.
    QTRY_VERIFY(btnok->hasFocus());
    // Each of three Tab presses comes back to btnok, so the tab chain has no stop besides it and
    // both value edits are left out.
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(btnok->hasFocus());
    }
    // A click still focuses them, for selecting the text.
    for (const char* name : kValueEdits) {
        auto* edit = child<QLineEdit>(dialog.get(), name);
        // A left click still focuses an edit that Tab skips; QTRY_VERIFY waits until the focus
        // change has been processed.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTRY_VERIFY(edit->hasFocus());
    }
}

void LxinfoFormTest::leavingRejects_data() {
    // The rows, one per way of leaving the dialog, come from a shared helper that is given the
    // name of the dialog's button.
    addLeavingRows("btnok");
}

void LxinfoFormTest::leavingRejects() {
    QFETCH(LeaveAction, leave);
    leave(*dialog);
    // Whatever the way out, the button included, the dialog finishes exactly once and with
    // Rejected.
    QCOMPARE((*finished)(), QList<int>{QDialog::Rejected});
}

} // namespace lx730::console::testing

QTEST_MAIN(lx730::console::testing::LxinfoFormTest)
#include "lx_info_form_test.moc"
