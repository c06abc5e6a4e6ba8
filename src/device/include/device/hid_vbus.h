// Backend for emulated keys on the virtual key bus (see vbus.h): each socket
// in the bus directory is one HID interface, reached through the key simulator
// serving it.
#pragma once

#include "device/platform.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lx730 {

class VbusHidBackend : public HidBackend {
  public:
    // As long as a HID call waits for a device that does not answer.
    static constexpr uint32_t kDefaultReceiveTimeoutMs = 5000;

    // Follows the bus directory the environment names at each enumeration.
    VbusHidBackend() = default;
    // A fixed bus directory, and how long to wait for any answer.
    explicit VbusHidBackend(std::string directory,
                            uint32_t receiveTimeoutMs = kDefaultReceiveTimeoutMs);

    void enumerate(std::vector<HidInterfaceInfo>& out) override;
    // Connects to one socket after the other, and to none past the last visited.
    void enumerateUntil(const std::function<bool(const HidInterfaceInfo&)>& visit) override;
    bool ownsPath(const std::string& path) const override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;
    // Keys plugged into or pulled from the bus directory, from before it exists;
    // the listener is called on a thread of the watch's own.
    std::unique_ptr<ChangeSubscription> subscribe(std::function<void()> listener) override;

  private:
    [[nodiscard]] std::string directory() const;

    std::optional<std::string> directory_;
    uint32_t receiveTimeoutMs_ = kDefaultReceiveTimeoutMs;
};

} // namespace lx730
