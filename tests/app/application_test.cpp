// The application object: its title, the full-stop rule of its error box, and
// errors that escape event handlers ending in that box while the loop goes on.
#include "app/application.h"
#include "console/message_box.h"
#include "lx730/lx730.h"
#include "support/console_test.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <thread>

using lx730::app::TApplication;
using lx730::console::MessageIcon;
using lx730::console::testing::MessageBoxRecorder;

namespace {

// Runs its action for every user event it receives.
class EventTarget : public QObject {
  public:
    // The work done for each user event; it must be set before any event is posted, since event()
    // calls it without a check.
    std::function<void()> action;

    // Only QEvent::User runs the action; every other type goes on to QObject's own handling.
    // Returning true marks the user event as handled.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        action();
        return true;
    }
};

// Posting queues the event instead of delivering it now, so it runs later from the event loop.
// Here that loop runs inside QTRY_COMPARE's waits, and an exception thrown by the action leaves
// through the event dispatch rather than through the test's own code.
void postUserEvent(QObject* receiver) {
    QCoreApplication::postEvent(receiver, new QEvent(QEvent::User));
}

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row gives a text and what withFullStop makes of it. A full stop is added after a
    // letter, a digit, a slash or a Chinese character. None is added after punctuation, a hyphen,
    // a space or a closing parenthesis, and the empty text stays empty.
    void fullStopFollowsCharactersAfterTheFullStop_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const char* const rows[][3] = {
            {"empty", "", ""},
            {"letter", "Disk full", "Disk full."},
            {"digit", "Error 5", "Error 5."},
            {"slash, right after the full stop", "a/", "a/."},
            {"full stop", "Done.", "Done."},
            {"hyphen, right before the full stop", "a-", "a-"},
            {"comma", "a,", "a,"},
            {"exclamation mark", "Stop!", "Stop!"},
            {"closing parenthesis", "Failed (5)", "Failed (5)"},
            {"space", "Failed ", "Failed "},
        };
        for (const auto& [name, text, shown] : rows)
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(shown);
        QTest::newRow("Chinese") << QStringLiteral("文件无法打开")
                                 << QStringLiteral("文件无法打开。");
        QTest::newRow("Chinese full stop") << QStringLiteral("失败。") << QStringLiteral("失败。");
        QTest::newRow("Chinese exclamation mark")
            << QStringLiteral("失败！") << QStringLiteral("失败！");
        // The last character decides which full stop is added: "无法打开a.dat" ends in the Latin
        // letter t, so it gets "." and not "。".
        QTest::newRow("file name after Chinese")
            << QStringLiteral("无法打开a.dat") << QStringLiteral("无法打开a.dat.");
    }

    void fullStopFollowsCharactersAfterTheFullStop() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(lx730::console::withFullStop(text), shown);
    }

    // applicationTitle drops the directory and only the last extension, then lowers every
    // character after the first. So "LX730-CONSOLE.EXE" becomes "Lx730-console", and "My.Tool.exe"
    // becomes "My.tool".
    void titleKeepsTheFirstCharacterAndLowersTheRest_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        const char* const rows[][3] = {
            {"program", "/usr/bin/lx730-console", "lx730-console"},
            {"upper case with extension", "C:/LX730/LX730-CONSOLE.EXE", "Lx730-console"},
            {"only the last extension goes", "/opt/My.Tool.exe", "My.tool"},
            {"bare name", "LX730", "Lx730"},
            {"one character", "/bin/x", "x"},
        };
        for (const auto& [name, path, title] : rows)
            QTest::newRow(name) << QString::fromUtf8(path) << QString::fromUtf8(title);
    }

    void titleKeepsTheFirstCharacterAndLowersTheRest() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(lx730::app::applicationTitle(path), title);
    }

    // The first event throws and the second must still be handled: handled reaching 2 shows the
    // loop went on dispatching after the exception.
    void errorFromAnEventHandlerIsShownAndTheLoopGoesOn() {
        MessageBoxRecorder boxes;
        EventTarget target;
        // The lambda captures this counter by reference; that only works because QTRY_COMPARE
        // keeps the test here until both events have run.
        int handled = 0;
        target.action = [&handled] {
            if (++handled == 1)
                throw std::out_of_range("Offset beyond the end of the zone");
        };
        postUserEvent(&target);
        postUserEvent(&target);
        QTRY_COMPARE(handled, 2);

        // The one recorded box has no owner window, the application's caption, the error icon, and
        // the exception's message with a full stop added.
        const auto box = boxes.takeOnly();
        QCOMPARE(box.owner, nullptr);
        QCOMPARE(box.caption, QStringLiteral("LX730管理工具"));
        QCOMPARE(box.icon, MessageIcon::Error);
        QCOMPARE(box.text, QStringLiteral("Offset beyond the end of the zone."));
    }

    // The same rule holds for a slot connected to a button's signal. The throw on the first click
    // must not cut the connection, so the second click runs the slot again and records no new box.
    void errorFromAClickHandlerIsShownAndTheButtonWorksOn() {
        MessageBoxRecorder boxes;
        QPushButton button(QStringLiteral("go"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&clicks] {
            if (++clicks == 1)
                throw std::runtime_error("Disk full");
        });

        // Pressed with the space bar, as a user may: what an error unwinding
        // through a key event leaves behind stays inside Qt's widget library,
        // where the sanitizer build is told to expect it (qt_unwind.supp).
        button.setFocus();
        // keyClick delivers the key press and release at once, so the click count and the box can
        // be checked right after it without waiting.
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicks, 1);
        QCOMPARE(boxes.takeOnly().text, QStringLiteral("Disk full."));
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicks, 2);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // The key library reports from the thread of the key call; the box opens on
    // the application's thread.
    void keyLibraryDiagnosticIsShownInTheFailureBox() {
#ifdef Q_OS_WIN
        // QSKIP returns from the test, so on Windows nothing below it runs.
        QSKIP("the virtual key bus, whose folder the library checks, is POSIX only");
#endif
        MessageBoxRecorder boxes;
        QTemporaryDir bus;
        QVERIFY(bus.isValid());
        QVERIFY(QFile::setPermissions(bus.path(), QFileDevice::Permissions(0x7777)));
        // The library finds the bus folder through this variable. It is unset again after the
        // search, so later tests see no bus.
        qputenv("LX730_VBUS_DIR", QFile::encodeName(bus.path()));
        // KeyFind runs on a thread of its own, so its diagnostic starts outside the application's
        // thread. The join makes sure the search has reported before the checks, and its result is
        // ignored because only the diagnostic is tested.
        std::thread search([] {
            KeyHandle handles[LX730_MAX_KEYS] = {};
            int32_t count = 0;
            (void)KeyFind(handles, &count);
        });
        search.join();
        qunsetenv("LX730_VBUS_DIR");
        // The box comes later than the report, through the event loop, so the count is polled
        // rather than read once.
        QTRY_COMPARE(boxes.boxes.size(), 1);
        const auto box = boxes.takeOnly();
        QCOMPARE(box.icon, MessageIcon::Error);
        QVERIFY2(box.text.startsWith(QStringLiteral("ignoring the virtual key bus ") + bus.path()),
                 qPrintable(box.text));
    }

    // A real box: the application speaks Qt's own texts in Chinese, and a box
    // with a short text is still wide enough for its whole caption.
    void boxesSpeakChineseAndShowTheirWholeCaption() {
        // Thirty copies of one CJK character make a caption far longer than the one-character text
        // "好".
        const QString caption(30, QChar(0x957F)); // 长
        QString okText;
        int boxWidth = 0;
        int captionWidth = 0;
        // The timer fires once showMessage's modal box runs its own event loop. It reads the Ok
        // text and both widths, then accepts the box so that showMessage returns. If no modal box
        // is up it does nothing, and the checks below fail on the empty values.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // An ampersand marks a mnemonic in a button text, so it is removed before comparing.
            okText = box->button(QMessageBox::Ok)->text().remove(u'&');
            captionWidth = box->fontMetrics().horizontalAdvance(caption);
            boxWidth = box->width();
            box->accept();
        });
        lx730::console::showMessage(
            {nullptr, QStringLiteral("好"), caption, MessageIcon::Information});
        QCOMPARE(okText, QStringLiteral("确定"));
        QVERIFY2(boxWidth > captionWidth,
                 qPrintable(QStringLiteral("box %1, caption %2").arg(boxWidth).arg(captionWidth)));
    }
};

// The TApplication is made before qExec, so every test runs under its event handling, caption and
// texts.
int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
