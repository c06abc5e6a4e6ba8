/*
 * Stands in for HID hardware: tests attach EmulatedHidDevice objects, which enumerate under "emu:"
 * paths and open as handles that forward feature reports to the device. Each device sits in a Slot
 * that the backend and its open handles share; detaching clears the slot's flag, so a handle still
 * open fails every call instead of reaching the device. The change listener runs after each
 * attach, each detach that finds its device, and each detachAll.
 */
#include "hid_emulated.h"

#include <algorithm>

namespace lx730 {

namespace {
constexpr const char kPathPrefix[] = "emu:";
}

struct EmulatedHidBackend::Slot {
    std::shared_ptr<EmulatedHidDevice> device;
    std::string path;
    bool attached = true;

    // False as well while the device reports itself absent, which hides it from enumerate and open
    // without detaching it.
    bool usable() const { return attached && device->present(); }
};

namespace {

class EmulatedHandle : public HidDevice {
public:
    explicit EmulatedHandle(std::shared_ptr<EmulatedHidBackend::Slot> slot)
        : slot_(std::move(slot)) {}

    bool setFeature(const uint8_t* report, size_t length) override {
        return slot_->usable() && slot_->device->setFeature(report, length);
    }
    bool getFeature(uint8_t* report, size_t length) override {
        return slot_->usable() && slot_->device->getFeature(report, length);
    }

private:
    std::shared_ptr<EmulatedHidBackend::Slot> slot_;
};

} // namespace

EmulatedHidBackend::EmulatedHidBackend() = default;
EmulatedHidBackend::~EmulatedHidBackend() = default;

void EmulatedHidBackend::attach(std::shared_ptr<EmulatedHidDevice> device) {
    auto slot = std::make_shared<Slot>();
    slot->device = std::move(device);
    // The counter only grows, so a device attached again gets a new path, and an old path never
    // opens the new slot.
    slot->path = kPathPrefix + std::to_string(nextId_++);
    slots_.push_back(std::move(slot));
    if (changeListener_)
        changeListener_();
}

void EmulatedHidBackend::detach(const std::shared_ptr<EmulatedHidDevice>& device) {
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const auto& slot) { return slot->device == device; });
    if (it == slots_.end())
        return;
    (*it)->attached = false;
    slots_.erase(it);
    if (changeListener_)
        changeListener_();
}

void EmulatedHidBackend::detachAll() {
    for (auto& slot : slots_)
        slot->attached = false;
    slots_.clear();
    if (changeListener_)
        changeListener_();
}

void EmulatedHidBackend::setChangeListener(std::function<void()> listener) {
    changeListener_ = std::move(listener);
}

void EmulatedHidBackend::enumerate(std::vector<HidInterfaceInfo>& out) {
    for (const auto& slot : slots_) {
        if (!slot->usable())
            continue;
        HidInterfaceInfo info = slot->device->attributes();
        info.path = slot->path;
        out.push_back(std::move(info));
    }
}

// Claims every path with the prefix, even one no slot has; open then returns null.
bool EmulatedHidBackend::ownsPath(const std::string& path) const {
    return path.rfind(kPathPrefix, 0) == 0;
}

std::unique_ptr<HidDevice> EmulatedHidBackend::open(const std::string& path) {
    for (const auto& slot : slots_)
        if (slot->path == path && slot->usable())
            return std::make_unique<EmulatedHandle>(slot);
    return nullptr;
}

} // namespace lx730
