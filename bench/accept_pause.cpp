// The CPU time the key daemon's servers spend in a second without file
// descriptors, while a client waits and every accept fails at once: a server
// that rests between tries spends next to none, one that spins a whole core.
//   accept_pause
#include "base/unique_fd.h"
#include "device/vbus.h"
#include "keysim/bus_server.h"
#include "keysim/control_server.h"
#include "support/temporary_directory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace lx730;

std::chrono::microseconds processCpuTime() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const auto micros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return micros(used.ru_utime) + micros(used.ru_stime);
}

// The CPU time of this process (whose main thread sleeps) in a second in
// which no descriptor is left.
std::chrono::microseconds cpuWithoutDescriptors() {
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit exhausted = saved;
    // The limit counts descriptor numbers: below the lowest free one, none is left.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    const auto before = processCpuTime();
    ::setrlimit(RLIMIT_NOFILE, &exhausted);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto used = processCpuTime() - before;
    ::setrlimit(RLIMIT_NOFILE, &saved);
    return used;
}

void print(const char* server, std::chrono::microseconds used) {
    std::printf("%s: %.1f ms of CPU in a second without descriptors\n", server,
                static_cast<double>(used.count()) / 1000.0);
}

void controlServer() {
    testing::TemporaryDirectory directory;
    const std::string path = directory / "control";
    const UniqueFd listener = keysim::listenOnSocket(path);
    int stop[2] = {-1, -1};
    if (::pipe(stop) != 0)
        return;
    std::thread serving([&] {
        keysim::serveControlRequests(listener.get(), stop[0],
                                     [](const std::string& request) { return request; });
    });
    const UniqueFd waiting = vbus::connectSocket(path);
    print("control server", cpuWithoutDescriptors());
    if (::write(stop[1], "x", 1) != 1)
        std::abort();
    serving.join();
    ::close(stop[0]);
    ::close(stop[1]);
}

void busServer() {
    testing::TemporaryDirectory directory;
    keysim::BusServerOptions options;
    options.directory = directory.path();
    keysim::BusServer server(options);
    server.plug("key", std::make_shared<keysim::EmulatedKey>(keysim::factoryState({}, {12, 5, 3})));
    const UniqueFd waiting = vbus::connectSocket(server.socketPath("key"));
    print("bus server", cpuWithoutDescriptors());
}

} // namespace

int main() {
    controlServer();
    busServer();
    return 0;
}
