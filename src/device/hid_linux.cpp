#include "device/hid_linux.h"

#include "lx730/lx730.h"

#include <hidapi/hidapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace lx730 {

namespace {

// Item prefixes with the data size bits masked off.
constexpr uint8_t kFeatureItem = 0xB0;
constexpr uint8_t kReportSizeItem = 0x74;
constexpr uint8_t kReportIdItem = 0x84;
constexpr uint8_t kReportCountItem = 0x94;
constexpr uint8_t kPushItem = 0xA4;
constexpr uint8_t kPopItem = 0xB4;
constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr size_t kLongItemHeaderSize = 3;

struct ReportGlobals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Global state and feature report sizes gathered while walking the items.
class FeatureReportTally {
  public:
    // False when the item leaves the descriptor malformed.
    bool apply(uint8_t tag, uint32_t value) {
        switch (tag) {
        case kReportSizeItem:
            globals_.reportSize = value;
            break;
        case kReportCountItem:
            globals_.reportCount = value;
            break;
        case kReportIdItem:
            globals_.reportId = value;
            break;
        case kPushItem:
            pushed_.push_back(globals_);
            break;
        case kPopItem:
            if (pushed_.empty())
                return false;
            globals_ = pushed_.back();
            pushed_.pop_back();
            break;
        case kFeatureItem:
            bitsPerReportId_[globals_.reportId] +=
                uint64_t{globals_.reportSize} * globals_.reportCount;
            break;
        default:
            break;
        }
        return true;
    }

    uint16_t featureReportLength() const {
        if (bitsPerReportId_.empty())
            return 0;
        uint64_t largestBits = 0;
        for (const auto& [reportId, bits] : bitsPerReportId_)
            largestBits = std::max(largestBits, bits);
        const uint64_t withReportId = (largestBits + 7) / 8 + 1;
        return static_cast<uint16_t>(std::min<uint64_t>(withReportId, UINT16_MAX));
    }

  private:
    ReportGlobals globals_;
    std::vector<ReportGlobals> pushed_;
    std::map<uint32_t, uint64_t> bitsPerReportId_;
};

size_t shortItemDataSize(uint8_t prefix) {
    constexpr size_t kSizes[] = {0, 1, 2, 4};
    return kSizes[prefix & 0x03];
}

uint32_t littleEndianValue(const uint8_t* data, size_t size) {
    uint32_t value = 0;
    for (size_t i = size; i > 0; --i)
        value = (value << 8) | data[i - 1];
    return value;
}

// The HID device behind a hidraw node, in sysfs under the node's name.
std::filesystem::path sysfsHidDevice(const std::string& devicePath) {
    return std::filesystem::path("/sys/class/hidraw") /
           std::filesystem::path(devicePath).filename() / "device";
}

// hidapi 0.13 cannot return the descriptor; sysfs has it.
std::vector<uint8_t> readReportDescriptor(const std::string& devicePath) {
    std::ifstream file(sysfsHidDevice(devicePath) / "report_descriptor", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The node with its device number, and the kernel's name of the HID device
// ("0003:0925:A508.0007"), whose sequence number is new at every plug: a node
// number is reused as soon as it is free. Empty when the node is gone already.
std::string hidrawInstanceId(const std::string& devicePath) {
    struct stat node {};
    if (stat(devicePath.c_str(), &node) != 0)
        return {};
    std::error_code error;
    const std::filesystem::path hidDevice =
        std::filesystem::read_symlink(sysfsHidDevice(devicePath), error);
    return devicePath + "#" + std::to_string(node.st_rdev) + "#" + hidDevice.filename().string();
}

struct HidClose {
    void operator()(hid_device* device) const { hid_close(device); }
};

// Feature reports go through the hidraw ioctls, which fail with an error code
// once the device is gone rather than raising a signal.
class HidrawDevice : public HidDevice {
  public:
    explicit HidrawDevice(hid_device* device) : device_(device) {}

    bool setFeature(const uint8_t* report, size_t length) override {
        return hid_send_feature_report(device_.get(), report, length) >= 0;
    }

    bool getFeature(uint8_t* report, size_t length) override {
        const int received = hid_get_feature_report(device_.get(), report, length);
        if (received < 0)
            return false;
        // A short report reads zero-padded, as Windows hands it over.
        std::fill(report + std::min(static_cast<size_t>(received), length), report + length,
                  uint8_t{0});
        return true;
    }

  private:
    std::unique_ptr<hid_device, HidClose> device_;
};

} // namespace

uint16_t featureReportLengthFromDescriptor(const uint8_t* descriptor, size_t length) {
    FeatureReportTally tally;
    size_t pos = 0;
    while (pos < length) {
        const uint8_t prefix = descriptor[pos];
        const size_t remaining = length - pos;
        if (prefix == kLongItemPrefix) {
            if (remaining < kLongItemHeaderSize ||
                remaining - kLongItemHeaderSize < descriptor[pos + 1])
                return 0;
            pos += kLongItemHeaderSize + descriptor[pos + 1];
            continue;
        }
        const size_t dataSize = shortItemDataSize(prefix);
        if (remaining - 1 < dataSize)
            return 0;
        const uint32_t value = littleEndianValue(descriptor + pos + 1, dataSize);
        if (!tally.apply(static_cast<uint8_t>(prefix & 0xFC), value))
            return 0;
        pos += 1 + dataSize;
    }
    return tally.featureReportLength();
}

int LinuxHidBackend::start() {
    return hid_init() == 0 ? 0 : LX730_E_HID_LIBRARY;
}

void LinuxHidBackend::enumerate(std::vector<HidInterfaceInfo>& out) {
    hid_device_info* const interfaces = hid_enumerate(0, 0);
    for (const hid_device_info* item = interfaces; item != nullptr; item = item->next) {
        if (item->path == nullptr)
            continue;
        HidInterfaceInfo info;
        info.path = item->path;
        info.vendorId = item->vendor_id;
        info.productId = item->product_id;
        info.versionNumber = item->release_number;
        info.instanceId = hidrawInstanceId(info.path);
        const std::vector<uint8_t> descriptor = readReportDescriptor(info.path);
        info.featureReportLength =
            featureReportLengthFromDescriptor(descriptor.data(), descriptor.size());
        out.push_back(std::move(info));
    }
    hid_free_enumeration(interfaces);
}

bool LinuxHidBackend::ownsPath(const std::string& path) const {
    return path.starts_with("/dev/");
}

std::unique_ptr<HidDevice> LinuxHidBackend::open(const std::string& path) {
    hid_device* const device = hid_open_path(path.c_str());
    if (device == nullptr)
        return nullptr;
    return std::make_unique<HidrawDevice>(device);
}

} // namespace lx730
