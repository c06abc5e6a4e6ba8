// Backend for HID devices emulated inside this process: tests and tools attach
// and detach them like plugging a device in and pulling it out.
#pragma once

#include "device/platform.h"

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace lx730::keysim {

// The device side of an emulated HID interface.
class EmulatedHidDevice {
  public:
    virtual ~EmulatedHidDevice() = default;
    [[nodiscard]] virtual HidInterfaceInfo attributes() const = 0;
    // A device may pull itself out (for instance in the middle of an operation).
    [[nodiscard]] virtual bool present() const { return true; }
    [[nodiscard]] virtual bool setFeature(const uint8_t* report, size_t length) = 0;
    [[nodiscard]] virtual bool getFeature(uint8_t* report, size_t length) = 0;
};

class EmulatedHidBackend : public HidBackend {
  public:
    EmulatedHidBackend();
    ~EmulatedHidBackend() override;

    void attach(std::shared_ptr<EmulatedHidDevice> device);
    void detach(const std::shared_ptr<EmulatedHidDevice>& device);
    void detachAll();
    // Makes start() fail with the given code (0: starts normally).
    void setStartFailure(int code) { startFailure_ = code; }

    int start() override { return startFailure_; }
    void enumerate(std::vector<HidInterfaceInfo>& out) override;
    bool ownsPath(const std::string& path) const override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;
    // Listeners are called after every attach or detach, as a system reports
    // device-node changes.
    std::unique_ptr<ChangeSubscription> subscribe(std::function<void()> listener) override;

    struct Slot; // one plugged device; handles keep it alive after a detach
    using Listeners = std::list<std::function<void()>>;

  private:
    void notifyListeners() const;

    std::vector<std::shared_ptr<Slot>> slots_;
    // Shared with the subscriptions, which may outlive the backend.
    std::shared_ptr<Listeners> listeners_;
    unsigned nextId_ = 0;
    int startFailure_ = 0;
};

} // namespace lx730::keysim
