// Backend for the HID interfaces of a Linux system, through hidapi's hidraw
// implementation.
#pragma once

#include "device/platform.h"

#include <cstddef>
#include <cstdint>

namespace lx730 {

class LinuxHidBackend : public HidBackend {
  public:
    int start() override;
    void enumerate(std::vector<HidInterfaceInfo>& out) override;
    bool ownsPath(const std::string& path) const override;
    std::unique_ptr<HidDevice> open(const std::string& path) override;
};

// The feature report length Windows reports for this report descriptor: the
// largest feature report in bytes plus one for the report ID, which is counted
// even when the device uses none. 0 without feature reports or when the
// descriptor is malformed.
[[nodiscard]] uint16_t featureReportLengthFromDescriptor(const uint8_t* descriptor, size_t length);

} // namespace lx730
