// Where the virtual key bus lives, and the bytes its messages are made of.
#include "device/vbus.h"

#include <gtest/gtest.h>

#include <map>

#include <unistd.h>

namespace lx730::vbus {
namespace {

using Environment = std::map<std::string, std::string>;

TEST(BusDirectoryTest, FollowsTheEnvironment) {
    const std::string fallback = "/tmp/lx730-vbus-" + std::to_string(getuid());
    const struct {
        const char* what;
        Environment environment;
        std::string expected;
    } cases[] = {
        {"configured",
         {{"LX730_VBUS_DIR", "/srv/bus"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
         "/srv/bus"},
        {"configured empty",
         {{"LX730_VBUS_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
         "/run/user/7/lx730-vbus"},
        {"runtime directory", {{"XDG_RUNTIME_DIR", "/run/user/7"}}, "/run/user/7/lx730-vbus"},
        {"runtime directory empty", {{"XDG_RUNTIME_DIR", ""}}, fallback},
        {"nothing", {}, fallback},
        {"configured empty, nothing else", {{"LX730_VBUS_DIR", ""}}, fallback},
    };
    for (const auto& c : cases) {
        const auto lookUp = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(busDirectory(lookUp), c.expected) << c.what;
    }
}

TEST(WireTest, MessagesAreHeaderThenPayloadLittleEndian) {
    const Bytes report{0x00, 0xAB, 0xCD};
    EXPECT_EQ(encodeMessage(op::kSetFeature, report), (Bytes{'S', 0x03, 0x00, 0x00, 0xAB, 0xCD}));
    EXPECT_EQ(encodeMessage(kStatusOk, {}), (Bytes{0x00, 0x00, 0x00}));

    const Bytes payload(0x0131, 0x55);
    const Bytes message = encodeMessage(op::kGetFeature, payload);
    ASSERT_EQ(message.size(), kHeaderSize + 0x0131);
    const Header header = decodeHeader(std::span<const uint8_t, kHeaderSize>(message.data(), 3));
    EXPECT_EQ(header.code, 'G');
    EXPECT_EQ(header.length, 0x0131);
    EXPECT_EQ(message[1], 0x31);
    EXPECT_EQ(message[2], 0x01);
}

TEST(WireTest, AttributesAndGetRequestsAreLittleEndian) {
    HidInterfaceInfo info;
    info.vendorId = 0x0925;
    info.productId = 0xA508;
    info.versionNumber = 0x0102;
    info.featureReportLength = 49;
    const auto attributes = encodeAttributes(info);
    EXPECT_EQ(Bytes(attributes.begin(), attributes.end()),
              (Bytes{0x25, 0x09, 0x08, 0xA5, 0x02, 0x01, 0x31, 0x00}));
    const HidInterfaceInfo decoded = decodeAttributes(attributes);
    EXPECT_EQ(decoded.vendorId, info.vendorId);
    EXPECT_EQ(decoded.productId, info.productId);
    EXPECT_EQ(decoded.versionNumber, info.versionNumber);
    EXPECT_EQ(decoded.featureReportLength, info.featureReportLength);

    const auto request = encodeGetRequest({0x07, 0x0201});
    EXPECT_EQ(Bytes(request.begin(), request.end()), (Bytes{0x07, 0x01, 0x02}));
    const GetRequest back = decodeGetRequest(request);
    EXPECT_EQ(back.reportId, 0x07);
    EXPECT_EQ(back.length, 0x0201);
}

} // namespace
} // namespace lx730::vbus
