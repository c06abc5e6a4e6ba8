#include "cli/terminal.h"

#include <clocale>
#include <csignal>
#include <cstring>
#include <iterator>

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

namespace lx730::cli {

namespace {

// The signals that end a program at a prompt (SIGKILL cannot be caught).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a signal needs to give the terminal its echo back: set only while echo is off.
volatile sig_atomic_t echoOffFd = -1;
termios terminalBeforePrompt{};
struct sigaction actionsBeforePrompt[std::size(kEndingSignals)];

// Turns echo back on, then lets the signal take the course it had before the prompt.
void restoreEchoAndRedeliver(int signal) {
    const int fd = echoOffFd;
    if (fd >= 0)
        tcsetattr(fd, TCSANOW, &terminalBeforePrompt);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i)
        if (kEndingSignals[i] == signal)
            sigaction(signal, &actionsBeforePrompt[i], nullptr);
    raise(signal);
}

// Echo stays off for the guard's lifetime, and a signal that ends the program
// meanwhile turns it on first; the newline the user types is still echoed so
// that the next prompt starts on a line of its own.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &terminalBeforePrompt) != 0)
            return;
        echoOffFd = fd_;
        catchEndingSignals();
        caught_ = true;
        termios quiet = terminalBeforePrompt;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            tcsetattr(fd_, TCSAFLUSH, &terminalBeforePrompt);
        echoOffFd = -1;
        if (caught_)
            for (size_t i = 0; i < std::size(kEndingSignals); ++i)
                sigaction(kEndingSignals[i], &actionsBeforePrompt[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    [[nodiscard]] bool active() const { return active_; }

  private:
    static void catchEndingSignals() {
        struct sigaction restoring {};
        restoring.sa_handler = restoreEchoAndRedeliver;
        sigemptyset(&restoring.sa_mask);
        for (size_t i = 0; i < std::size(kEndingSignals); ++i)
            sigaction(kEndingSignals[i], &restoring, &actionsBeforePrompt[i]);
    }

    int fd_;
    bool caught_ = false;
    bool active_ = false;
};

std::optional<std::string> readLine(int fd) {
    return readTypedLine([fd](char& c) { return ::read(fd, &c, 1) == 1; });
}

} // namespace

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

// The C and POSIX locales name US-ASCII, yet every terminal today sends and
// shows UTF-8: taken as UTF-8, as current runtimes coerce the C locale.
std::string terminalEncoding() {
    const char* characterLocale = std::setlocale(LC_CTYPE, nullptr);
    if (characterLocale == nullptr || std::strcmp(characterLocale, "C") == 0 ||
        std::strcmp(characterLocale, "POSIX") == 0)
        return "UTF-8";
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
