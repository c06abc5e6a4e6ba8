#include "cli/terminal.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

namespace lx730::cli {

namespace {

// Echo stays off for the guard's lifetime; the newline the user types is still
// echoed so that the next prompt starts on a line of its own.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    [[nodiscard]] bool active() const { return active_; }

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

std::optional<std::string> readLine(int fd) {
    return readTypedLine([fd](char& c) { return ::read(fd, &c, 1) == 1; });
}

} // namespace

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::string terminalEncoding() {
    return nl_langinfo(CODESET);
}

std::optional<std::string> TerminalSecretInput::read(std::string_view prompt) {
    prompts_ << prompt << std::flush;
    const EchoOff echoOff(fd_);
    // Never read a secret while the terminal shows it.
    if (!echoOff.active())
        return std::nullopt;
    return readLine(fd_);
}

} // namespace lx730::cli
