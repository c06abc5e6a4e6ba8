// Serves emulated keys on the virtual key bus (see vbus.h): plugging a key in
// makes it a socket in the bus directory, unplugging removes the socket and
// drops every connection to it.
//
// One thread does all the serving, so a key's firmware only ever runs there.
// Answer delays, and the time a stalling key takes, are timers on that thread:
// a slow key holds up no other key.
#pragma once

#include "base/unique_fd.h"
#include "device/vbus.h"
#include "keysim/emulated_key.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>

namespace lx730::keysim {

struct BusServerOptions {
    std::string directory; // created when missing
    // Added before every get-feature answer, as a slow key would take.
    uint32_t answerDelayMs = 0;
};

class BusServer {
  public:
    explicit BusServer(BusServerOptions options);
    // Unplugs every key.
    ~BusServer();
    BusServer(const BusServer&) = delete;
    BusServer& operator=(const BusServer&) = delete;

    // Powers the key up as <directory>/<name>.sock, replacing a socket file that
    // nobody serves any more. Throws std::runtime_error saying why it cannot.
    void plug(const std::string& name, std::shared_ptr<EmulatedKey> key);
    // False when no key of that name is plugged in.
    bool unplug(const std::string& name);
    // A key that pulls itself out (an Unplug fault) is unplugged by the server.
    [[nodiscard]] bool plugged(const std::string& name);
    [[nodiscard]] std::string socketPath(const std::string& name) const;

    // Runs fn on the serving thread between two exchanges: the way to touch a
    // served key from another thread. Exceptions reach the caller.
    template <typename F> std::invoke_result_t<F&> call(F fn) {
        if (std::this_thread::get_id() == servingThreadId_)
            return fn();
        using Result = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
        std::future<Result> result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

    class Loop; // the serving thread's state

  private:
    void post(std::function<void()> task);

    std::unique_ptr<Loop> loop_;
    std::thread thread_;
    std::thread::id servingThreadId_;
};

// A non-blocking listening socket at path, replacing a socket file nobody
// serves any more. Throws std::runtime_error saying why it cannot.
[[nodiscard]] UniqueFd listenOnSocket(const std::string& path);

} // namespace lx730::keysim
