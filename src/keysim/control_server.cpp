/*
 * Serves line-based control requests on a listening socket until a stop descriptor becomes
 * readable. Each connection's first line goes to the handler, the reply is sent, and the
 * connection is then closed. A connection that passes its deadline, sends too long a line or hangs
 * up is dropped. Accepts pause briefly after a hard accept failure.
 */
#include "keysim/control_server.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <list>
#include <optional>
#include <stdexcept>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace lx730::keysim {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Out of descriptors or memory, accept fails again at once until some are
// free: the listener rests meanwhile instead of the loop spinning.
constexpr std::chrono::milliseconds kAcceptPause{100};

// The deadline first limits the wait for the request line and is then renewed for sending the
// reply.
struct ControlConnection {
    UniqueFd fd;
    std::string input;
    std::string reply; // not sent yet; empty while the request is still arriving
    SteadyClock::time_point deadline;
};

class ControlLoop {
  public:
    ControlLoop(int listener, const ControlHandler& handle)
        : listener_(listener), handle_(handle) {}

    // fds[0] is always the stop descriptor and fds[1] the listener when accepting; connection
    // entries follow in list order, which the walk below relies on.
    void serveUntil(int stopFd) {
        for (;;) {
            std::vector<pollfd> fds{{stopFd, POLLIN, 0}};
            const bool accepting = SteadyClock::now() >= acceptPausedUntil_;
            if (accepting)
                fds.push_back({listener_, POLLIN, 0});
            for (const ControlConnection& connection : connections_)
                fds.push_back({connection.fd.get(),
                               static_cast<short>(connection.reply.empty() ? POLLIN : POLLOUT), 0});
            if (::poll(fds.data(), fds.size(), timeoutMs()) < 0 && errno != EINTR)
                throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
            // Any event on the stop descriptor ends serving at once; open connections go with the
            // loop.
            if (fds[0].revents != 0)
                return;
            size_t at = 1;
            if (accepting && fds[at++].revents != 0)
                acceptConnections();
            // Stops at the last polled entry: connections accepted in this round sit past the end
            // of fds and are polled next round.
            for (auto it = connections_.begin(); it != connections_.end() && at < fds.size(); ++at)
                it = fds[at].revents != 0 && !advance(*it) ? connections_.erase(it) : std::next(it);
            // Runs every round, so a late connection is dropped within one poll timeout of its
            // deadline.
            dropLate();
        }
    }

  private:
    // Until the next deadline or the end of the accept pause; -1 for none.
    int timeoutMs() const {
        std::optional<SteadyClock::time_point> next;
        if (SteadyClock::now() < acceptPausedUntil_)
            next = acceptPausedUntil_;
        for (const ControlConnection& connection : connections_)
            next = std::min(next.value_or(connection.deadline), connection.deadline);
        if (!next)
            return -1;
        // Rounded up so poll never wakes before the deadline: 1.2 ms left waits 2 ms.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - SteadyClock::now());
        return static_cast<int>(std::max<int64_t>(wait.count(), 0));
    }

    void acceptConnections() {
        for (;;) {
            UniqueFd fd(::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (fd.valid()) {
                // Each new connection gets kControlDeadline to deliver its request line.
                connections_.push_back(
                    {std::move(fd), {}, {}, SteadyClock::now() + kControlDeadline});
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                acceptPausedUntil_ = SteadyClock::now() + kAcceptPause;
            return;
        }
    }

    // False once the connection is done with: answered, gone or misbehaving.
    bool advance(ControlConnection& connection) {
        return connection.reply.empty() ? receive(connection) : send(connection);
    }

    bool receive(ControlConnection& connection) {
        std::array<char, 512> chunk{};
        const ssize_t received = ::recv(connection.fd.get(), chunk.data(), chunk.size(), 0);
        if (received < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (received == 0)
            return false;
        connection.input.append(chunk.data(), static_cast<size_t>(received));
        // Only the first line is handled; any bytes after the newline are ignored.
        const size_t end = connection.input.find('\n');
        // Without a newline, the request may keep growing only while it stays under
        // kMaxControlRequestLength.
        if (end == std::string::npos)
            return connection.input.size() < kMaxControlRequestLength;
        if (end >= kMaxControlRequestLength)
            return false;
        connection.reply = handle_(connection.input.substr(0, end));
        // Renewed so that sending the reply gets a full kControlDeadline.
        connection.deadline = SteadyClock::now() + kControlDeadline;
        // Sends at once; a reply that fits in the socket goes out without waiting for POLLOUT.
        return send(connection);
    }

    static bool send(ControlConnection& connection) {
        const ssize_t sent = ::send(connection.fd.get(), connection.reply.data(),
                                    connection.reply.size(), MSG_NOSIGNAL);
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        connection.reply.erase(0, static_cast<size_t>(sent));
        // True while reply bytes remain. A finished reply returns false, so the caller erases the
        // connection; for example, a 10-byte reply sent whole ends it.
        return !connection.reply.empty();
    }

    void dropLate() {
        const auto now = SteadyClock::now();
        connections_.remove_if(
            [now](const ControlConnection& connection) { return now >= connection.deadline; });
    }

    const int listener_;
    // Held by reference; the handler outlives the loop because serveControlRequests builds the
    // loop for the length of its own call.
    const ControlHandler& handle_;
    std::list<ControlConnection> connections_;
    SteadyClock::time_point acceptPausedUntil_{};
};

} // namespace

void serveControlRequests(int listener, int stopFd, const ControlHandler& handle) {
    ControlLoop(listener, handle).serveUntil(stopFd);
}

} // namespace lx730::keysim
