#include "monitor/hid_device_controller.h"

#include "device/platform.h"
#include "monitor/device_change_watcher.h"

#include <algorithm>
#include <utility>

namespace lx730 {

namespace {

// The platform's HID access, shared by every controller: started by the first
// and released with the last, so that the production window's controller coming
// and going leaves the main window's running.
struct SharedHidAccess {
    int users = 0;
    const Platform* platform = nullptr;
};

SharedHidAccess& sharedHidAccess() {
    static SharedHidAccess access;
    return access;
}

bool startBackends(const Platform& platform) {
    return std::all_of(platform.backends.begin(), platform.backends.end(),
                       [](HidBackend* backend) { return backend->start() == 0; });
}

// The started platform, or null when it cannot be started; then the caller
// holds no use.
const Platform* acquireHidAccess() {
    SharedHidAccess& access = sharedHidAccess();
    if (access.users == 0) {
        const Platform& platform = currentPlatform();
        if (!startBackends(platform))
            return nullptr;
        access.platform = &platform;
    }
    ++access.users;
    return access.platform;
}

void releaseHidAccess() {
    SharedHidAccess& access = sharedHidAccess();
    if (--access.users == 0)
        access.platform = nullptr;
}

std::shared_ptr<THidDeviceEvent> sharedHandler(THidDeviceEvent handler) {
    return handler ? std::make_shared<THidDeviceEvent>(std::move(handler)) : nullptr;
}

// The path names an interface when its backend gives no instance id; an
// interface with neither cannot be told from any other, nor found again.
std::unique_ptr<THidDevice> makeRecord(const HidInterfaceInfo& info,
                                       std::shared_ptr<THidDeviceEvent> unplugHandler) {
    const std::string& instanceId = info.instanceId.empty() ? info.path : info.instanceId;
    if (instanceId.empty())
        throw EControllerError("device cannot be identified");
    THidAttributes attributes;
    attributes.VendorID = info.vendorId;
    attributes.ProductID = info.productId;
    attributes.VersionNumber = info.versionNumber;
    return std::make_unique<THidDevice>(
        THidPnPInfo{QString::fromStdString(instanceId), QString::fromStdString(info.path)},
        attributes, std::move(unplugHandler));
}

template <typename Records> bool holdsInstance(const Records& records, const QString& instanceId) {
    return std::any_of(records.rbegin(), records.rend(), [&](const auto& record) {
        return record->PnPInfo().InstanceId == instanceId;
    });
}

} // namespace

THidDevice::THidDevice(THidPnPInfo pnpInfo, THidAttributes attributes,
                       std::shared_ptr<THidDeviceEvent> unplugHandler)
    : pnpInfo_(std::move(pnpInfo)), attributes_(attributes),
      unplugHandler_(std::move(unplugHandler)) {}

THidDeviceController::THidDeviceController(QObject* owner)
    : QObject(owner), platform_(acquireHidAccess()) {
    if (Inert())
        return;
    watchForChanges();
    // Through the event loop, so that the owner attaches its handlers first.
    postDeviceNodesChanged();
}

THidDeviceController::~THidDeviceController() {
    setOnDeviceUnplug(nullptr);
    subscriptions_.clear();
    watcher_.reset();
    devices_.clear();
    if (!Inert())
        releaseHidAccess();
}

void THidDeviceController::setOnArrival(THidDeviceEvent handler) {
    onArrival_ = sharedHandler(std::move(handler));
}

void THidDeviceController::setOnDeviceUnplug(THidDeviceEvent handler) {
    const auto previous = std::exchange(onDeviceUnplug_, sharedHandler(std::move(handler)));
    for (const auto& record : devices_)
        if (record->unplugHandler_ == previous)
            record->unplugHandler_ = onDeviceUnplug_;
}

void THidDeviceController::DeviceNodesChanged() {
    // A handler running a modal loop lets notifications in. Dropping them loses
    // nothing: the next scan compares against everything present then.
    if (rescanning_)
        return;
    rescanning_ = true;
    try {
        DeviceChange();
    } catch (...) {
        rescanning_ = false;
        throw;
    }
    rescanning_ = false;
}

void THidDeviceController::DeviceChange() {
    if (Inert())
        return;
    DeviceList found = scan();
    reportRemovals(found);
    std::erase_if(found, [this](const auto& record) {
        return holdsInstance(devices_, record->PnPInfo().InstanceId);
    });
    reportArrivals(std::move(found));
}

void THidDeviceController::watchForChanges() {
    watcher_ = std::make_unique<DeviceChangeWatcher>();
    connect(watcher_.get(), &DeviceChangeWatcher::deviceNodesChanged, this,
            &THidDeviceController::DeviceNodesChanged);
    for (HidBackend* backend : platform_->backends)
        if (auto subscription = backend->subscribe([this] { postDeviceNodesChanged(); }))
            subscriptions_.push_back(std::move(subscription));
}

void THidDeviceController::postDeviceNodesChanged() {
    QMetaObject::invokeMethod(this, &THidDeviceController::DeviceNodesChanged,
                              Qt::QueuedConnection);
}

THidDeviceController::DeviceList THidDeviceController::scan() const {
    std::vector<HidInterfaceInfo> interfaces;
    for (HidBackend* backend : platform_->backends)
        backend->enumerate(interfaces);
    DeviceList records;
    for (const HidInterfaceInfo& info : interfaces) {
        try {
            records.push_back(makeRecord(info, onDeviceUnplug_));
        } catch (const EControllerError&) {
            // Left out silently: a device without a record fires no event.
        }
    }
    return records;
}

void THidDeviceController::reportRemovals(const DeviceList& present) {
    for (size_t i = devices_.size(); i-- > 0;) {
        THidDevice& record = *devices_[i];
        if (holdsInstance(present, record.PnPInfo().InstanceId))
            continue;
        record.plugged_ = false;
        // A copy: the handler may replace the one in the record while it runs.
        if (const auto handler = record.unplugHandler_)
            (*handler)(record);
        record.unplugHandler_.reset();
        devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void THidDeviceController::reportArrivals(DeviceList found) {
    for (auto& record : found) {
        devices_.push_back(std::move(record));
        if (const auto handler = onArrival_)
            (*handler)(*devices_.back());
    }
}

} // namespace lx730
