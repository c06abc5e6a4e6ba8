// The bus wire protocol on the host's side: a key socket whose server answers
// every request with the fuzzer's bytes. The library lists, opens and talks to
// it as to any key; every call ends, answered or failed.
#include "base/unique_fd.h"
#include "device/hid_vbus.h"
#include "device/vbus.h"
#include "keysim/bus_server.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace lx730;

// Serves each connection: reads a little of what the host sends, writes the
// current answer whole and closes.
class AnsweringServer {
  public:
    AnsweringServer() {
        if (::mkdtemp(folder_.data()) == nullptr)
            std::abort();
        listener_ = keysim::listenOnSocket(socketPath());
        thread_ = std::thread([this] { serve(); });
    }
    ~AnsweringServer() {
        stopping_ = true;
        thread_.join();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void setAnswer(const uint8_t* data, size_t size) {
        const std::lock_guard lock(mutex_);
        answer_.assign(data, data + size);
    }
    [[nodiscard]] std::string folder() const { return folder_; }
    [[nodiscard]] std::string socketPath() const { return folder_ + "/key.sock"; }

  private:
    void serve() {
        while (!stopping_) {
            pollfd listening{listener_.get(), POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0)
                continue;
            const UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection.valid())
                continue;
            std::vector<uint8_t> request(256);
            (void)::recv(connection.get(), request.data(), request.size(), MSG_DONTWAIT);
            std::vector<uint8_t> answer;
            {
                const std::lock_guard lock(mutex_);
                answer = answer_;
            }
            (void)vbus::sendAll(connection.get(), answer);
        }
    }

    std::string folder_ = "/tmp/lx730-fuzz-XXXXXX";
    UniqueFd listener_;
    std::mutex mutex_;
    std::vector<uint8_t> answer_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AnsweringServer server;
    server.setAnswer(data, size);
    VbusHidBackend backend(server.folder(), 200);
    std::vector<HidInterfaceInfo> found;
    backend.enumerate(found);
    if (found.size() > 1)
        std::abort();
    const auto device = backend.open(std::string(vbus::kDevicePathPrefix) + server.socketPath());
    if (!device)
        return 0;
    std::vector<uint8_t> report(49, 0);
    (void)device->setFeature(report.data(), report.size());
    (void)device->getFeature(report.data(), report.size());
    return 0;
}
