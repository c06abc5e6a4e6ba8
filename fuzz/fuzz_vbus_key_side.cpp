// The bus wire protocol on the key's side: any bytes a client sends to a key
// socket are answered message by message or the connection dropped, and the
// server goes on serving.
#include "base/unique_fd.h"
#include "device/vbus.h"
#include "fuzz_support.h"
#include "keysim/bus_server.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace lx730::fuzzing;

using namespace lx730;

keysim::BusServer& server() {
    static const TemporaryFolder folder;
    static const auto instance = [] {
        auto bus =
            std::make_unique<keysim::BusServer>(keysim::BusServerOptions{folder.path + "/bus"});
        bus->plug("key",
                  std::make_shared<keysim::EmulatedKey>(keysim::factoryState({1}, {24, 1, 1}), 1));
        return bus;
    }();
    return *instance;
}

// Sends the input while taking the answers (a client that only sends would
// stall itself once the answers fill its buffers), then reads to the end;
// false when the server leaves it waiting.
bool exchangeAll(int fd, const uint8_t* data, size_t size) {
    std::array<uint8_t, 4096> answer{};
    bool sending = true;
    for (;;) {
        if (sending && size == 0) {
            ::shutdown(fd, SHUT_WR);
            sending = false;
        }
        pollfd events{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        // libFuzzer's time-out timer interrupts calls now and then.
        const int ready = ::poll(&events, 1, 5000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (sending && (events.revents & POLLOUT) != 0) {
            const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                data += sent;
                size -= static_cast<size_t>(sent);
            }
        }
        if ((events.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t received = ::recv(fd, answer.data(), answer.size(), MSG_DONTWAIT);
            if (received == 0 || (received < 0 && errno == ECONNRESET))
                return true;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const UniqueFd connection = vbus::connectSocket(server().socketPath("key"));
    if (!connection.valid() || !exchangeAll(connection.get(), data, size))
        std::abort();
    // A key whose bus connection was broken by one client still serves the next.
    if (!server().plugged("key"))
        std::abort();
    return 0;
}
