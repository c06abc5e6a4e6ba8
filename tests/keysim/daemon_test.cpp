// The key simulator daemon: its control requests in process, and the built
// lx730-keysim program end to end, with the library as the client.
#include "base/hex.h"
#include "base/unique_fd.h"
#include "device/hid_vbus.h"
#include "keysim/control_server.h"
#include "keysim/daemon.h"
#include "keysim/key_state_file.h"
#include "support/child_process.h"
#include "support/fake_platform.h"
#include "support/temporary_directory.h"
#include "support/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace lx730::keysim {
namespace {

using Bytes = std::vector<uint8_t>;

using ::lx730::testing::pattern;

// The library on the keys of one bus directory.
class BusClient {
  public:
    explicit BusClient(const std::string& busDirectory) : backend_(busDirectory) {
        usePlatform(&platform_);
    }
    ~BusClient() { usePlatform(nullptr); }
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

  private:
    VbusHidBackend backend_;
    testing::FakeExchangeLock exchangeLock_;
    testing::FakeClock clock_;
    Platform platform_{{&backend_}, &exchangeLock_, &clock_};
};

std::string serialOf(KeyHandle handle) {
    char serial[33] = {};
    EXPECT_EQ(KeyGetSerialNumber(handle, serial), 0);
    return serial;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

class DaemonTest : public ::testing::Test {
  protected:
    DaemonOptions options() const {
        DaemonOptions options;
        options.busDirectory = bus.path();
        options.stateDirectory = state.path();
        options.keys = 2;
        return options;
    }

    testing::TemporaryDirectory bus;
    testing::TemporaryDirectory state;
};

TEST_F(DaemonTest, RefusesBadRequestsSayingWhy) {
    KeySimDaemon daemon(options());
    const struct {
        std::string request;
        const char* reason;
    } cases[] = {
        {"", "unknown command ''"},
        {"frobnicate key0", "unknown command 'frobnicate'"},
        {"list key0", "usage: list"},
        {"plug", "usage: plug NAME"},
        {"plug ../key", "invalid key name '../key'"},
        {"plug -key", "invalid key name '-key'"},
        {"plug key0", "key0 is already plugged in"},
        {"unplug nosuch", "no key named 'nosuch'"},
        {"unplug key0 key1", "usage: unplug NAME"},
        {"fault key0", "usage: fault NAME KIND"},
        {"fault nosuch stall", "no key named 'nosuch'"},
        {"fault key0 melt", "unknown fault kind 'melt'"},
        {"fault key0 stall --stall-ms", "usage: fault NAME KIND"},
        {"fault key0 stall --stall-ms soon", "--stall-ms: invalid value 'soon'"},
        {"fault key0 status --status 100", "--status: invalid value '100'"},
        {"fault key0 status --skip -1", "--skip: invalid value '-1'"},
        {"fault key0 status --colour red", "unknown option --colour"},
        {"clear-faults", "usage: clear-faults NAME"},
    };
    for (const auto& c : cases) {
        const std::string reply = daemon.execute(c.request);
        EXPECT_TRUE(reply.starts_with(std::string("error ") + c.reason))
            << c.request << ": " << reply;
        EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 1) << c.request;
    }
}

TEST_F(DaemonTest, PlugsUnplugsAndListsKeysKeepingNewOnesOnDisk) {
    KeySimDaemon daemon(options());
    EXPECT_EQ(daemon.execute("plug extra"), "ok\n");
    EXPECT_EQ(daemon.execute("unplug key1"), "ok\n");
    EXPECT_EQ(daemon.execute("unplug key1"), "error key1 is not plugged in\n");

    const std::vector<std::string> lines = linesOf(daemon.execute("list"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ok");
    const std::regex line("(\\S+) (plugged|unplugged) ([0-9a-f]{32})");
    const std::pair<const char*, const char*> expected[] = {
        {"extra", "plugged"}, {"key0", "plugged"}, {"key1", "unplugged"}};
    for (size_t i = 0; i < 3; ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i + 1], match, line)) << lines[i + 1];
        EXPECT_EQ(match[1].str(), expected[i].first);
        EXPECT_EQ(match[2].str(), expected[i].second);
        const std::optional<KeyState> saved = loadKeyState(state / expected[i].first);
        ASSERT_TRUE(saved);
        EXPECT_EQ(match[3].str(), toHex(saved->serial));
    }
    EXPECT_TRUE(std::filesystem::exists(bus / "extra.sock"));
    EXPECT_FALSE(std::filesystem::exists(bus / "key1.sock"));
    EXPECT_EQ(daemon.execute("plug key1"), "ok\n");
    EXPECT_TRUE(std::filesystem::exists(bus / "key1.sock"));
}

TEST_F(DaemonTest, FaultOptionsReachTheKey) {
    KeySimDaemon daemon(options());
    const BusClient client(bus.path());
    const std::vector<KeyHandle> handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 2u);
    char serial[33] = {};

    // Status 0x03 to the second serial read (0x73), which the library reports as 77.
    ASSERT_EQ(daemon.execute("fault key0 status --command 73 --skip 1 --status 0x03"), "ok\n");
    EXPECT_EQ(KeyGetSerialNumber(handles[0], serial), 0);
    EXPECT_EQ(KeyGetSerialNumber(handles[0], serial), 77);
    EXPECT_EQ(KeyGetSerialNumber(handles[0], serial), 0);

    ASSERT_EQ(daemon.execute("fault key1 drop-answer --count 100"), "ok\n");
    EXPECT_EQ(KeyGetSerialNumber(handles[1], serial), LX730_E_GET_FEATURE);
    ASSERT_EQ(daemon.execute("clear-faults key1"), "ok\n");
    EXPECT_EQ(KeyGetSerialNumber(handles[1], serial), 0);
}

TEST_F(DaemonTest, StateIsSavedAfterEveryChange) {
    KeySimDaemon daemon(options());
    const BusClient client(bus.path());
    const KeyHandle handle = testing::findKeys().at(0);
    ASSERT_EQ(KeyVerifyManagementPassword(handle, "kavol"), 0);
    const Bytes data = pattern(LX730_ZONE2_SIZE, 9);
    ASSERT_EQ(KeyWriteZone2(handle, 0, LX730_ZONE2_SIZE, data.data()), 0);

    const std::optional<KeyState> saved = loadKeyState(state / "key0");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), saved->zone2.begin()));
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat node {};
    EXPECT_EQ(::lstat(path.c_str(), &node), 0) << path;
    return node.st_mode & 07777;
}

TEST_F(DaemonTest, FoldersAndFilesAreThisUsersAlone) {
    const mode_t savedMask = ::umask(022);
    DaemonOptions newPlaces = options();
    newPlaces.busDirectory = bus / "new-bus";
    newPlaces.stateDirectory = state / "new/state";
    { KeySimDaemon daemon(newPlaces); }
    ::umask(savedMask);
    EXPECT_EQ(modeOf(newPlaces.busDirectory), 0700u);
    EXPECT_EQ(modeOf(newPlaces.stateDirectory), 0700u);
    EXPECT_EQ(modeOf(newPlaces.stateDirectory / "key0"), 0600u);
    EXPECT_EQ(modeOf(newPlaces.stateDirectory / "key1"), 0600u);
}

TEST_F(DaemonTest, PlantedStateFileIsRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((state / "key1").c_str(), 0600), 0);
    try {
        KeySimDaemon daemon(options());
        ADD_FAILURE() << "served a FIFO as a key";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(state / "key1" + ": is not a regular file"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(DaemonTest, RefusedPlugLeavesNothingBehind) {
    KeySimDaemon daemon(options());
    std::ofstream(bus / "taken.sock") << "not a socket";
    EXPECT_EQ(daemon.execute("plug taken"),
              "error " + bus / "taken.sock" + " exists and is not a socket\n");
    EXPECT_FALSE(std::filesystem::exists(state / "taken"));
    EXPECT_EQ(linesOf(daemon.execute("list")).size(), 3u) << "ok, key0 and key1 only";
}

// A state folder that is full: a small tmpfs where this test may mount one,
// else a folder in the way of the temporary file, which fails the same save.
class FullStateFolder {
  public:
    explicit FullStateFolder(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directory(folder_);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    ~FullStateFolder() {
        if (mounted_)
            ::umount(folder_.c_str());
    }
    FullStateFolder(const FullStateFolder&) = delete;
    FullStateFolder& operator=(const FullStateFolder&) = delete;

    void fill() const {
        if (!mounted_) {
            std::filesystem::create_directories(folder_ / "key0.tmp/in-the-way");
            return;
        }
        std::ofstream filler(folder_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            filler.flush();
    }
    [[nodiscard]] bool mounted() const { return mounted_; }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

TEST_F(DaemonTest, FailedSaveFailsTheWriteAndKeepsTheOldState) {
    DaemonOptions oneKey = options();
    oneKey.keys = 1;
    oneKey.stateDirectory = state / "flash";
    const FullStateFolder flash(oneKey.stateDirectory);
    SCOPED_TRACE(flash.mounted() ? "full tmpfs" : "injected write failure (cannot mount)");
    KeySimDaemon daemon(oneKey);
    const BusClient client(bus.path());
    const KeyHandle handle = testing::findKeys().at(0);
    ASSERT_EQ(KeyVerifyManagementPassword(handle, "kavol"), 0);
    const Bytes kept = pattern(LX730_ZONE2_SIZE, 1);
    ASSERT_EQ(KeyWriteZone2(handle, 0, LX730_ZONE2_SIZE, kept.data()), 0);

    flash.fill();
    ::testing::internal::CaptureStderr();
    const Bytes lost = pattern(LX730_ZONE2_SIZE, 2);
    // Status 0x03, a failed flash write, which the library reports as 77.
    EXPECT_EQ(KeyWriteZone2(handle, 0, LX730_ZONE2_SIZE, lost.data()), 77);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("lx730-keysim: "), std::string::npos);

    Bytes readBack(LX730_ZONE2_SIZE, 0);
    ASSERT_EQ(KeyReadZone2(handle, 0, LX730_ZONE2_SIZE, readBack.data()), 0);
    EXPECT_EQ(readBack, kept);
    const std::optional<KeyState> saved = loadKeyState(oneKey.stateDirectory / "key0");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), saved->zone2.begin()));
}

// The built lx730-keysim with the bus directory in its environment.
class KeysimProgramTest : public DaemonTest {
  protected:
    void startDaemon() { daemon.start({"--keys", "2", "--delay-ms", "1"}); }

    testing::ProcessResult run(const std::vector<std::string>& arguments) const {
        return daemon.run(arguments);
    }

    std::vector<std::string> busEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(bus.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::KeysimDaemonProcess daemon{LX730_KEYSIM_PATH, bus.path(), state.path()};
};

TEST_F(KeysimProgramTest, ServesKeysWhoseStateOutlivesARestart) {
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    EXPECT_EQ(busEntries(),
              (std::vector<std::string>{".keysim-control", "key0.sock", "key1.sock"}));

    const testing::ProcessResult listed = run({"list"});
    const std::regex listing("key0 plugged ([0-9a-f]{32})\nkey1 plugged ([0-9a-f]{32})\n");
    std::smatch serials;
    ASSERT_TRUE(std::regex_match(listed.out, serials, listing)) << listed.out;
    {
        const BusClient client(bus.path());
        std::vector<KeyHandle> handles = testing::findKeys();
        ASSERT_EQ(handles.size(), 2u);
        EXPECT_EQ(serialOf(handles[0]), serials[1].str());
        EXPECT_EQ(serialOf(handles[1]), serials[2].str());

        EXPECT_EQ(run({"unplug", "key1"}).exitCode, 0);
        EXPECT_NE(run({"list"}).out.find("key1 unplugged"), std::string::npos);
        EXPECT_EQ(testing::findKeys().size(), 1u);
        EXPECT_EQ(run({"plug", "key1"}).exitCode, 0);
        handles = testing::findKeys();
        ASSERT_EQ(handles.size(), 2u);

        ASSERT_EQ(KeyVerifyManagementPassword(handles[1], "kavol"), 0);
        const Bytes data = pattern(LX730_ZONE1_SIZE, 3);
        ASSERT_EQ(KeyWriteZone1(handles[1], 0, LX730_ZONE1_SIZE, data.data()), 0);
    }
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_TRUE(busEntries().empty());

    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const BusClient client(bus.path());
    const std::vector<KeyHandle> handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(serialOf(handles[1]), serials[2].str());
    ASSERT_EQ(KeyVerifyManagementPassword(handles[1], "kavol"), 0);
    Bytes readBack(LX730_ZONE1_SIZE, 0);
    ASSERT_EQ(KeyReadZone1(handles[1], 0, LX730_ZONE1_SIZE, readBack.data()), 0);
    EXPECT_EQ(readBack, pattern(LX730_ZONE1_SIZE, 3));
    EXPECT_EQ(daemon.stop(), 0);
}

// A client that sends its request a byte at a time holds up no other, and is
// dropped at its deadline without its request being carried out.
TEST_F(KeysimProgramTest, SlowControlClientHoldsUpNobody) {
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const UniqueFd slow = vbus::connectSocket(bus / kControlSocketName);
    ASSERT_TRUE(slow.valid());
    const std::string request = "plug slow\n";
    const auto perByte = kControlDeadline * 3 / (2 * request.size());
    std::thread trickler([&] {
        for (const char c : request) {
            const uint8_t byte = static_cast<uint8_t>(c);
            if (!vbus::sendAll(slow.get(), {&byte, 1}))
                return;
            std::this_thread::sleep_for(perByte);
        }
    });
    const testing::ProcessResult listed = run({"list"});
    trickler.join();
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("key0 plugged"), std::string::npos);

    ASSERT_TRUE(vbus::setReceiveTimeout(slow.get(), 10000));
    uint8_t answer = 0;
    EXPECT_EQ(::recv(slow.get(), &answer, 1, 0), 0) << "dropped unanswered";
    EXPECT_EQ(run({"list"}).out.find("slow"), std::string::npos) << "and not carried out";
    EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(KeysimProgramTest, FailsClearly) {
    const testing::ProcessResult noDaemon = run({"list"});
    EXPECT_EQ(noDaemon.exitCode, 1);
    EXPECT_NE(noDaemon.err.find("no lx730-keysim is serving " + bus.path()), std::string::npos)
        << noDaemon.err;
    EXPECT_EQ(run({}).exitCode, 2);
    EXPECT_EQ(run({"serve", "--keys", "many"}).exitCode, 1);

    ASSERT_NO_FATAL_FAILURE(startDaemon());
    const testing::ProcessResult unknownKey = run({"unplug", "nosuch"});
    EXPECT_EQ(unknownKey.exitCode, 1);
    EXPECT_EQ(unknownKey.err, "lx730-keysim: no key named 'nosuch'\n");
    const testing::ProcessResult second = run({"serve", "--state-dir", state.path()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("served by another process"), std::string::npos) << second.err;
    EXPECT_EQ(run({"list"}).exitCode, 0);

    ASSERT_EQ(::chmod(bus.path().c_str(), 0777), 0);
    const testing::ProcessResult shared = run({"list"});
    EXPECT_EQ(shared.exitCode, 1);
    EXPECT_EQ(shared.err, "lx730-keysim: " + bus.path() +
                              ": other users may write it (mode 0777); refusing to use it\n");
    ASSERT_EQ(::chmod(bus.path().c_str(), 0700), 0);
    EXPECT_EQ(daemon.stop(), 0);
}

} // namespace
} // namespace lx730::keysim
