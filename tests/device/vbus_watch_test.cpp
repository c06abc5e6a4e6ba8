// The virtual bus backend's change reports: sockets made and removed in the
// bus directory, watched from before the directory exists.
#include "base/unique_fd.h"
#include "device/hid_vbus.h"
#include "device/vbus.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/socket.h>

namespace lx730 {
namespace {

// Waits for the condition, giving up after a while.
template <typename Condition> bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A Unix socket listening at path, as the bus server makes one for each key.
UniqueFd listenAt(const std::string& path) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = vbus::socketAddress(path);
    if (!fd.valid() || !address ||
        bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        listen(fd.get(), 1) != 0)
        fd.reset();
    return fd;
}

TEST(VbusBackendSubscription, ReportsTheDirectoryMadeAfterTheStartAndSocketsInIt) {
    testing::TemporaryDirectory root;
    const std::filesystem::path busDirectory = std::filesystem::path(root.path()) / "run" / "bus";
    VbusHidBackend backend(busDirectory.string());
    std::atomic<int> reports = 0;
    const auto subscription = backend.subscribe([&] { ++reports; });
    ASSERT_NE(subscription, nullptr);

    std::filesystem::create_directories(busDirectory);
    ASSERT_TRUE(waitUntil([&] { return reports == 1; }));

    UniqueFd listener = listenAt((busDirectory / "key.sock").string());
    ASSERT_TRUE(listener.valid());
    ASSERT_TRUE(waitUntil([&] { return reports == 2; }));

    // Not a key's socket: no report.
    std::filesystem::create_directory(busDirectory / "other");
    listener.reset();
    std::filesystem::remove(busDirectory / "key.sock");
    ASSERT_TRUE(waitUntil([&] { return reports == 3; }));

    std::filesystem::remove_all(busDirectory);
    EXPECT_TRUE(waitUntil([&] { return reports == 4; })) << "a directory that goes takes its keys";
}

// A live subscription is the witness: once it has reported two sockets, an
// ended one that still listened would have reported the first of them.
TEST(VbusBackendSubscription, NoReportAfterTheSubscriptionEnds) {
    testing::TemporaryDirectory busDirectory;
    VbusHidBackend backend(busDirectory.path());
    std::atomic<int> reports = 0;
    backend.subscribe([&] { ++reports; }).reset();
    std::atomic<int> witnessed = 0;
    const auto witness = backend.subscribe([&] { ++witnessed; });
    ASSERT_NE(witness, nullptr);
    UniqueFd first = listenAt(busDirectory / "first.sock");
    ASSERT_TRUE(first.valid());
    ASSERT_TRUE(waitUntil([&] { return witnessed == 1; }));
    UniqueFd second = listenAt(busDirectory / "second.sock");
    ASSERT_TRUE(second.valid());
    ASSERT_TRUE(waitUntil([&] { return witnessed == 2; }));
    EXPECT_EQ(reports, 0);
}

} // namespace
} // namespace lx730
