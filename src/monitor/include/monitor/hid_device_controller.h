// THidDeviceController: tells the window that owns it when HID devices are
// plugged in or taken away. It only reports presence; it never talks to a key.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lx730 {

struct Platform;
class ChangeSubscription;
class DeviceChangeWatcher;

// Identity of one plugged device across scans; a device unplugged and plugged
// again gets a new one.
struct THidPnPInfo {
    QString InstanceId;
    QString DevicePath;
};

struct THidAttributes {
    uint32_t Size = 12;
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t VersionNumber = 0;
};

class THidDevice;
using THidDeviceEvent = std::function<void(THidDevice& HidDev)>;

// Raised when a device record cannot be made: "device cannot be opened" or
// "device cannot be identified".
class EControllerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One device as a scan found it. Its attributes stay readable after the
// device has gone, which unplug handlers rely on.
class THidDevice {
  public:
    THidDevice(THidPnPInfo pnpInfo, THidAttributes attributes,
               std::shared_ptr<THidDeviceEvent> unplugHandler);

    const THidPnPInfo& PnPInfo() const { return pnpInfo_; }
    const THidAttributes& Attributes() const { return attributes_; }
    bool Plugged() const { return plugged_; }

  private:
    friend class THidDeviceController;

    THidPnPInfo pnpInfo_;
    THidAttributes attributes_;
    bool plugged_ = true;
    std::shared_ptr<THidDeviceEvent> unplugHandler_;
};

class THidDeviceController : public QObject {
    Q_OBJECT
  public:
    // The first scan runs from the event loop, once the owner is built.
    explicit THidDeviceController(QObject* owner);
    ~THidDeviceController() override;

    void setOnArrival(THidDeviceEvent handler);
    // Also replaces the handler in every record that still holds the old one.
    void setOnDeviceUnplug(THidDeviceEvent handler);

    const std::vector<std::unique_ptr<THidDevice>>& Devices() const { return devices_; }
    bool Rescanning() const { return rescanning_; }
    // True when the platform's HID access could not be started: no scans, no events.
    bool Inert() const { return platform_ == nullptr; }

    // Scans and fires OnDeviceUnplug (last to first) before OnArrival (in
    // enumeration order).
    void DeviceChange();

  public slots:
    // "Device nodes changed": runs DeviceChange unless a scan is already
    // running, in which case the notification is dropped.
    void DeviceNodesChanged();

  private:
    using DeviceList = std::vector<std::unique_ptr<THidDevice>>;

    void watchForChanges();
    void postDeviceNodesChanged();
    [[nodiscard]] DeviceList scan() const;
    void reportRemovals(const DeviceList& present);
    void reportArrivals(DeviceList found);

    DeviceList devices_;
    std::shared_ptr<THidDeviceEvent> onArrival_;
    std::shared_ptr<THidDeviceEvent> onDeviceUnplug_;
    bool rescanning_ = false;
    // The shared HID access; null when it could not be started.
    const Platform* platform_ = nullptr;
    std::unique_ptr<DeviceChangeWatcher> watcher_;
    std::vector<std::unique_ptr<ChangeSubscription>> subscriptions_;
};

} // namespace lx730
