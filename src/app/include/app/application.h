// TApplication: the console's application object. Errors that escape an event
// handler end at its message loop, and what the key library reports, in a box;
// the program goes on.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>

namespace lx730::app {

// The desktop entry's name without .desktop, the program's id in AppStream.
inline constexpr const char* kDesktopEntryName = "org.lx730.Console";

class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // applicationTitle of this program's file.
    [[nodiscard]] QString Title() const;

    bool notify(QObject* receiver, QEvent* event) override;

    // A box owned by the application, captioned with the title.
    void ShowException(const std::exception& error) const;

  private:
    // The key library's diagnostics, from whichever thread ran the key call,
    // shown in the failure box on this thread.
    static void ShowDiagnostic(const char* message, void* application);
};

// The file name of executablePath without folder and extension, all its
// characters after the first in lower case.
[[nodiscard]] QString applicationTitle(const QString& executablePath);

} // namespace lx730::app
