// lx730-keysim: serves emulated LX730 keys on the virtual key bus, and from
// another shell plugs, unplugs and breaks them through the running daemon.
#include "base/private_files.h"
#include "base/unique_fd.h"
#include "device/vbus.h"
#include "keysim/control_server.h"
#include "keysim/daemon.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using lx730::UniqueFd;
namespace keysim = lx730::keysim;
namespace vbus = lx730::vbus;

// Longer than the daemon gives a request, so that a request that fails here
// has not been carried out there.
constexpr uint32_t kControlTimeoutMs = 5000;
// Wrong usage exits with 2, apart from EXIT_FAILURE for a request that failed.
constexpr int kUsageError = 2;

// Words that main forwards whole to the running daemon; "serve" is handled apart.
constexpr const char* kControlCommands[] = {"list", "plug", "unplug", "fault", "clear-faults"};

// Printed to standard output for -h or --help and to standard error after a wrong command line.
constexpr char kUsage[] =
    "usage: lx730-keysim -h | --help | --version\n"
    "       lx730-keysim serve [--keys N] [--state-dir DIR] [--delay-ms N]\n"
    "       lx730-keysim list\n"
    "       lx730-keysim plug NAME\n"
    "       lx730-keysim unplug NAME\n"
    "       lx730-keysim fault NAME KIND [--command HEX] [--skip N] [--count K]\n"
    "                          [--status HEX] [--stall-ms N]\n"
    "       lx730-keysim clear-faults NAME\n"
    "fault kinds: drop-answer, corrupt-checksum, wrong-marker, wrong-command,\n"
    "             wrong-nonce, status, stall, unplug, corrupt-write\n"
    "The bus directory is $LX730_VBUS_DIR, else $XDG_RUNTIME_DIR/lx730-vbus,\n"
    "else /tmp/lx730-vbus-<uid>.\n";

// A view of the string's bytes, with no copy; valid only while the string lives and stays
// unchanged.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string controlSocketPath(const std::string& busDirectory) {
    return busDirectory + "/" + keysim::kControlSocketName;
}

// Reads until the daemon closes the connection, which marks the end of the reply; EINTR retries,
// and any other error ends it.
std::string readToEnd(int fd) {
    std::string text;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t received = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (received == 0)
            return text;
        if (received < 0 && errno != EINTR)
            throw std::runtime_error("no answer from the daemon");
        if (received > 0)
            text.append(chunk.data(), static_cast<size_t>(received));
    }
}

// Blocked before any thread starts, so that every thread leaves them to the signal descriptor.
UniqueFd blockTerminationSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        throw std::runtime_error("cannot block SIGINT and SIGTERM");
    // The descriptor becomes readable when SIGINT or SIGTERM is pending; serveControlRequests is
    // handed it to learn when to stop.
    UniqueFd fd(::signalfd(-1, &signals, SFD_CLOEXEC));
    if (!fd.valid())
        throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    return fd;
}

int serve(const std::vector<std::string>& arguments) {
    keysim::DaemonOptions options = keysim::parseServeArguments(arguments);
    options.busDirectory = vbus::busDirectory();
    if (options.stateDirectory.empty())
        options.stateDirectory = keysim::defaultStateDirectory();
    // Must come before the daemon is built, since threads started there inherit the blocked mask.
    const UniqueFd signals = blockTerminationSignals();
    keysim::KeySimDaemon daemon(options);
    const std::string controlPath = controlSocketPath(options.busDirectory);
    const UniqueFd listener = keysim::listenOnSocket(controlPath);
    std::cout << "lx730-keysim: serving " << options.keys << " key(s) on " << options.busDirectory
              << ", state in " << options.stateDirectory.string() << std::endl;
    keysim::serveControlRequests(
        listener.get(), signals.get(),
        [&daemon](const std::string& request) { return daemon.execute(request); });
    ::unlink(controlPath.c_str());
    return EXIT_SUCCESS;
}

// Joins the arguments with single spaces into one newline-ended line; an argument with white
// space, such as "key 1", would reach the daemon as two words, so it is refused.
std::string requestLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (argument.empty() || argument.find_first_of(" \t\r\n") != std::string::npos)
            throw std::runtime_error("arguments cannot be empty or contain white space: '" +
                                     argument + "'");
        line += (line.empty() ? "" : " ") + argument;
    }
    return line + '\n';
}

// Requests go only to a daemon in a bus folder of ours: another user's could
// be served by anyone. A missing folder is left to the connect, which says
// that no daemon serves it.
void checkBusFolder(const std::string& busDirectory) {
    struct stat node {};
    // lstat does not follow a symbolic link; any failure, such as a missing folder, skips the
    // ownership check.
    if (::lstat(busDirectory.c_str(), &node) != 0)
        return;
    if (const std::string problem = lx730::privateFolderProblem(busDirectory); !problem.empty())
        throw std::runtime_error(problem + "; refusing to use it");
}

// The reply is either "ok" on its first line, followed by the output to print, or a single "error
// <message>" line.
int sendControlRequest(const std::vector<std::string>& arguments) {
    const std::string request = requestLine(arguments);
    const std::string busDirectory = vbus::busDirectory();
    checkBusFolder(busDirectory);
    const UniqueFd connection = vbus::connectSocket(controlSocketPath(busDirectory));
    if (!connection.valid())
        throw std::runtime_error("no lx730-keysim is serving " + busDirectory + " (" +
                                 std::strerror(errno) + ")");
    if (!vbus::setReceiveTimeout(connection.get(), kControlTimeoutMs) ||
        !vbus::sendAll(connection.get(), bytesOf(request)))
        throw std::runtime_error("lost the connection to the daemon");
    const std::string reply = readToEnd(connection.get());
    const size_t statusEnd = reply.find('\n');
    const std::string status = reply.substr(0, statusEnd);
    // A bare "ok" with no newline after it is not a complete reply and falls through to the throw.
    if (status == "ok" && statusEnd != std::string::npos) {
        std::cout << reply.substr(statusEnd + 1);
        return EXIT_SUCCESS;
    }
    if (status.starts_with("error ")) {
        // Drops the six characters of "error " and prints the rest of that line.
        std::cerr << "lx730-keysim: " << status.substr(6) << '\n';
        return EXIT_FAILURE;
    }
    throw std::runtime_error("unexpected answer from the daemon");
}

bool isControlCommand(const std::string& name) {
    return std::find(std::begin(kControlCommands), std::end(kControlCommands), name) !=
           std::end(kControlCommands);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help wins whatever follows it; "--version" is honoured only when it stands alone, so
    // "--version x" ends at the usage text.
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << kUsage;
        return EXIT_SUCCESS;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << "lx730-keysim " LX730_VERSION "\n";
        return EXIT_SUCCESS;
    }
    // Exceptions from both paths are printed once with the program name and give EXIT_FAILURE.
    try {
        if (!arguments.empty() && arguments[0] == "serve")
            return serve({arguments.begin() + 1, arguments.end()});
        if (!arguments.empty() && isControlCommand(arguments[0]))
            return sendControlRequest(arguments);
    } catch (const std::exception& error) {
        std::cerr << "lx730-keysim: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
    // No arguments or an unknown command lands here.
    std::cerr << kUsage;
    return kUsageError;
}
