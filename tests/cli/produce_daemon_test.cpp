// `lx730 produce` as a process against two keys that the built lx730-keysim
// serves: the password on standard input, a line a key, and what the keys hold
// read back from the daemon's state files.
#include "base/hex.h"
#include "keysim/key_state_file.h"
#include "production/profile.h"
#include "support/child_process.h"
#include "support/produced_content.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace lx730::production {
namespace {

using lx730::testing::ProcessResult;
using lx730::testing::TemporaryDirectory;

class ProduceDaemonTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(daemon.start({"--keys", "2"})); }
    void TearDown() override {
        if (daemon.running()) {
            EXPECT_EQ(daemon.stop(), 0);
        }
    }

    keysim::KeyState keyState(const std::string& name) const {
        const std::optional<keysim::KeyState> saved = keysim::loadKeyState(state / name);
        if (!saved)
            throw std::runtime_error("the daemon keeps no state for " + name);
        return *saved;
    }

    // The built tool producing the sample profile into the daemon's keys.
    ProcessResult produceSampleBatch(const std::vector<std::string>& options = {}) {
        const std::string profile = files / "batch.dat";
        EXPECT_TRUE(saveProfile(profile, testing::sampleFields(), kDefaultProfileKey).ok());
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"produce", profile});
        return tool(arguments, "kavol\n");
    }

    ProcessResult tool(std::vector<std::string> arguments, const std::string& input = {}) {
        arguments.insert(arguments.begin(), {"--journal", files / "journal.sqlite"});
        // No console settings of the user running the tests apply; the tool
        // speaks English, the language of the texts these tests expect.
        return lx730::testing::runProgram(
            LX730_TOOL_PATH, arguments,
            lx730::testing::environmentWith({"LX730_VBUS_DIR=" + bus.path(), "LC_ALL=C.UTF-8",
                                             "LANGUAGE=en", "XDG_CONFIG_HOME=" + files.path()}),
            input);
    }

    TemporaryDirectory bus;
    TemporaryDirectory state;
    TemporaryDirectory files;
    lx730::testing::KeysimDaemonProcess daemon{LX730_KEYSIM_PATH, bus.path(), state.path()};
};

TEST_F(ProduceDaemonTest, ProducesBothKeysAndCountsThem) {
    const ProcessResult produced = produceSampleBatch();

    EXPECT_EQ(produced.exitCode, 0) << produced.err;
    EXPECT_EQ(produced.out, "0 " + toHex(keyState("key0").serial) + " 8/8 ok\n1 " +
                                toHex(keyState("key1").serial) + " 8/8 ok\nproduced: 2\n");
    EXPECT_EQ(produced.err, "");
    for (const char* key : {"key0", "key1"})
        EXPECT_EQ(testing::contentOf(keyState(key)),
                  testing::expectedContent(testing::KeyTexts{}, testing::sampleParameters()))
            << key;
}

// The daemon's key 1 says it stored its second zone but keeps other bytes: the
// read-back fails it with 120 and the journal records the mismatch.
TEST_F(ProduceDaemonTest, VerifyCatchesAKeyThatStoresOtherBytes) {
    ASSERT_EQ(
        daemon.run({"fault", "key1", "corrupt-write", "--command", "6d", "--skip", "7"}).exitCode,
        0);
    const ProcessResult produced = produceSampleBatch({"--verify"});

    EXPECT_EQ(produced.exitCode, 120) << produced.err;
    const std::string serial1 = toHex(keyState("key1").serial);
    EXPECT_EQ(produced.out, "0 " + toHex(keyState("key0").serial) + " 8/8 ok\n1 " + serial1 +
                                " 8/8 120\nproduced: 1\n");
    // The production run's text, in the console's English as the tool speaks English.
    EXPECT_EQ(produced.err, "lx730: The key failed. Try its settings one at a time.\n");
    const ProcessResult journal = tool({"journal", "--json", "--serial", serial1});
    EXPECT_NE(journal.out.find(R"("resultCode":120,"result":"failed","verification":"mismatch")"),
              std::string::npos)
        << journal.out;
}

TEST_F(ProduceDaemonTest, KeysBeyondTheSearchAreCountedAndFailTheExit) {
    ASSERT_EQ(daemon.stop(), 0);
    ASSERT_NO_FATAL_FAILURE(daemon.start({"--keys", "9"}));
    const ProcessResult produced = produceSampleBatch();

    EXPECT_EQ(produced.exitCode, 124) << produced.err;
    EXPECT_TRUE(produced.out.ends_with("produced: 8\nleft: 1\n")) << produced.out;
}

} // namespace
} // namespace lx730::production
