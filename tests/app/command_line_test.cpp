// lx730-console's command line, run as a real process: usage, version and
// refusals on the terminal without a window, and no display said in one line.
#include "app/application.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The built console's path, given to the test by the LX730_CONSOLE_PROGRAM definition.
const QString consoleProgram = QStringLiteral(LX730_CONSOLE_PROGRAM);

// What one run of the console left behind. When the run did not end normally, exitCode stays -1
// and both texts stay empty, and no row expects that.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The console run with arguments in an environment without any display
// unless platform names a Qt platform.
Outcome runConsole(const QStringList& arguments, const QString& platform) {
    // Starts from this process's environment and removes every variable that could name a display
    // or a Qt platform. So the console sees no display unless platform names one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Qt would say on standard error that it had to choose one.
    const QTemporaryDir runtimeDir;
    // runtimeDir lives until this function returns, which is after the console has ended.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    QProcess console;
    console.setProcessEnvironment(environment);
    console.start(consoleProgram, arguments);
    // A run that hangs past 30 s or crashes yields the default Outcome.
    if (!console.waitForFinished(30000) || console.exitStatus() != QProcess::NormalExit)
        return {};
    return {console.exitCode(), QString::fromUtf8(console.readAllStandardOutput()),
            QString::fromUtf8(console.readAllStandardError())};
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    // Help and version answer with 0 even without a display. Without a display, anything else ends
    // with 2 and the one-line notice, even an unknown option. With the offscreen platform, unknown
    // options and stray arguments are refused with 2 and the hint.
    void answersWithoutOpeningAWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // a part of it
        QTest::addColumn<QString>("err");
        const QString hint = QStringLiteral("Try 'lx730-console --help' for more information.\n");
        const QString noDisplay = QStringLiteral(
            "lx730-console: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        QTest::newRow("--help without display")
            << QStringList{"--help"} << QString() << 0 << QStringLiteral("Usage: lx730-console")
            << QString();
        QTest::newRow("-h") << QStringList{"-h"} << QString() << 0
                            << QStringLiteral("  -h, --help") << QString();
        QTest::newRow("--version") << QStringList{"--version"} << QString() << 0
                                   << QStringLiteral("lx730-console " LX730_VERSION "\n")
                                   << QString();
        QTest::newRow("no display") << QStringList{} << QString() << 2 << QString() << noDisplay;
        QTest::newRow("unknown option without display")
            << QStringList{"--frobnicate"} << QString() << 2 << QString() << noDisplay;
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << QStringLiteral("offscreen") << 2 << QString()
            << "lx730-console: unknown option '--frobnicate'\n" + hint;
        QTest::newRow("argument") << QStringList{"profile.dat"} << QStringLiteral("offscreen") << 2
                                  << QString()
                                  << "lx730-console: unexpected argument 'profile.dat'\n" + hint;
        // "-platform offscreen" is Qt's own option and is not refused as unknown; --help after it
        // still prints the usage.
        QTest::newRow("help after Qt's own option")
            << QStringList{"-platform", "offscreen", "--help"} << QString() << 0
            << QStringLiteral("Usage: lx730-console") << QString();
    }

    void answersWithoutOpeningAWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, platform);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Outcome outcome = runConsole(arguments, platform);
        QCOMPARE(outcome.exitCode, exitCode);
        // The output must contain the expected part. It must also be empty exactly when that part
        // is empty, so an empty part means no output at all.
        QVERIFY2(outcome.out.contains(out), qPrintable(outcome.out));
        QCOMPARE(outcome.out.isEmpty(), out.isEmpty());
        // Standard error must match exactly, so any extra warning fails the row.
        QCOMPARE(outcome.err, err);
    }

    // The window belongs to the launcher the package installs: same name,
    // the X11 class the program's file name gives, and an icon of its own.
    void windowIsTiedToItsLauncher() {
        // These checks read this process's application object, set up by TApplication in main, and
        // the desktop entry file the build names.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.lx730.Console"));
        QVERIFY(!QGuiApplication::windowIcon().availableSizes().isEmpty());
        QFile entry(QStringLiteral(LX730_DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(entry.readAll());
        // The newline before and after each key makes it match only as a whole line of the entry.
        QVERIFY(text.contains(QStringLiteral("\nStartupWMClass=lx730-console\n")));
        QVERIFY(text.contains(QStringLiteral("\nIcon=org.lx730.Console\n")));
    }
};

// Made before qExec so that windowIsTiedToItsLauncher sees the desktop file name and the icon.
int main(int argc, char* argv[]) {
    lx730::app::TApplication application(argc, argv);
    CommandLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "command_line_test.moc"
