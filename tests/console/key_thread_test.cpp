// The key thread: failures cross back to the caller, and user input is held
// back during a key call however the GUI-thread work inside it ended.
#include "console/key_thread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <stdexcept>

using namespace lx730::console;

class KeyThreadTest : public QObject {
    Q_OBJECT

  private slots:
    void failureOfAKeyCallReachesTheCaller() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 runOnKeyThread([] { throw std::runtime_error("key"); }));
        QVERIFY(!keysBusy());
    }

    // A key typed during the call after a box's work threw is still held back.
    void failureOnTheGuiThreadReachesTheKeyThreadAndInputIsHeldAgain() {
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        bool caught = false;
        runOnKeyThread([&] {
            try {
                runOnGuiThread([] { throw std::runtime_error("box"); });
            } catch (const std::runtime_error&) {
                caught = true;
            }
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A,
                                                             Qt::NoModifier, QStringLiteral("a")));
        });
        QVERIFY(caught);
        QCoreApplication::processEvents();
        QCOMPARE(edit.text(), QString());
        // Outside key calls typing reaches the box.
        QTest::keyClick(&edit, Qt::Key_B);
        QCOMPARE(edit.text(), QStringLiteral("b"));
    }
};

QTEST_MAIN(KeyThreadTest)
#include "key_thread_test.moc"
