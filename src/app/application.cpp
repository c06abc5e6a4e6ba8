#include "app/application.h"

#include "console/language.h"
#include "console/message_box.h"
#include "console/widgets.h"
#include "lx730/lx730.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QIcon>

namespace lx730::app {

namespace {

QIcon consoleIcon() {
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"));
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Windows without access to the application (the production window's
    // plain boxes) caption with its name: the same title as the error box.
    setApplicationName(Title());
    // Docks and task bars match the window to its launcher by this name (the
    // Wayland app id) and by StartupWMClass (the X11 class); the icon is the launcher's.
    setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
    setWindowIcon(consoleIcon());
    console::installConsoleStyle(*this);
    console::installTranslations(*this, configuredLanguage());
    KeySetDiagnosticsCallback(&TApplication::ShowDiagnostic, this);
}

TApplication::~TApplication() {
    KeySetDiagnosticsCallback(nullptr, nullptr);
}

void TApplication::ShowDiagnostic(const char* message, void* application) {
    const QString text = QString::fromUtf8(message);
    QMetaObject::invokeMethod(
        static_cast<TApplication*>(application), [text] { console::showFailure(nullptr, text); },
        Qt::QueuedConnection);
}

QString TApplication::Title() const {
    return applicationTitle(applicationFilePath());
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    // The error ended the event's handling: nobody else is to handle it.
    return true;
}

void TApplication::ShowException(const std::exception& error) const {
    console::showFailure(nullptr, QString::fromUtf8(error.what()));
}

QString applicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).completeBaseName();
    return name.left(1) + name.mid(1).toLower();
}

} // namespace lx730::app
