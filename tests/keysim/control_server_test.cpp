// The daemon's control loop in process: replies, and what it does when it
// cannot accept a connection for want of file descriptors.
#include "device/vbus.h"
#include "keysim/bus_server.h"
#include "keysim/control_server.h"
#include "support/sanitizers.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lx730::keysim {
namespace {

// The limit counts descriptor numbers: below the lowest free one, none is left.
rlim_t lowestFreeDescriptor() {
    const int free = ::dup(0);
    ::close(free);
    return static_cast<rlim_t>(free);
}

std::string replyTo(int connection, const std::string& request) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(request.data()),
                                         request.size());
    EXPECT_TRUE(vbus::sendAll(connection, bytes));
    EXPECT_TRUE(vbus::setReceiveTimeout(connection, 10000));
    std::string reply;
    std::array<char, 256> chunk{};
    for (ssize_t received; (received = ::recv(connection, chunk.data(), chunk.size(), 0)) > 0;)
        reply.append(chunk.data(), static_cast<size_t>(received));
    return reply;
}

class ControlServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(stop_), 0);
        serving_ = std::thread([this] {
            serveControlRequests(listener_.get(), stop_[0], [](const std::string& request) {
                return "ok\n" + request + "\n";
            });
        });
    }
    void TearDown() override {
        ASSERT_EQ(::write(stop_[1], "x", 1), 1);
        serving_.join();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    testing::TemporaryDirectory directory_;
    const std::string path_ = directory_ / "control";
    UniqueFd listener_ = listenOnSocket(path_);
    int stop_[2] = {-1, -1};
    std::thread serving_;
};

TEST_F(ControlServerTest, AnswersEachRequestLineAndCloses) {
    const UniqueFd first = vbus::connectSocket(path_);
    const UniqueFd second = vbus::connectSocket(path_);
    EXPECT_EQ(replyTo(second.get(), "list\n"), "ok\nlist\n");
    EXPECT_EQ(replyTo(first.get(), "plug key9\nignored"), "ok\nplug key9\n");
}

// Out of descriptors, accept fails again at once until some are free: the
// loop goes on and serves the waiting client afterwards. That it rests
// meanwhile instead of spinning, bench/accept_pause measures.
TEST_F(ControlServerTest, FailingAcceptGoesOnAndServesTheWaitingClient) {
    if (testing::kSanitizersNeedFreeDescriptors)
        GTEST_SKIP() << "runs out of descriptors, which the sanitizer runtime needs";
    const UniqueFd waiting = vbus::connectSocket(path_);
    ASSERT_TRUE(waiting.valid());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit exhausted = saved;
    exhausted.rlim_cur = lowestFreeDescriptor();
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(replyTo(waiting.get(), "list\n"), "ok\nlist\n");
}

} // namespace
} // namespace lx730::keysim
