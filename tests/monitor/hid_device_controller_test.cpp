// The HID device controller on emulated devices: what it reports, when, and
// what it leaves out.
#include "monitor/hid_device_controller.h"

#include "device/frame.h"
#include "listed_backend.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace lx730 {
namespace {

using testing::FakePlatform;
using testing::ListedBackend;

constexpr int kBackendStartFailure = 3;

constexpr uint16_t kKeyboardVendorId = 0x046D;
constexpr uint16_t kKeyboardProductId = 0xC31C;
constexpr uint16_t kKeyboardVersion = 0x6400;

// A HID device that is no key and has no feature reports.
class Keyboard : public keysim::EmulatedHidDevice {
  public:
    HidInterfaceInfo attributes() const override {
        HidInterfaceInfo info;
        info.vendorId = kKeyboardVendorId;
        info.productId = kKeyboardProductId;
        info.versionNumber = kKeyboardVersion;
        return info;
    }
    bool setFeature(const uint8_t*, size_t) override { return false; }
    bool getFeature(uint8_t*, size_t) override { return false; }
};

struct Event {
    enum Kind { Arrival, Unplug };
    Kind kind;
    QString instanceId;
    uint16_t productId;
    bool plugged;

    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& event) {
    return out << (event.kind == Event::Arrival ? "arrival " : "unplug ")
               << event.instanceId.toStdString() << " product " << std::hex << event.productId
               << std::dec << (event.plugged ? " plugged" : " gone");
}

Event arrival(const QString& instanceId, uint16_t productId = LX730_PRODUCT_ID) {
    return {Event::Arrival, instanceId, productId, true};
}

Event unplug(const QString& instanceId, uint16_t productId = LX730_PRODUCT_ID) {
    return {Event::Unplug, instanceId, productId, false};
}

// Runs what the event loop has waiting: notifications and the scans they start.
void deliverNotifications() {
    QCoreApplication::processEvents();
}

QString instanceIdAt(const THidDeviceController& controller, size_t index) {
    return controller.Devices().at(index)->PnPInfo().InstanceId;
}

class HidDeviceControllerTest : public ::testing::Test {
  protected:
    THidDeviceEvent recorder(Event::Kind kind) {
        return [this, kind](THidDevice& device) {
            events.push_back({kind, device.PnPInfo().InstanceId, device.Attributes().ProductID,
                              device.Plugged()});
        };
    }

    void recordEvents(THidDeviceController& controller) {
        controller.setOnArrival(recorder(Event::Arrival));
        controller.setOnDeviceUnplug(recorder(Event::Unplug));
    }

    FakePlatform platform;
    std::vector<Event> events;
};

TEST_F(HidDeviceControllerTest, FirstScanReportsEveryDevicePresentInOrderFromTheEventLoop) {
    platform.plugKey(1);
    platform.plugKey(2);
    platform.bus.attach(std::make_shared<Keyboard>());
    THidDeviceController controller(nullptr);
    recordEvents(controller);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(controller.Rescanning());

    deliverNotifications();
    ASSERT_EQ(controller.Devices().size(), 3u);
    EXPECT_EQ(events, (std::vector{arrival(instanceIdAt(controller, 0)),
                                   arrival(instanceIdAt(controller, 1)),
                                   arrival(instanceIdAt(controller, 2), kKeyboardProductId)}));
    EXPECT_NE(instanceIdAt(controller, 0), instanceIdAt(controller, 1));
    const THidDevice& keyboard = *controller.Devices()[2];
    EXPECT_FALSE(keyboard.PnPInfo().DevicePath.isEmpty());
    EXPECT_EQ(keyboard.Attributes().Size, 12u);
    EXPECT_EQ(keyboard.Attributes().VendorID, kKeyboardVendorId);
    EXPECT_EQ(keyboard.Attributes().VersionNumber, kKeyboardVersion);
    EXPECT_EQ(controller.Devices()[0]->Attributes().VendorID, LX730_VENDOR_ID);

    // Nothing new or gone: nothing to report.
    controller.DeviceNodesChanged();
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(controller.Devices().size(), 3u);
}

TEST_F(HidDeviceControllerTest, UnpluggingOneOfTwoKeysReportsThatKeyOnce) {
    const auto first = platform.plugKey(1);
    platform.plugKey(2);
    THidDeviceController controller(nullptr);
    recordEvents(controller);
    deliverNotifications();
    const QString firstId = instanceIdAt(controller, 0);
    const QString secondId = instanceIdAt(controller, 1);
    events.clear();

    platform.unplug(first);
    deliverNotifications();
    EXPECT_EQ(events, std::vector{unplug(firstId)});
    ASSERT_EQ(controller.Devices().size(), 1u);
    EXPECT_EQ(instanceIdAt(controller, 0), secondId);
}

TEST_F(HidDeviceControllerTest, ReplugGivesAnUnplugThenAnArrivalOfANewRecord) {
    // Whether a scan runs in between or one scan sees both changes.
    for (const bool scanInBetween : {true, false}) {
        SCOPED_TRACE(scanInBetween ? "scan in between" : "one scan");
        const auto key = platform.plugKey();
        THidDeviceController controller(nullptr);
        recordEvents(controller);
        deliverNotifications();
        const QString oldId = instanceIdAt(controller, 0);
        events.clear();

        platform.unplug(key);
        if (scanInBetween)
            deliverNotifications();
        platform.bus.attach(key);
        deliverNotifications();
        ASSERT_EQ(controller.Devices().size(), 1u);
        const QString newId = instanceIdAt(controller, 0);
        EXPECT_NE(newId, oldId);
        EXPECT_EQ(events, (std::vector{unplug(oldId), arrival(newId)}));
        platform.bus.detachAll();
        events.clear();
    }
}

TEST_F(HidDeviceControllerTest, NotificationDuringAModalLoopIsDroppedNotQueued) {
    platform.plugKey(1);
    std::shared_ptr<keysim::EmulatedKey> plugDuringModal;
    THidDeviceController controller(nullptr);
    recordEvents(controller);
    controller.setOnArrival([&](THidDevice& device) {
        recorder(Event::Arrival)(device);
        if (plugDuringModal)
            return;
        // A modal box: the notification of this plug is delivered inside it.
        QEventLoop modal;
        plugDuringModal = platform.plugKey(2);
        QMetaObject::invokeMethod(&modal, &QEventLoop::quit, Qt::QueuedConnection);
        modal.exec();
    });

    deliverNotifications();
    deliverNotifications();
    ASSERT_EQ(controller.Devices().size(), 1u);
    EXPECT_EQ(events, std::vector{arrival(instanceIdAt(controller, 0))});
    EXPECT_FALSE(controller.Rescanning());

    controller.DeviceNodesChanged();
    ASSERT_EQ(controller.Devices().size(), 2u);
    EXPECT_EQ(events.back(), arrival(instanceIdAt(controller, 1)));
}

TEST_F(HidDeviceControllerTest, DeviceThatCannotBeIdentifiedIsLeftOutSilently) {
    // Nothing names an interface without a path or an instance id; ids of 0 are
    // still a device.
    ListedBackend listed;
    HidInterfaceInfo noName;
    HidInterfaceInfo noNameWithIds;
    noNameWithIds.vendorId = LX730_VENDOR_ID;
    noNameWithIds.productId = LX730_PRODUCT_ID;
    HidInterfaceInfo zeroIds;
    zeroIds.path = "listed:0";
    listed.interfaces = {noName, noNameWithIds, zeroIds};
    const Platform withListed{{&platform.bus, &listed}, &platform.exchangeLock, &platform.clock};
    usePlatform(&withListed);
    platform.plugKey();

    THidDeviceController controller(nullptr);
    recordEvents(controller);
    EXPECT_NO_THROW(deliverNotifications());
    ASSERT_EQ(controller.Devices().size(), 2u);
    EXPECT_EQ(events, (std::vector{arrival(instanceIdAt(controller, 0)), arrival("listed:0", 0)}));
    usePlatform(nullptr);
}

TEST_F(HidDeviceControllerTest, NewUnplugHandlerReplacesTheOneInRecordsAndDestructionCallsNone) {
    for (const bool withFirstHandler : {true, false}) {
        SCOPED_TRACE(withFirstHandler ? "first handler" : "no first handler");
        const auto first = platform.plugKey(1);
        platform.plugKey(2);
        auto window = std::make_unique<QObject>();
        auto* controller = new THidDeviceController(window.get());
        int firstHandlerCalls = 0;
        if (withFirstHandler)
            controller->setOnDeviceUnplug([&](THidDevice&) { ++firstHandlerCalls; });
        deliverNotifications();
        const QString firstId = instanceIdAt(*controller, 0);
        controller->setOnDeviceUnplug(recorder(Event::Unplug));

        platform.unplug(first);
        deliverNotifications();
        EXPECT_EQ(firstHandlerCalls, 0);
        EXPECT_EQ(events, std::vector{unplug(firstId)});

        window.reset();
        platform.bus.detachAll();
        deliverNotifications();
        EXPECT_EQ(events.size(), 1u);
        events.clear();
    }
}

TEST_F(HidDeviceControllerTest, ControllersShareTheHidAccessAndReportIndependently) {
    const auto first = platform.plugKey(1);
    const auto second = platform.plugKey(2);
    auto mainController = std::make_unique<THidDeviceController>(nullptr);
    mainController->setOnDeviceUnplug(recorder(Event::Unplug));
    deliverNotifications();
    ASSERT_EQ(mainController->Devices().size(), 2u);
    EXPECT_TRUE(events.empty());
    const QString firstId = instanceIdAt(*mainController, 0);
    const QString secondId = instanceIdAt(*mainController, 1);

    // The access is up: the production window's controllers coming and going
    // must not start it again, which would now fail.
    platform.bus.setStartFailure(kBackendStartFailure);
    for (int opened = 0; opened < 3; ++opened) {
        SCOPED_TRACE(opened);
        THidDeviceController production(nullptr);
        production.setOnArrival(recorder(Event::Arrival));
        deliverNotifications();
        EXPECT_EQ(events, (std::vector{arrival(firstId), arrival(secondId)}));
        events.clear();
    }

    {
        THidDeviceController production(nullptr);
        deliverNotifications();
        platform.unplug(second);
        deliverNotifications();
        EXPECT_EQ(production.Devices().size(), 1u);
    }
    platform.unplug(first);
    deliverNotifications();
    EXPECT_EQ(events, (std::vector{unplug(secondId), unplug(firstId)}));
    EXPECT_TRUE(mainController->Devices().empty());

    // The last one gone, the next controller starts the access anew.
    mainController.reset();
    EXPECT_TRUE(THidDeviceController(nullptr).Inert());
}

TEST_F(HidDeviceControllerTest, PlatformThatCannotStartMakesTheControllerInert) {
    platform.bus.setStartFailure(kBackendStartFailure);
    const auto key = platform.plugKey(1);
    THidDeviceController controller(nullptr);
    recordEvents(controller);
    EXPECT_TRUE(controller.Inert());

    deliverNotifications();
    platform.unplug(key);
    platform.plugKey(2);
    deliverNotifications();
    controller.DeviceNodesChanged();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(controller.Devices().empty());
    EXPECT_FALSE(controller.Rescanning());
}

class ThrowingHandlerTest : public HidDeviceControllerTest {
  protected:
    // Records, and throws the first time.
    THidDeviceEvent throwingOnce(Event::Kind kind) {
        return [this, kind](THidDevice& device) {
            recorder(kind)(device);
            if (!std::exchange(thrown_, true))
                throw std::runtime_error("handler failed");
        };
    }

  private:
    bool thrown_ = false;
};

TEST_F(ThrowingHandlerTest, ArrivalThatThrowsEndsTheScanAndTheNextOneGoesOn) {
    platform.plugKey(1);
    platform.plugKey(2);
    THidDeviceController controller(nullptr);
    controller.setOnArrival(throwingOnce(Event::Arrival));

    EXPECT_THROW(controller.DeviceNodesChanged(), std::runtime_error);
    EXPECT_FALSE(controller.Rescanning());
    ASSERT_EQ(controller.Devices().size(), 1u);
    const QString firstId = instanceIdAt(controller, 0);

    deliverNotifications();
    ASSERT_EQ(controller.Devices().size(), 2u);
    EXPECT_EQ(events, (std::vector{arrival(firstId), arrival(instanceIdAt(controller, 1))}));
}

TEST_F(ThrowingHandlerTest, UnplugThatThrowsKeepsItsRecordForTheNextScan) {
    const auto first = platform.plugKey(1);
    const auto second = platform.plugKey(2);
    THidDeviceController controller(nullptr);
    controller.setOnDeviceUnplug(throwingOnce(Event::Unplug));
    deliverNotifications();
    const QString firstId = instanceIdAt(controller, 0);
    const QString secondId = instanceIdAt(controller, 1);

    platform.unplug(first);
    platform.unplug(second);
    EXPECT_THROW(controller.DeviceNodesChanged(), std::runtime_error);
    EXPECT_FALSE(controller.Rescanning());
    ASSERT_EQ(controller.Devices().size(), 2u);
    EXPECT_FALSE(controller.Devices()[1]->Plugged());

    deliverNotifications();
    EXPECT_TRUE(controller.Devices().empty());
    EXPECT_EQ(events, (std::vector{unplug(secondId), unplug(secondId), unplug(firstId)}));
}

} // namespace
} // namespace lx730
