// The Linux notification sources: which kernel messages concern hidraw nodes,
// and the keys served on the virtual bus as the controller sees them through
// the bus backend's own change reports.
#include "device/frame.h"
#include "device/hid_vbus.h"
#include "keysim/bus_server.h"
#include "monitor/hid_device_controller.h"
#include "monitor/uevent_linux.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

namespace lx730 {
namespace {

using namespace std::string_literals;

TEST(UeventConcernsHidraw, OnlyMessagesOfTheHidrawSubsystem) {
    struct Case {
        const char* name;
        std::string message;
        bool concernsHidraw;
    };
    const Case cases[] = {
        {"node added",
         "add@/devices/usb1/1-2/1-2:1.0/0003:0925:A508.0007/hidraw/hidraw3\0ACTION=add\0"
         "SUBSYSTEM=hidraw\0MAJOR=243\0MINOR=3\0DEVNAME=hidraw3\0SEQNUM=4321\0"s,
         true},
        {"last field unterminated",
         "remove@/devices/usb1/1-2/1-2:1.0/0003:0925:A508.0007/hidraw/hidraw3\0ACTION=remove\0"
         "SUBSYSTEM=hidraw"s,
         true},
        {"HID device above the node",
         "add@/devices/usb1/1-2/1-2:1.0/0003:0925:A508.0007\0ACTION=add\0SUBSYSTEM=hid\0"
         "HID_ID=0003:00000925:0000A508\0"s,
         false},
        {"other subsystem", "change@/devices/power_supply/BAT0\0SUBSYSTEM=power_supply\0"s, false},
        {"empty", ""s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ueventConcernsHidraw(c.message), c.concernsHidraw) << c.name;
}

// Sets an environment variable for its lifetime.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnvironment() {
        if (previous_)
            qputenv(name_, *previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<QByteArray> previous_;
};

// Runs the event loop until the condition holds, giving up after a while.
bool waitUntil(const std::function<bool()>& condition) {
    constexpr int kGiveUpMs = 10000;
    constexpr unsigned long kPauseMs = 10;
    const QDeadlineTimer deadline(kGiveUpMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(kPauseMs);
    }
    return true;
}

TEST(VirtualBusKeys, KeyPluggedAgainUnderTheSameNameIsANewDevice) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::string busDirectory = root.path().toStdString() + "/bus";
    const ScopedEnvironment busDirectoryVariable("LX730_VBUS_DIR", busDirectory);
    testing::FakePlatform fake;
    VbusHidBackend bus(busDirectory);
    const Platform platform{{&bus}, &fake.exchangeLock, &fake.clock};
    usePlatform(&platform);
    keysim::BusServerOptions options;
    options.directory = busDirectory;
    keysim::BusServer server(options);
    std::mt19937 random(1);
    const auto key = std::make_shared<keysim::EmulatedKey>(keysim::factoryState(random));

    THidDeviceController controller(nullptr);
    std::vector<QString> arrivals;
    std::vector<QString> unplugs;
    controller.setOnArrival([&](THidDevice& device) {
        EXPECT_EQ(device.Attributes().ProductID, LX730_PRODUCT_ID);
        arrivals.push_back(device.PnPInfo().InstanceId);
    });
    controller.setOnDeviceUnplug(
        [&](THidDevice& device) { unplugs.push_back(device.PnPInfo().InstanceId); });
    server.plug("key", key);
    ASSERT_TRUE(waitUntil([&] { return arrivals.size() == 1; }));

    // Both before the controller looks again: only the identity tells them apart.
    server.unplug("key");
    server.plug("key", key);
    ASSERT_TRUE(waitUntil([&] { return arrivals.size() == 2; }));
    EXPECT_EQ(unplugs, std::vector{arrivals[0]});
    EXPECT_NE(arrivals[1], arrivals[0]);
    usePlatform(nullptr);
}

} // namespace
} // namespace lx730
