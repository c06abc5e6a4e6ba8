// The plug notification window: one callback for each device-node broadcast,
// nothing for any other message, and a window the broadcasts reach.
#include "monitor/device_notify_window_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <dbt.h>

#include <ostream>

namespace lx730 {
namespace {

class DeviceNotifyWindowTest : public testing::Test {
  protected:
    // Dispatches everything posted to this thread so far.
    static void pumpMessages() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
    }

    int calls_ = 0;
    DeviceNotifyWindow window_{[this] { ++calls_; }};
};

// Broadcasts go to top-level windows only; a hidden one is never shown to the user.
TEST_F(DeviceNotifyWindowTest, IsAHiddenTopLevelWindow) {
    EXPECT_EQ(GetAncestor(window_.handle(), GA_PARENT), GetDesktopWindow());
    EXPECT_FALSE(IsWindowVisible(window_.handle()));
}

TEST_F(DeviceNotifyWindowTest, PostedDeviceNodeChangeCallsBackOnce) {
    ASSERT_TRUE(PostMessageA(window_.handle(), WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0));
    pumpMessages();
    EXPECT_EQ(calls_, 1);
}

TEST_F(DeviceNotifyWindowTest, PostedOtherDeviceChangeDoesNotCallBack) {
    ASSERT_TRUE(PostMessageA(window_.handle(), WM_DEVICECHANGE, DBT_CONFIGCHANGED, 0));
    pumpMessages();
    EXPECT_EQ(calls_, 0);
}

struct MessageCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LRESULT answer;
    int calls;
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceNotifyWindowMessageTest : public DeviceNotifyWindowTest,
                                      public testing::WithParamInterface<MessageCase> {};

// No message reaches the default processing: WM_CLOSE in particular must not
// destroy the window.
TEST_P(DeviceNotifyWindowMessageTest, AnswersAndCallsBackAsTheMessageAsks) {
    const MessageCase& c = GetParam();
    EXPECT_EQ(SendMessageA(window_.handle(), c.message, c.wParam, 0), c.answer);
    EXPECT_EQ(calls_, c.calls);
    EXPECT_TRUE(IsWindow(window_.handle()));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, DeviceNotifyWindowMessageTest,
    testing::Values(MessageCase{"DeviceNodesChanged", WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, 1},
                    MessageCase{"DeviceArrival", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, 0},
                    MessageCase{"QueryEndSession", WM_QUERYENDSESSION, 0, 1, 0},
                    MessageCase{"Close", WM_CLOSE, 0, 0, 0},
                    MessageCase{"SetText", WM_SETTEXT, 0, 0, 0}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace lx730
