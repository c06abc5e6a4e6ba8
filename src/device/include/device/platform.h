// What the key protocol needs of the operating system, and nothing more: HID
// interfaces with their ids, feature reports, a cross-process exchange lock, a
// millisecond tick counter and a sleep. One backend file per platform implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lx730 {

struct HidInterfaceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
    // Bytes of one feature report, report ID included (HIDP_CAPS.FeatureReportByteLength).
    uint16_t featureReportLength = 0;
    // Tells this plugging of the interface from an earlier one at the same path;
    // empty: the path does.
    std::string instanceId{};
    // The backend reached the device for read and write while listing it, so
    // it needs no second opening to prove that it can be opened.
    bool openChecked = false;
};

enum class FeatureExchange { Done, SetFailed, GetFailed };

// An opened HID interface. Both calls take the whole report: byte 0 is the
// report ID, the length counts it.
class HidDevice {
  public:
    virtual ~HidDevice() = default;
    [[nodiscard]] virtual bool setFeature(const uint8_t* report, size_t length) = 0;
    [[nodiscard]] virtual bool getFeature(uint8_t* report, size_t length) = 0;
    // A feature-report write and the read of its answer, both of length bytes.
    // Backends that can do both in one round trip do.
    [[nodiscard]] virtual FeatureExchange exchangeFeature(const uint8_t* request, uint8_t* answer,
                                                          size_t length) {
        if (!setFeature(request, length))
            return FeatureExchange::SetFailed;
        return getFeature(answer, length) ? FeatureExchange::Done : FeatureExchange::GetFailed;
    }
};

// Keeps a change listener registered for as long as it lives.
class ChangeSubscription {
  public:
    virtual ~ChangeSubscription() = default;
};

class HidBackend {
  public:
    virtual ~HidBackend() = default;
    // 0, or the result code of what could not be started (LX730_E_HID_LIBRARY to
    // LX730_E_SETUP_ENTRY).
    [[nodiscard]] virtual int start() { return 0; }
    // Appends every HID interface present now, in the system's order.
    virtual void enumerate(std::vector<HidInterfaceInfo>& out) = 0;
    // Hands the interfaces to visit in the same order until it returns false.
    // Backends that must reach each device to list it stop reaching them there.
    virtual void enumerateUntil(const std::function<bool(const HidInterfaceInfo&)>& visit) {
        std::vector<HidInterfaceInfo> interfaces;
        enumerate(interfaces);
        for (const HidInterfaceInfo& info : interfaces)
            if (!visit(info))
                return;
    }
    // Whether this backend owns the path (backends share one path space).
    [[nodiscard]] virtual bool ownsPath(const std::string& path) const = 0;
    // Opens for shared read and write; null when the path cannot be opened.
    [[nodiscard]] virtual std::unique_ptr<HidDevice> open(const std::string& path) = 0;
    // Registers a listener for the device changes this backend makes itself
    // (emulated devices); null when only the system can report its changes.
    [[nodiscard]] virtual std::unique_ptr<ChangeSubscription>
    subscribe(std::function<void()> /*listener*/) {
        return nullptr;
    }
};

// The lock held around exactly one feature-report write and read, shared by
// every program on the machine that talks to keys.
class ExchangeLock {
  public:
    virtual ~ExchangeLock() = default;
    [[nodiscard]] virtual bool create() = 0;
    virtual void destroy() = 0;
    [[nodiscard]] virtual bool lock(uint32_t timeoutMs) = 0;
    virtual void unlock() = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual uint32_t tickCount() = 0;
    virtual void sleep(uint32_t ms) = 0;
};

// Backends are asked in order: enumeration lists the first backend's
// interfaces first. Nothing here is owned by the library.
struct Platform {
    std::vector<HidBackend*> backends;
    ExchangeLock* exchangeLock = nullptr;
    Clock* clock = nullptr;
};

// Replaces the platform the library talks to (takes effect at the next KeyFind,
// which restarts everything). Pass nullptr to go back to the system's default.
void usePlatform(const Platform* platform);

// The system's own platform: real HID and the system-wide exchange lock.
const Platform& defaultPlatform();

// The platform chosen by usePlatform, or the default one.
const Platform& currentPlatform();

// Milliseconds since an arbitrary start, wrapping like GetTickCount.
class SystemClock : public Clock {
  public:
    uint32_t tickCount() override;
    void sleep(uint32_t ms) override;
};

} // namespace lx730
