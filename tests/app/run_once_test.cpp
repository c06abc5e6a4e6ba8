// The single-instance guard between real processes: this test is the first
// copy, the console itself or a probe the later one, all in a private runtime
// directory.
#include "app/run_once.h"
#include "app/run_once_paths.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QScopeGuard>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace lx730::app;

namespace {

// The longest wait, in milliseconds, for a copy to start its server or to end.
constexpr int kProcessTimeoutMs = 30000;
// The exit code run_once_probe gives when it finds no other copy and would run itself.
constexpr int kProbeWouldRun = 1;

// The guard's base name; the lock file and the server path are both derived from it.
const QString kGuardName = QString::fromLatin1(kRunOnceName);

// The exit code of a copy run to its end while this copy's loop keeps
// answering; -1 when it crashed or did not end.
int runCopy(const QString& program) {
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(program, QStringList{});
    // qWaitFor processes events while it waits, so this process can answer the later copy as the
    // first copy. A blocking waitForFinished would stop this loop for the whole run.
    const bool ended = copy.waitForStarted() &&
                       QTest::qWaitFor([&copy] { return copy.state() == QProcess::NotRunning; },
                                       kProcessTimeoutMs);
    if (!ended || copy.exitStatus() != QProcess::NormalExit)
        return -1;
    return copy.exitCode();
}

const QString consoleProgram = QStringLiteral(LX730_CONSOLE_PROGRAM);
const QString probeProgram = QStringLiteral(RUN_ONCE_PROBE_PROGRAM);

} // namespace

class RunOnceTest : public QObject {
    Q_OBJECT

  private:
    // Made anew in init and removed in cleanup, so each test gets its own empty runtime directory.
    std::unique_ptr<QTemporaryDir> runtimeDir;

    // Sets XDG_RUNTIME_DIR for this process, and so for every copy it starts afterwards.
    static void useRuntimeDirectory(const QString& path) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path));
    }

    QString serverPath() const { return runtimeDir->filePath(kGuardName); }

    // Attaches this process as the first copy, with window as its main window.
    static void attachAsFirstCopy(QWidget* window) {
        // Right after attaching, no other copy may be found. The callback gives the window that
        // this copy brings forward when a later copy asks.
        RunOnceAttach();
        QVERIFY(!RunOnceFindRunning([window] { return window; }));
    }

  private slots:
    void init() {
        runtimeDir = std::make_unique<QTemporaryDir>();
        QVERIFY(runtimeDir->isValid());
        useRuntimeDirectory(runtimeDir->path());
    }

    // Detaches the guard before removing the directory it used, so the next test attaches afresh.
    void cleanup() {
        RunOnceDetach();
        runtimeDir.reset();
    }

    // Rows for runOncePaths with uid 1000. An absolute runtime directory holds the guard's files.
    // When it is unset, empty or relative, they go to /tmp with "-1000" appended. The lock file is
    // always the server name plus ".lock".
    void namesLiveInTheRuntimeDirectoryElseInTmpPerUser_data() {
        QTest::addColumn<QByteArray>("runtimeDirectory");
        QTest::addColumn<QString>("lockFile");
        QTest::addColumn<QString>("serverName");
        const QString inRuntime = QStringLiteral("/run/user/1000/") + kGuardName;
        const QString inTmp = QStringLiteral("/tmp/") + kGuardName + QStringLiteral("-1000");
        QTest::newRow("runtime directory")
            << QByteArray("/run/user/1000") << inRuntime + QStringLiteral(".lock") << inRuntime;
        QTest::newRow("unset") << QByteArray() << inTmp + QStringLiteral(".lock") << inTmp;
        QTest::newRow("empty") << QByteArray("") << inTmp + QStringLiteral(".lock") << inTmp;
        QTest::newRow("relative") << QByteArray("run/user") << inTmp + QStringLiteral(".lock")
                                  << inTmp;
    }

    void namesLiveInTheRuntimeDirectoryElseInTmpPerUser() {
        QFETCH(QByteArray, runtimeDirectory);
        QFETCH(QString, lockFile);
        QFETCH(QString, serverName);
        const RunOncePaths paths =
            runOncePaths(runtimeDirectory.isNull() ? nullptr : runtimeDirectory.constData(), 1000);
        QCOMPARE(paths.lockFile, lockFile);
        QCOMPARE(paths.serverName, serverName);
    }

    void laterConsoleBringsTheFirstForwardAndQuits_data() {
        QTest::addColumn<bool>("dialogOpen");
        QTest::newRow("main window") << false;
        QTest::newRow("modal dialog open") << true;
    }

    // The first copy's window is minimized and another window is active. A later console must exit
    // 0, the first window must be restored, and whichever of window or dialog was last active must
    // be active again.
    void laterConsoleBringsTheFirstForwardAndQuits() {
        QFETCH(bool, dialogOpen);
        QWidget mainWindow;
        attachAsFirstCopy(&mainWindow);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        // Window-modal, so that another window can take the focus from it.
        QDialog dialog(&mainWindow);
        if (dialogOpen) {
            dialog.setWindowModality(Qt::WindowModal);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        }
        mainWindow.showMinimized();
        QWidget otherWindow;
        otherWindow.show();
        otherWindow.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &otherWindow);

        QCOMPARE(runCopy(consoleProgram), 0);

        QTRY_VERIFY(!mainWindow.isMinimized());
        QWidget* lastActive = dialogOpen ? static_cast<QWidget*>(&dialog) : &mainWindow;
        QTRY_COMPARE(QApplication::activeWindow(), lastActive);
    }

    // A copy that is killed leaves its server file behind. A new first copy must still attach, and
    // a probe must find it and bring its window forward.
    void killedCopyLeavesNothingInTheWay() {
        QProcess killed;
        killed.start(consoleProgram, QStringList{});
        // Waiting for the server file shows the killed copy had finished attaching before the
        // kill.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(serverPath()), kProcessTimeoutMs);
        killed.kill();
        QVERIFY(killed.waitForFinished());
        // Confirms the old server file really stays, so the rest of the test covers that case.
        QVERIFY(QFileInfo::exists(serverPath()));

        QWidget mainWindow;
        attachAsFirstCopy(&mainWindow);
        mainWindow.showMinimized();
        QCOMPARE(runCopy(probeProgram), 0);
        QTRY_VERIFY(!mainWindow.isMinimized());
    }

    // In /tmp another user could make the lock file first and hold it, and
    // every copy of ours would quietly end: a lock file not ours is refused.
    void lockFileOfAnotherUserIsRefused() {
        // Giving a file to another owner needs root.
        if (::geteuid() != 0)
            QSKIP("needs root to give the lock file to a second user (uid 65534)");
        const QByteArray lockFile = QFile::encodeName(
            runOncePaths(qgetenv("XDG_RUNTIME_DIR").constData(), ::getuid()).lockFile);
        // The lock file is made at this user's path before any copy runs, then handed to uid 65534
        // and locked, as that user would do.
        const int squatted = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(squatted >= 0);
        const auto closeSquatted = qScopeGuard([squatted] { ::close(squatted); });
        QCOMPARE(::fchown(squatted, 65534, 65534), 0);
        // The lock is held through the probe's run; the scope guard closes the descriptor, and so
        // drops the lock, when the test ends.
        QCOMPARE(::flock(squatted, LOCK_EX | LOCK_NB), 0);

        QProcess copy;
        copy.start(probeProgram, QStringList{});
        QVERIFY(copy.waitForFinished(kProcessTimeoutMs));
        // The probe must not take the foreign lock for a running copy: it would run, and it says
        // why on standard error. The message names uid 0 as this user because the test runs as
        // root.
        QCOMPARE(copy.exitCode(), kProbeWouldRun);
        QVERIFY2(copy.readAllStandardError().contains(
                     lockFile + ": belongs to user 65534, not to this user (0); running without "
                                "the single-instance guard"),
                 "says why");
    }

    // The runtime directory is set to a path under a plain file, which cannot be used as a
    // directory. Even with this process attached, the probe finds no running copy.
    void unusableRuntimeDirectoryLeavesEveryCopyUnguarded() {
        QFile notADirectory(runtimeDir->filePath(QStringLiteral("file")));
        QVERIFY(notADirectory.open(QIODevice::WriteOnly));
        useRuntimeDirectory(notADirectory.fileName() + QStringLiteral("/run"));

        attachAsFirstCopy(nullptr);
        QCOMPARE(runCopy(probeProgram), kProbeWouldRun);
    }
};

// QTEST_MAIN supplies a main that makes the QApplication the windows here need.
QTEST_MAIN(RunOnceTest)

#include "run_once_test.moc"
