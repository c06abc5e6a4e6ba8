// The main window driven through its real widgets against emulated keys.
#include "console/artwork.h"
#include "console/des_form.h"
#include "console/hex_byte_editor.h"
#include "console/main_form.h"
#include "console/widgets.h"
#include "device/frame.h"
#include "support/console_test.h"
#include "support/fake_platform.h"
#include "support/test_bytes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace lx730;
using namespace lx730::console;
using lx730::console::testing::child;
using lx730::console::testing::MessageBoxRecorder;
using lx730::console::testing::onNextModalDialog;
using lx730::testing::bytesOf;
using Bytes = std::vector<uint8_t>;

namespace {

// The five buttons that a verified password unlocks; verifyButtons checks all of them against one
// flag, and the tab test lists them in another order.
const char* const kOperationButtons[] = {"btnsetspin", "btnsetUPin", "btnsetappname", "btnstorage",
                                         "btn3des"};

// QTreeWidgetItemIterator walks depth first, so the list is each top-level item followed by its
// children, column 0 only; an empty tree gives an empty list.
QStringList treeTexts(QTreeWidget* tree) {
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<lx730::testing::FakePlatform> platform;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<MessageBoxRecorder> boxes;

    // Widgets are looked up by object name on every call, so the helpers stay correct after init
    // builds a new form.
    QPushButton* button(const char* name) { return child<QPushButton>(form.get(), name); }
    QTreeWidget* tree() { return child<QTreeWidget>(form.get(), "TreeView"); }
    QLineEdit* passwordBox() { return child<QLineEdit>(form.get(), "edtspin"); }

    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    // Enabled states of btncheckspin and of the five operation buttons.
    void verifyButtons(bool verify, bool operations) {
        QCOMPARE(button("btncheckspin")->isEnabled(), verify);
        // QVERIFY2 carries the button's name, so a failure says which of the five is off.
        for (const char* name : kOperationButtons)
            QVERIFY2(button(name)->isEnabled() == operations, name);
    }

    void findAndLogIn() {
        // Needs a key plugged first; the password verified is whatever the password box holds, the
        // factory one unless a test changed it, and takeOnly demands exactly one box.
        click("btnfind");
        click("btncheckspin");
        QCOMPARE(boxes->takeOnly().text, QStringLiteral("验证管理密码成功"));
        verifyButtons(true, true);
    }

    void doubleClickTree(QPoint pos) {
        // Positions are viewport coordinates, which is what visualItemRect returns, so callers
        // pass the centre of an item's rectangle.
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, pos);
    }

    // A plug or unplug posts the monitor's rescan: one pass of the event loop runs it.
    static void deliverPlugNotifications() { QCoreApplication::processEvents(); }

  private slots:
    // The style is set on the whole application once, before any form of any test is built.
    void initTestCase() { installConsoleStyle(*qApp); }

    void init() {
        // The fake platform is created before the form, so the form works against it from
        // construction; cleanup tears everything down in the reverse order.
        platform = std::make_unique<lx730::testing::FakePlatform>();
        boxes = std::make_unique<MessageBoxRecorder>();
        form = std::make_unique<TMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        form.reset();
        boxes.reset();
        platform.reset();
    }

    void startsWithTheInitialTreeAndOnlySearchAvailable() {
        QCOMPARE(form->windowTitle(), QStringLiteral("LX730管理工具"));
        // The size is fixed in pixels, and the captions test below also checks exact control
        // rectangles.
        QCOMPARE(form->size(), QSize(592, 472));
        QCOMPARE(treeTexts(tree()), QStringList{QStringLiteral("请查找设备，只支持单锁设置")});
        verifyButtons(false, false);
        QVERIFY(button("btnfind")->isEnabled());
        QVERIFY(button("btnproduce")->isEnabled());
        QVERIFY(button("btnhelp")->isHidden());
        QCOMPARE(passwordBox()->text(), QStringLiteral("kavol"));
        QCOMPARE(passwordBox()->echoMode(), QLineEdit::Password);
        // The mask character comes from the password box's style, compared as an int because
        // styleHint returns one.
        QCOMPARE(passwordBox()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                   passwordBox()),
                 int{'*'});
        QVERIFY(boxes->boxes.isEmpty());
    }

    void opensCentredOnTheScreen() {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Up to 4 pixels of summed horizontal and vertical offset between the frame's centre and
        // the available area's centre pass; on failure the message prints the centre actually
        // found.
        QVERIFY2((form->frameGeometry().center() - screen.center()).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("window centre %1,%2")
                                .arg(form->frameGeometry().center().x())
                                .arg(form->frameGeometry().center().y())));
    }

    // Sharp at 2x: the banner and the tree's icons have the pixels for it.
    void picturesAreDrawnForTwiceTheScale() {
        // Asked for 100 by 50 at ratio 2.0, the banner holds 200 by 100 device pixels and keeps
        // the ratio, so it draws at its logical size.
        const QPixmap banner = bannerPixmap(QSize(100, 50), 2.0);
        QCOMPARE(banner.size(), QSize(200, 100));
        QCOMPARE(banner.devicePixelRatio(), 2.0);
        // In the same way, each 16 by 16 icon asked for at ratio 2.0 must give a 32 by 32 pixmap,
        // for both the box and the check icon.
        for (const QIcon& icon : {boxIcon(), checkIcon()})
            QCOMPARE(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    }

    // Each row names a button, its caption and its geometry relative to its parent; btnhelp is
    // hidden but still placed.
    void controlsCarryTheirCaptionsAndPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("place");
        QTest::newRow("btnfind") << "btnfind"
                                 << "查找设备" << QRect(8, 13, 100, 25);
        QTest::newRow("btncheckspin") << "btncheckspin"
                                      << "验证管理密码" << QRect(461, 14, 120, 25);
        QTest::newRow("btnsetspin") << "btnsetspin"
                                    << "1.修改管理密码" << QRect(461, 49, 120, 25);
        QTest::newRow("btnsetappname") << "btnsetappname"
                                       << "2.修改  识别码" << QRect(461, 83, 120, 25);
        QTest::newRow("btnsetUPin") << "btnsetUPin"
                                    << "3.修改登录密码" << QRect(461, 117, 120, 25);
        QTest::newRow("btnstorage") << "btnstorage"
                                    << "4.存储区 读 写" << QRect(461, 151, 120, 25);
        QTest::newRow("btn3des") << "btn3des"
                                 << "5.3DES算法设置" << QRect(461, 185, 120, 25);
        QTest::newRow("btnhelp") << "btnhelp"
                                 << "帮  助" << QRect(270, 440, 75, 25);
        QTest::newRow("btnproduce") << "btnproduce"
                                    << "单锁生产" << QRect(425, 440, 75, 25);
        QTest::newRow("btnexit") << "btnexit"
                                 << "退  出" << QRect(508, 440, 75, 25);
    }

    void controlsCarryTheirCaptionsAndPlaces() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, place);
        auto* control = child<QPushButton>(form.get(), qPrintable(name));
        QCOMPARE(control->text(), caption);
        QCOMPARE(control->geometry(), place);
    }

    void tabVisitsTheControlsInTheirOrder() {
        platform->plugKey();
        findAndLogIn();
        // The order Tab takes after a login, when every operation button is enabled, starting from
        // btnsetspin.
        const char* const order[] = {"btnsetspin", "btnsetappname", "btnsetUPin",   "btnstorage",
                                     "btn3des",    "TreeView",      "btncheckspin", "edtspin",
                                     "btnfind",    "btnexit",       "btnproduce"};
        QWidget* widget = button("btnsetspin");
        // The walk starts from order[0], so the index begins at 1 and each step is compared with
        // the next expected name.
        for (size_t i = 1; i < std::size(order); ++i) {
            widget = widget->nextInFocusChain();
            // nextInFocusChain also returns widgets that Tab passes over, so hidden, disabled and
            // NoFocus ones are skipped here; btnhelp is hidden and never appears in the order.
            while (!widget->isVisible() || !widget->isEnabled() ||
                   widget->focusPolicy() == Qt::NoFocus)
                widget = widget->nextInFocusChain();
            QCOMPARE(widget->objectName(), QString::fromLatin1(order[i]));
        }
    }

    void searchWithoutKeyShowsNotFoundAndNoBox() {
        click("btnfind");
        // Without a key the tree holds a single line, and neither verification nor any operation
        // is offered.
        QCOMPARE(treeTexts(tree()), QStringList{QStringLiteral("未找到请插锁重试！")});
        verifyButtons(false, false);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void searchShowsTheFirstKeysTree() {
        // Two keys are plugged; the tree must show the first one's serial, 10 to 1f, and nothing
        // of the second's.
        auto first = platform->plugKey(1);
        platform->plugKey(2);
        click("btnfind");
        // The identification code the emulated key starts with, 32 F characters, is both the
        // root's text and the value on the last line.
        const QString ids(32, QChar('F'));
        QCOMPARE(treeTexts(tree()), (QStringList{ids, QStringLiteral("加密锁型号：    LX730"),
                                                 QStringLiteral("存储区大小：    2048 Bytes"),
                                                 QStringLiteral("生产日期：      2012-5-3"),
                                                 QStringLiteral("加密锁序列号：  "
                                                                "101112131415161718191a1b1c1d1e1f"),
                                                 QStringLiteral("加密锁识别码：  ") + ids}));
        // The model line, the root's first child, becomes current and the root is expanded;
        // verification is offered, but the operations stay locked until a login.
        QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("加密锁型号：    LX730"));
        QVERIFY(tree()->topLevelItem(0)->isExpanded());
        verifyButtons(true, false);
        QVERIFY(boxes->boxes.isEmpty());
    }

    void aReadThatFailsDuringTheSearchShowsAnEmptyText() {
        auto key = platform->plugKey(1);
        // A status fault on the command its fields name makes a read during the search fail; the
        // search still fills the tree, with the serial line showing its label and nothing after it
        // and the date line showing 200-0-0.
        key->addFault({keysim::FaultKind::Status, 0x73, 0, 10, 0x03});
        click("btnfind");
        QCOMPARE(tree()->topLevelItem(0)->child(3)->text(0), QStringLiteral("加密锁序列号：  "));
        QCOMPARE(tree()->topLevelItem(0)->child(2)->text(0),
                 QStringLiteral("生产日期：      200-0-0"));
    }

    void verificationUnlocksTheOperations() {
        platform->plugKey();
        findAndLogIn();
        // The password that succeeded is stored as the form's verified password.
        QCOMPARE(form->state().verifiedPassword, QStringLiteral("kavol"));
    }

    // Blanks and all: the factory password with a blank fails, and one that
    // another tool stored with blanks around it logs in.
    void passwordIsVerifiedExactlyAsTyped() {
        platform->plugKey();
        findAndLogIn();
        // With a trailing blank the same factory password fails with code 79, then succeeds again
        // when typed without it.
        passwordBox()->setText(QStringLiteral("kavol "));
        click("btncheckspin");
        QCOMPARE(boxes->takeOnly().text, QStringLiteral("验证管理密码失败　错误码：79"));
        passwordBox()->setText(QStringLiteral("kavol"));
        click("btncheckspin");
        QCOMPARE(boxes->takeOnly().text, QStringLiteral("验证管理密码成功"));

        // The password is changed through the library on the form's current key; the leading blank
        // and the tab are kept when it is verified and stored.
        QCOMPARE(KeySetManagementPassword(form->state().currentKey(), " pw\t"), 0);
        passwordBox()->setText(QStringLiteral(" pw\t"));
        click("btncheckspin");
        QCOMPARE(boxes->takeOnly().text, QStringLiteral("验证管理密码成功"));
        QCOMPARE(form->state().verifiedPassword, QStringLiteral(" pw\t"));
    }

    void failedVerificationReportsTheCodeAndKeepsOnlyVerify() {
        platform->plugKey();
        findAndLogIn();
        passwordBox()->setText(QStringLiteral("wrong"));
        click("btncheckspin");
        // One failure box with its caption and error icon; the earlier verified password stays
        // stored, and only btncheckspin stays enabled.
        const MessageBoxRequest box = boxes->takeOnly();
        QCOMPARE(box.text, QStringLiteral("验证管理密码失败　错误码：79"));
        QCOMPARE(box.caption, QStringLiteral("错误提示"));
        QCOMPARE(box.icon, MessageIcon::Error);
        verifyButtons(true, false);
        QCOMPARE(form->state().verifiedPassword, QStringLiteral("kavol"));
    }

    void enterBeforeAnySearchVerifiesTheUnknownHandle() {
        // Return in the password box starts a verification although no search ran, and the failure
        // reports code 21; btncheckspin is then enabled, the operations are not.
        QTest::keyClick(passwordBox(), Qt::Key_Return);
        QCOMPARE(boxes->takeOnly().text, QStringLiteral("验证管理密码失败　错误码：21"));
        verifyButtons(true, false);
    }

    void searchAgainAfterLoginLocksTheOperations() {
        platform->plugKey();
        findAndLogIn();
        // A new search over the same key takes the login away, so verification must be done again.
        click("btnfind");
        verifyButtons(true, false);
    }

    // The next key is not slipped in under the removed one's place: the user
    // searches to see it.
    void unplugOfTheShownKeySaysItIsGone() {
        auto first = platform->plugKey(1);
        auto second = platform->plugKey(2);
        deliverPlugNotifications(); // the monitor sees both keys
        findAndLogIn();
        // The unplug reaches the window through the event loop, so QTRY_VERIFY waits for the
        // operations to lock before the rest is checked.
        platform->unplug(first);
        QTRY_VERIFY(!button("btnsetspin")->isEnabled());
        verifyButtons(false, false);
        QCOMPARE(treeTexts(tree()),
                 QStringList{QStringLiteral("加密锁已被拔出，请重新查找设备！")});
        // The search then finds the second key, serial 20 to 2f, with no box shown along the way.
        click("btnfind");
        verifyButtons(true, false);
        QCOMPARE(tree()->topLevelItem(0)->child(3)->text(0),
                 QStringLiteral("加密锁序列号：  202122232425262728292a2b2c2d2e2f"));
        QVERIFY(boxes->boxes.isEmpty());
    }

    void unplugOfAnotherKeySearchesAgainAndKeepsTheShownOne() {
        auto first = platform->plugKey(1);
        auto second = platform->plugKey(2);
        QTest::qWait(20); // lets the plug monitor see both keys
        findAndLogIn();
        // Unplugging a key other than the shown one still locks the operations, but btncheckspin
        // stays enabled and the tree keeps the first key's serial.
        platform->unplug(second);
        QTRY_VERIFY(!button("btnsetspin")->isEnabled());
        verifyButtons(true, false);
        QCOMPARE(tree()->topLevelItem(0)->child(3)->text(0),
                 QStringLiteral("加密锁序列号：  101112131415161718191a1b1c1d1e1f"));
    }

    // Pulled out before the main window has heard of it: the device itself fails.
    void keyPulledBeforeAReadIsReportedAsRemoved() {
        auto key = platform->plugKey();
        findAndLogIn();
        // The callback runs once the storage dialog is open: the key goes before the form has
        // processed the unplug, so the read fails at the device.
        onNextModalDialog([&](QDialog& dialog) {
            platform->unplug(key);
            QTest::mouseClick(child<QPushButton>(&dialog, "btnRead"), Qt::LeftButton);
        });
        click("btnstorage");
        // The box joins the read's failure code and a removal notice, separated by two CRs; the
        // code itself is left unchecked.
        const QString text = boxes->takeOnly().text;
        QVERIFY2(text.startsWith(QStringLiteral("读取失败，错误码：")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\r\r加密锁已被拔出，请插好锁后重新查找设备！")),
                 qPrintable(text));
        // The tree's removal message arrives through the event loop, so it is awaited rather than
        // compared at once.
        QTRY_COMPARE(treeTexts(tree()),
                     QStringList{QStringLiteral("加密锁已被拔出，请重新查找设备！")});
    }

    // The key stalls in the middle of the verification until the test lets it
    // go, from a timer on the GUI thread: the timer fires during the call, the
    // busy cursor shows, a click and Escape are swallowed, and the answer lands
    // in the verification's own flow.
    void stalledKeyLeavesTheWindowLiveAndHoldsInputBack() {
        auto key = platform->plugKey();
        // The search runs before the clock is swapped, so only the login that follows meets the
        // gate.
        click("btnfind");
        lx730::testing::GateClock gate;
        // The key takes its time from the gate, so a stall lasts until gate.open() releases it.
        key->setClock(&gate);
        // One stall on the login command; the fault's numbers are passed through as the key
        // emulator reads them.
        key->addFault({keysim::FaultKind::Stall, command::kLogin, 0, 1, 0, 5000});
        // Counts every clicked signal of btnfind; it must stay zero, because the click made during
        // the stall has no effect.
        QSignalSpy searches(button("btnfind"), &QPushButton::clicked);
        int ticksWhileStalled = 0;
        bool busyCursor = false;
        QTimer timer;
        // The timer ticks every 5 ms, but the handler returns at once until some caller sleeps on
        // the gate, that is, until the login is stalled; its one effective tick records the
        // cursor, sends a click and Escape, stops the timer and releases the key.
        connect(&timer, &QTimer::timeout, [&] {
            if (gate.sleepers() == 0)
                return;
            ++ticksWhileStalled;
            const QCursor* cursor = QApplication::overrideCursor();
            busyCursor = cursor && cursor->shape() == Qt::WaitCursor;
            QTest::mouseClick(button("btnfind"), Qt::LeftButton);
            QTest::keyClick(passwordBox(), Qt::Key_Escape);
            timer.stop();
            gate.open();
        });
        timer.start(5);
        // The click returns only after the stalled login has finished, with the timer having fired
        // inside it.
        click("btncheckspin");
        // Exactly one tick passes the gate check, because the handler stops the timer before it
        // opens the gate.
        QCOMPARE(ticksWhileStalled, 1);
        QVERIFY(busyCursor);
        QCOMPARE(searches.count(), 0);
        // The window still shows, and the override cursor is gone once the login is over.
        QVERIFY(form->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(boxes->takeOnly().text, QStringLiteral("验证管理密码成功"));
        verifyButtons(true, true);
    }

    // After an unplug behind the open 3DES dialog the second key is current;
    // the dialog still addresses the first one, which is gone.
    void dialogActsOnlyOnTheKeyItWasOpenedFor() {
        auto first = platform->plugKey(1);
        auto second = platform->plugKey(2);
        deliverPlugNotifications(); // the monitor sees both keys
        findAndLogIn();
        // LX730_TDES_KEY_SIZE patterned bytes, to be written into the dialog's key editor.
        const Bytes written = lx730::testing::pattern(LX730_TDES_KEY_SIZE, 7);
        QList<int> results;
        onNextModalDialog([&](QDialog& dialog) {
            // The first key, for which the dialog was opened, is unplugged while the dialog is up;
            // the wait lets the form process the removal and make the second key current.
            platform->unplug(first);
            QTRY_VERIFY(!button("btnsetspin")->isEnabled());
            QVERIFY(child<THexByteEditor>(&dialog, "HE3deskey")
                        ->CopyBytesIn(written.data(), 0, LX730_TDES_KEY_SIZE)
                        .ok());
            // Records the dialog's result code, which is checked after click returns.
            QObject::connect(&dialog, &QDialog::finished, [&](int result) { results << result; });
            // Clearing the second key's log makes frameCount count only what the set button sends.
            second->clearLog();
            QTest::mouseClick(child<QPushButton>(&dialog, "btnset3deskey"), Qt::LeftButton);
        });
        click("btn3des");
        // The set fails with code 21 and the removal notice, and the dialog still ends Accepted.
        QCOMPARE(boxes->takeOnly().text,
                 QStringLiteral(
                     "3DES密钥设置失败，错误码：21\r\r加密锁已被拔出，请插好锁后重新查找设备！"));
        QCOMPARE(results, QList<int>{QDialog::Accepted});
        // Nothing reached the second key and its 3DES key is still all zero bytes, so the dialog
        // did not turn to the key that is now current.
        QCOMPARE(second->frameCount(), 0u);
        QCOMPARE(bytesOf(second->state().tdesKey), Bytes(LX730_TDES_KEY_SIZE, 0));
    }

    void unplugOfAnotherDeviceChangesNothing() {
        platform->plugKey(1);
        auto mouse = platform->plugKey(2);
        // With these attributes the second device is not taken for a key: its plug and unplug,
        // each delivered, leave the login and every operation as they were.
        mouse->setAttributes(0x046D, 0xC077, 49);
        findAndLogIn();
        deliverPlugNotifications();
        platform->unplug(mouse);
        deliverPlugNotifications();
        verifyButtons(true, true);
    }

    void doubleClickOnTheNotFoundNodeSearches() {
        // The first search fails with no key; the key is plugged afterwards, and the double click
        // on the not-found line searches again and finds it, one root with five lines.
        click("btnfind");
        platform->plugKey();
        doubleClickTree(tree()->visualItemRect(tree()->topLevelItem(0)).center());
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QCOMPARE(tree()->topLevelItem(0)->childCount(), 5);
    }

    void doubleClickOnTheSelectedLineShowsTheInformationDialog() {
        platform->plugKey();
        click("btnfind");
        QString shownSerial;
        // The callback reads the serial while the modal dialog is open, because after it closes
        // the edit is gone.
        onNextModalDialog(
            [&](QDialog& dialog) { shownSerial = child<QLineEdit>(&dialog, "edtguid")->text(); });
        // The model line is the root's first child; double-clicking it opens the information
        // dialog with the key's serial.
        QTreeWidgetItem* modelLine = tree()->topLevelItem(0)->child(0);
        doubleClickTree(tree()->visualItemRect(modelLine).center());
        QCOMPARE(shownSerial, QStringLiteral("101112131415161718191a1b1c1d1e1f"));
    }

    void identificationCodeDialogRefreshesTheTreeOnlyOnOk() {
        platform->plugKey();
        findAndLogIn();
        // Rejecting the dialog leaves the tree untouched: the root still shows the code of 32 F
        // characters.
        onNextModalDialog([](QDialog& dialog) { dialog.reject(); });
        click("btnsetappname");
        QCOMPARE(tree()->topLevelItem(0)->text(0), QString(32, QChar('F')));

        onNextModalDialog([](QDialog& dialog) {
            // The typed code keeps its leading and trailing blanks on its way to the key and back
            // into the root and the code line.
            lx730::console::testing::typeText(child<QLineEdit>(&dialog, "edtappid"),
                                              QStringLiteral(" 新代码 "));
            QTest::mouseClick(child<QPushButton>(&dialog, "btnSetAPPID"), Qt::LeftButton);
        });
        click("btnsetappname");
        QCOMPARE(boxes->takeOnly().text, QStringLiteral("修改加密锁识别码成功！"));
        QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral(" 新代码 "));
        QCOMPARE(tree()->topLevelItem(0)->child(4)->text(0),
                 QStringLiteral("加密锁识别码：   新代码 "));
    }

    // The dialog's failure closes it with OK; the tree keeps saying the key is gone.
    void identificationCodeDialogLeavesTheRemovedKeyReported() {
        auto key = platform->plugKey();
        QTest::qWait(20); // lets the plug monitor see the key
        findAndLogIn();
        // The key is pulled while the dialog is open and the wait lets the form report the removal
        // before the dialog's button is clicked.
        onNextModalDialog([&](QDialog& dialog) {
            platform->unplug(key);
            QTRY_VERIFY(!button("btnsetspin")->isEnabled());
            lx730::console::testing::typeText(child<QLineEdit>(&dialog, "edtappid"),
                                              QStringLiteral("new"));
            QTest::mouseClick(child<QPushButton>(&dialog, "btnSetAPPID"), Qt::LeftButton);
        });
        click("btnsetappname");
        // The box joins code 21 and the removal notice; afterwards the tree still holds only the
        // removal message, not the key's lines.
        QCOMPARE(
            boxes->takeOnly().text,
            QStringLiteral(
                "修改加密锁识别码失败，错误码：21\r\r加密锁已被拔出，请插好锁后重新查找设备！"));
        QCOMPARE(treeTexts(tree()),
                 QStringList{QStringLiteral("加密锁已被拔出，请重新查找设备！")});
    }

    void operationButtonsOpenTheirDialogs() {
        platform->plugKey();
        findAndLogIn();
        // Each operation button with the title its dialog must carry; the callback only reads the
        // title.
        const std::pair<const char*, QString> buttons[] = {
            {"btnsetspin", QStringLiteral("修改管理密码")},
            {"btnsetappname", QStringLiteral("修改加密锁识别码")},
            {"btnsetUPin", QStringLiteral("登录密码修改")},
            {"btnstorage", QStringLiteral("存储区读写")},
            {"btn3des", QStringLiteral("3DES算法设置")},
        };
        for (const auto& [name, caption] : buttons) {
            QString opened;
            onNextModalDialog([&](QDialog& dialog) { opened = dialog.windowTitle(); });
            click(name);
            QCOMPARE(opened, caption);
        }
    }

    void escapeClosesTheWindow() {
        // Escape on the main window itself hides it.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
