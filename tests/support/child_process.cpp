/*
 * Runs programs under test as child processes and turns their exit codes and output into results
 * for gtest checks. runProgram feeds the child's input from an in-memory file and drains its
 * output and error through pipes until both close or a bound passes, then reaps it.
 * BackgroundProgram sends output to in-memory files and reads them only once wait has reaped the
 * child. KeysimDaemonProcess starts the daemon with its output appended to a log in the state
 * directory and waits for its control socket in the bus directory; stop sends SIGTERM and polls
 * for the exit, and run executes a one-shot command against the same bus directory. Problems are
 * reported as gtest failures, not exceptions.
 */
#include "child_process.h"

#include "base/unique_fd.h"
#include "device/vbus.h"
#include "keysim/daemon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lx730::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds on waiting for a child; far beyond what a healthy one takes.
constexpr auto kRunBound = std::chrono::seconds(60);
constexpr auto kWaitStep = std::chrono::milliseconds(20);
// With kWaitStep this bounds daemon start and stop at 500 × 20 ms = 10 seconds.
constexpr int kWaitSteps = 500;

constexpr char kDaemonLogName[] = "daemon.log";

// The pointers alias the strings, so they are valid only while those strings live unchanged; the
// trailing null ends the list as argv and envp require.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& text : strings)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program on the given standard input, output and error descriptors.
pid_t spawn(const std::string& path, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, const std::array<int, 3>& streams) {
    // The path doubles as argv[0], ahead of the caller's arguments.
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 0, 1 and 2 gives the child copies without close-on-exec, so it keeps them even
    // though the originals are opened O_CLOEXEC.
    for (int target = 0; target < 3; ++target)
        posix_spawn_file_actions_adddup2(&actions, streams[static_cast<size_t>(target)], target);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno; the two temporary pointer
    // vectors live until the end of this full expression, which covers the call.
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, pointersTo(argv).data(),
                                   pointersTo(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << path << ": " << std::strerror(failed);
    return failed == 0 ? pid : -1;
}

// A file, not a pipe, so that the child may exit without reading it all.
UniqueFd inputFile(const std::string& input) {
    UniqueFd file(memfd_create("lx730-test-input", MFD_CLOEXEC));
    EXPECT_TRUE(file.valid()) << std::strerror(errno);
    if (!file.valid())
        return file;
    // A single write; a short one is only reported through the expectation below.
    const auto written = ::write(file.get(), input.data(), input.size());
    EXPECT_EQ(written, static_cast<ssize_t>(input.size()));
    // The child inherits this shared file offset, so it must start at zero or the child would read
    // nothing.
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_SET), 0);
    return file;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0) << std::strerror(errno);
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Reads both pipes to their ends; false when the deadline passes first.
bool readToEnds(int outFd, int errFd, ProcessResult& result, Clock::time_point deadline) {
    std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    const std::array<std::string*, 2> sinks{&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // The timeout is whatever remains of the bound, e.g. 59990 ms when 10 ms have passed;
        // EINTR retries with a freshly computed remainder.
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char chunk[4096];
            // One read per ready descriptor per round; a hang-up without data reads 0 and closes
            // that slot, while any error other than EINTR does the same.
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0)
                sinks[i]->append(chunk, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR)
                fds[i].fd = -1; // poll skips it from now on
        }
    }
    return true;
}

int exitCodeOf(int status) {
    // A child ended by a signal, such as the SIGKILL sent on timeout, yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code once the child has ended, or nothing while it runs.
std::optional<int> endedWith(pid_t pid) {
    int status = 0;
    // WNOHANG gives 0 while the child runs and -1 on error; both come back as nothing.
    if (::waitpid(pid, &status, WNOHANG) != pid)
        return std::nullopt;
    return exitCodeOf(status);
}

} // namespace

// Given variables come first; each inherited entry is kept unless a given one starts with its name
// plus '=', so "HOME=/y" replaces "HOME=/x". An entry without '=' gets an empty name, since npos +
// 1 wraps to 0, and is dropped whenever any variable is given.
std::vector<std::string> environmentWith(const std::vector<std::string>& variables) {
    std::vector<std::string> environment = variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        const bool replaced =
            std::any_of(variables.begin(), variables.end(),
                        [&](const std::string& v) { return v.starts_with(name); });
        if (!replaced)
            environment.emplace_back(entry);
    }
    return environment;
}

ProcessResult runProgram(const std::string& path, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, const std::string& input) {
    ProcessResult result;
    const UniqueFd in = inputFile(input);
    Pipe out = makePipe();
    Pipe err = makePipe();
    const pid_t pid =
        spawn(path, arguments, environment, {in.get(), out.write.get(), err.write.get()});
    // On spawn failure the result keeps its defaults.
    if (pid < 0)
        return result;
    // Only the child may hold the writing ends, so that its exit ends the reading.
    out.write = UniqueFd();
    err.write = UniqueFd();
    // On timeout the child is killed; the waitpid below then reaps it either way.
    if (!readToEnds(out.read.get(), err.read.get(), result, Clock::now() + kRunBound)) {
        ::kill(pid, SIGKILL);
        ADD_FAILURE() << path << " did not end; killed it";
    }
    int status = 0;
    // Blocks until the child ends; if waitpid fails, exitCode keeps its default.
    if (::waitpid(pid, &status, 0) == pid)
        result.exitCode = exitCodeOf(status);
    return result;
}

namespace {

std::string contentOf(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    ::lseek(fd, 0, SEEK_SET);
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

} // namespace

BackgroundProgram::BackgroundProgram(const std::string& path,
                                     const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment,
                                     const std::string& input) {
    const UniqueFd in = inputFile(input);
    // In-memory files rather than pipes, so a child that writes a lot never blocks while nobody
    // reads; the content is collected only in wait.
    out_ = static_cast<int>(memfd_create("lx730-test-out", MFD_CLOEXEC));
    err_ = static_cast<int>(memfd_create("lx730-test-err", MFD_CLOEXEC));
    pid_ = spawn(path, arguments, environment, {in.get(), out_, err_});
}

// Kills and reaps a child that wait has not yet reaped.
BackgroundProgram::~BackgroundProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
}

// Does nothing once wait has cleared pid_.
void BackgroundProgram::signal(int number) const {
    if (pid_ > 0)
        ::kill(pid_, number);
}

ProcessResult BackgroundProgram::wait() {
    ProcessResult result;
    const auto deadline = Clock::now() + kRunBound;
    std::optional<int> exitCode;
    // Polls every 20 ms for up to 60 seconds.
    while (pid_ > 0 && !(exitCode = endedWith(pid_))) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            ADD_FAILURE() << "a background program did not end; killed it";
            break;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    // Cleared so signal and the destructor no longer touch a reaped pid; a timeout leaves exitCode
    // at -1.
    pid_ = -1;
    result.exitCode = exitCode.value_or(-1);
    result.out = contentOf(out_);
    result.err = contentOf(err_);
    return result;
}

KeysimDaemonProcess::KeysimDaemonProcess(std::string program, std::string busDirectory,
                                         std::string stateDirectory)
    : program_(std::move(program)), busDirectory_(std::move(busDirectory)),
      stateDirectory_(std::move(stateDirectory)) {}

KeysimDaemonProcess::~KeysimDaemonProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void KeysimDaemonProcess::start(const std::vector<std::string>& serveOptions) {
    ASSERT_FALSE(running()) << "the daemon runs already";
    // The daemon plugs its keys in before it opens the control socket, so a
    // control socket left behind would let the wait below end too early.
    const std::filesystem::path control =
        std::filesystem::path(busDirectory_) / keysim::kControlSocketName;
    ASSERT_FALSE(std::filesystem::exists(control)) << "another daemon serves " << busDirectory_;

    std::vector<std::string> arguments{"serve", "--state-dir", stateDirectory_};
    arguments.insert(arguments.end(), serveOptions.begin(), serveOptions.end());
    // Input is empty; output and error share the log, opened for appending so a restart keeps
    // earlier output.
    const UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const UniqueFd logFile(::open((stateDirectory_ + "/" + kDaemonLogName).c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    ASSERT_TRUE(in.valid() && logFile.valid()) << std::strerror(errno);
    pid_ = spawn(program_, arguments, environment(), {in.get(), logFile.get(), logFile.get()});
    ASSERT_TRUE(running());

    // Up to 10 seconds for the socket; a daemon that exits first fails at once with its log.
    for (int step = 0; step < kWaitSteps; ++step) {
        if (std::filesystem::exists(control))
            return;
        if (const std::optional<int> exitCode = endedWith(pid_)) {
            // The child is already reaped, so the destructor must not signal this pid.
            pid_ = -1;
            FAIL() << "the daemon ended with " << *exitCode << ":\n" << log();
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    FAIL() << "the daemon opens no control socket:\n" << log();
}

// Returns the exit code, or -1 when nothing runs or no exit comes within 10 seconds; in that case
// pid_ stays set and the destructor kills the daemon.
int KeysimDaemonProcess::stop() {
    if (!running()) {
        ADD_FAILURE() << "no daemon to stop";
        return -1;
    }
    ::kill(pid_, SIGTERM);
    for (int step = 0; step < kWaitSteps; ++step) {
        if (const std::optional<int> exitCode = endedWith(pid_)) {
            pid_ = -1;
            return *exitCode;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    ADD_FAILURE() << "the daemon does not stop on SIGTERM:\n" << log();
    return -1;
}

// A one-shot command that shares the daemon's bus directory.
ProcessResult KeysimDaemonProcess::run(const std::vector<std::string>& arguments) const {
    return runProgram(program_, arguments, environment());
}

std::vector<std::string> KeysimDaemonProcess::environment() const {
    return environmentWith({"LX730_VBUS_DIR=" + busDirectory_});
}

std::string KeysimDaemonProcess::log() const {
    // Reads the whole log; a missing file gives an empty string.
    std::ifstream file(stateDirectory_ + "/" + kDaemonLogName);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace lx730::testing
