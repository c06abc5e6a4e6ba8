#include "cli/terminal.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace lx730::cli {

namespace {

// Echo stays off for the guard's lifetime; line input stays on, so the console
// still lets the user edit the line before it is read.
class EchoOff {
  public:
    explicit EchoOff(HANDLE console) : console_(console) {
        if (!GetConsoleMode(console_, &saved_))
            return;
        const DWORD quiet = (saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT;
        active_ = SetConsoleMode(console_, quiet) != FALSE;
    }
    ~EchoOff() {
        if (active_)
            SetConsoleMode(console_, saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    [[nodiscard]] bool active() const { return active_; }

  private:
    HANDLE console_;
    DWORD saved_ = 0;
    bool active_ = false;
};

std::optional<std::string> readLine(HANDLE console) {
    return readTypedLine([console](char& c) {
        DWORD got = 0;
        return ReadFile(console, &c, 1, &got, nullptr) && got == 1;
    });
}

} // namespace

// The console's input code page: typed secrets arrive in it.
bool standardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

std::string terminalEncoding() {
    return "CP" + std::to_string(GetConsoleCP());
}

std::optional<std::string> TerminalSecretInput::read(std::string_view prompt) {
    prompts_ << prompt << std::flush;
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    const EchoOff echoOff(console);
    // Never read a secret while the console shows it.
    if (!echoOff.active())
        return std::nullopt;
    auto line = readLine(console);
    // Without echo the line end does not show either; the next prompt needs a line of its own.
    prompts_ << std::endl;
    return line;
}

} // namespace lx730::cli
