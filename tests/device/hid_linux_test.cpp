#include "device/hid_linux.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lx730 {
namespace {

struct DescriptorCase {
    const char* name;
    std::vector<uint8_t> descriptor;
    uint16_t expectedLength;
};

// Vendor-defined application collection around the given items.
std::vector<uint8_t> vendorCollection(std::vector<uint8_t> items) {
    std::vector<uint8_t> descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                                       0x15, 0x00, 0x26, 0xFF, 0x00, 0x09, 0x01};
    descriptor.insert(descriptor.end(), items.begin(), items.end());
    descriptor.push_back(0xC0);
    return descriptor;
}

const DescriptorCase kDescriptorCases[] = {
    {"FortyEightBytesWithoutReportId", vendorCollection({0x75, 0x08, 0x95, 0x30, 0xB1, 0x02}), 49},
    {"LargestReportIdWins",
     vendorCollection({0x75, 0x08, 0x85, 0x01, 0x95, 0x08, 0xB1, 0x02, 0x85, 0x02,
                       0x95, 0x40, 0xB1, 0x02, 0x85, 0x03, 0x95, 0x10, 0xB1, 0x02}),
     65},
    {"ItemsOfOneReportAddUpAndRoundUpToBytes",
     vendorCollection(
         {0x85, 0x01, 0x75, 0x08, 0x95, 0x20, 0xB1, 0x02, 0x75, 0x01, 0x95, 0x0C, 0xB1, 0x02}),
     35},
    {"InputAndOutputItemsIgnored",
     vendorCollection({0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x91, 0x02, 0x95, 0x10, 0xB1, 0x02}),
     17},
    {"NoFeatureReport", vendorCollection({0x75, 0x08, 0x95, 0x40, 0x81, 0x02}), 0},
    {"PopRestoresSizeCountAndReportId",
     vendorCollection(
         {0x75, 0x08, 0x95, 0x30, 0xA4, 0x85, 0x05, 0x95, 0x04, 0xB1, 0x02, 0xB4, 0xB1, 0x02}),
     49},
    {"PopWithoutPushIsMalformed", vendorCollection({0x75, 0x08, 0x95, 0x30, 0xB4, 0xB1, 0x02}), 0},
    {"MultiByteDataIsLittleEndian",
     vendorCollection({0x77, 0x08, 0x00, 0x00, 0x00, 0x96, 0x00, 0x01, 0xB1, 0x02}), 257},
    {"LongItemSkippedWithItsData",
     vendorCollection(
         {0x75, 0x08, 0xFE, 0x04, 0x00, 0x95, 0xFF, 0xB1, 0x02, 0x95, 0x30, 0xB1, 0x02}),
     49},
    {"Empty", {}, 0},
    {"TruncatedShortItem", {0x75, 0x08, 0x95, 0x30, 0xB1, 0x02, 0x26, 0xFF}, 0},
    {"TruncatedLongItem", {0x75, 0x08, 0x95, 0x30, 0xB1, 0x02, 0xFE, 0x05, 0x00, 0x01}, 0},
    {"TruncatedLongItemHeader", {0x75, 0x08, 0x95, 0x30, 0xB1, 0x02, 0xFE, 0x05}, 0},
};

void PrintTo(const DescriptorCase& descriptorCase, std::ostream* os) {
    *os << descriptorCase.name;
}

class FeatureReportLengthTest : public testing::TestWithParam<DescriptorCase> {};

TEST_P(FeatureReportLengthTest, MatchesLargestFeatureReportPlusReportId) {
    const DescriptorCase& param = GetParam();
    EXPECT_EQ(featureReportLengthFromDescriptor(param.descriptor.data(), param.descriptor.size()),
              param.expectedLength);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, FeatureReportLengthTest, testing::ValuesIn(kDescriptorCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LinuxHidBackendTest, OwnsOnlyDeviceNodePaths) {
    const LinuxHidBackend backend;
    EXPECT_TRUE(backend.ownsPath("/dev/hidraw0"));
    EXPECT_FALSE(backend.ownsPath("emu:0"));
    EXPECT_FALSE(backend.ownsPath("dev/hidraw0"));
    EXPECT_FALSE(backend.ownsPath("/devices/hidraw0"));
    EXPECT_FALSE(backend.ownsPath(""));
}

// Without hardware this machine can only show that the system calls behave.
TEST(LinuxHidBackendTest, EnumeratesOwnedPathsAndRefusesMissingNode) {
    LinuxHidBackend backend;
    ASSERT_EQ(backend.start(), 0);
    ASSERT_EQ(backend.start(), 0) << "starting again must not fail";

    std::vector<HidInterfaceInfo> interfaces;
    backend.enumerate(interfaces);
    for (const HidInterfaceInfo& info : interfaces)
        EXPECT_TRUE(backend.ownsPath(info.path)) << info.path;

    EXPECT_EQ(backend.open("/dev/hidraw-lx730-missing"), nullptr);
}

} // namespace
} // namespace lx730
