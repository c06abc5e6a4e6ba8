/*
 * Provides a HID backend whose devices live in this process. attach wraps each device in a Slot
 * with a fresh "emu:<n>" path and tells every listener. enumerate lists usable slots, and open
 * hands out handles that share the slot. Detaching marks the slot unattached before dropping it,
 * so handles still holding it fail every feature call. Subscriptions remove their listener when
 * destroyed, provided the backend still exists.
 */
#include "keysim/hid_emulated.h"

#include <algorithm>

namespace lx730::keysim {

namespace {
constexpr const char kPathPrefix[] = "emu:";
}

struct EmulatedHidBackend::Slot {
    std::shared_ptr<EmulatedHidDevice> device;
    std::string path;
    bool attached = true;

    // A slot stops being usable both when it is detached and when its device reports absence, for
    // example a pulled key.
    bool usable() const { return attached && device->present(); }
};

namespace {

class EmulatedHandle : public HidDevice {
  public:
    explicit EmulatedHandle(std::shared_ptr<EmulatedHidBackend::Slot> slot)
        : slot_(std::move(slot)) {}

    bool setFeature(const uint8_t* report, size_t length) override {
        // The device is never called once the slot is unusable.
        return slot_->usable() && slot_->device->setFeature(report, length);
    }
    bool getFeature(uint8_t* report, size_t length) override {
        return slot_->usable() && slot_->device->getFeature(report, length);
    }

  private:
    std::shared_ptr<EmulatedHidBackend::Slot> slot_;
};

class ListenerSubscription : public ChangeSubscription {
  public:
    using Listeners = EmulatedHidBackend::Listeners;

    ListenerSubscription(const std::shared_ptr<Listeners>& listeners, Listeners::iterator entry)
        : listeners_(listeners), entry_(entry) {}
    ~ListenerSubscription() override {
        // If the backend is gone, the weak pointer is empty and there is nothing to erase.
        if (const auto listeners = listeners_.lock())
            listeners->erase(entry_);
    }

  private:
    std::weak_ptr<Listeners> listeners_;
    Listeners::iterator entry_;
};

} // namespace

EmulatedHidBackend::EmulatedHidBackend() : listeners_(std::make_shared<Listeners>()) {}
EmulatedHidBackend::~EmulatedHidBackend() = default;

void EmulatedHidBackend::attach(std::shared_ptr<EmulatedHidDevice> device) {
    auto slot = std::make_shared<Slot>();
    slot->device = std::move(device);
    // Ids are never reused, so a device attached again gets a new path and handles to its old path
    // stay dead.
    slot->path = kPathPrefix + std::to_string(nextId_++);
    slots_.push_back(std::move(slot));
    notifyListeners();
}

void EmulatedHidBackend::detach(const std::shared_ptr<EmulatedHidDevice>& device) {
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const auto& slot) { return slot->device == device; });
    if (it == slots_.end())
        return;
    (*it)->attached = false;
    slots_.erase(it);
    notifyListeners();
}

void EmulatedHidBackend::detachAll() {
    for (auto& slot : slots_)
        slot->attached = false;
    slots_.clear();
    notifyListeners();
}

std::unique_ptr<ChangeSubscription> EmulatedHidBackend::subscribe(std::function<void()> listener) {
    listeners_->push_back(std::move(listener));
    // The subscription remembers the entry just pushed, so it can erase exactly that listener
    // later.
    return std::make_unique<ListenerSubscription>(listeners_, std::prev(listeners_->end()));
}

void EmulatedHidBackend::notifyListeners() const {
    // A copy, so that a listener may subscribe or unsubscribe while it is told.
    const Listeners current = *listeners_;
    for (const auto& listener : current)
        listener();
}

void EmulatedHidBackend::enumerate(std::vector<HidInterfaceInfo>& out) {
    for (const auto& slot : slots_) {
        if (!slot->usable())
            continue;
        HidInterfaceInfo info = slot->device->attributes();
        info.path = slot->path;
        // Every attach gets a new path.
        info.instanceId = slot->path;
        out.push_back(std::move(info));
    }
}

bool EmulatedHidBackend::ownsPath(const std::string& path) const {
    // A prefix test: true for any path starting with "emu:", attached or not.
    return path.rfind(kPathPrefix, 0) == 0;
}

std::unique_ptr<HidDevice> EmulatedHidBackend::open(const std::string& path) {
    // Returns nullptr for an unknown path or an unusable slot.
    for (const auto& slot : slots_)
        if (slot->path == path && slot->usable())
            return std::make_unique<EmulatedHandle>(slot);
    return nullptr;
}

} // namespace lx730::keysim
