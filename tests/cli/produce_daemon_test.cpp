// `lx730 produce` as a process against two keys that the built lx730-keysim
// serves: the password on standard input, a line a key, and what the keys hold
// read back from the daemon's state files.
#include "base/hex.h"
#include "keysim/key_state_file.h"
#include "production/journal.h"
#include "production/profile.h"
#include "support/child_process.h"
#include "support/postgres_server.h"
#include "support/produced_content.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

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
        arguments.insert(arguments.begin(), {"--journal", journalPath()});
        return lx730::testing::runProgram(LX730_TOOL_PATH, arguments, toolEnvironment(), input);
    }

    // No console settings of the user running the tests apply; the tool
    // speaks English, the language of the texts these tests expect.
    std::vector<std::string> toolEnvironment() const {
        return lx730::testing::environmentWith({"LX730_VBUS_DIR=" + bus.path(), "LC_ALL=C.UTF-8",
                                                "LANGUAGE=en", "XDG_CONFIG_HOME=" + files.path()});
    }

    [[nodiscard]] std::string journalPath() const { return journalLocation; }

    // lx730 produce of the sample batch, running beside the test.
    std::unique_ptr<lx730::testing::BackgroundProgram>
    startProducing(const std::vector<std::string>& options = {}) {
        const std::string profile = files / "batch.dat";
        EXPECT_TRUE(saveProfile(profile, testing::sampleFields(), kDefaultProfileKey).ok());
        std::vector<std::string> arguments{"--journal", journalPath()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"produce", profile});
        return std::make_unique<lx730::testing::BackgroundProgram>(
            LX730_TOOL_PATH, arguments, toolEnvironment(), "kavol\n");
    }

    // Each row as "KEY RESULT", KEY the daemon's name of the key.
    std::vector<std::string> journalRows(int keys) const {
        std::map<std::string, std::string> names;
        for (int i = 0; i < keys; ++i) {
            const std::string name = "key" + std::to_string(i);
            names[toHex(keyState(name).serial)] = name;
        }
        std::vector<std::string> rows;
        for (const JournalRecord& record :
             openJournal(journalPath(), JournalAccess::Read)->records({}))
            rows.push_back(names[record.serial] + " " + record.result);
        return rows;
    }

    // Waits until the journal holds a started row: a key is being produced.
    void waitForAStartedRow() const {
        for (int i = 0; i < 1500; ++i) {
            for (const JournalRecord& record :
                 openJournal(journalPath(), JournalAccess::Read)->records({}))
                if (record.result == kStarted)
                    return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "no key was started";
    }

    void expectEveryKeyProduced(int keys) const {
        for (int i = 0; i < keys; ++i) {
            const std::string name = "key" + std::to_string(i);
            EXPECT_EQ(testing::contentOf(keyState(name)),
                      testing::expectedContent(testing::KeyTexts{}, testing::sampleParameters()))
                << name;
        }
    }

    // Two runs started at the same moment over the same eight keys: each key is
    // claimed by one of them and produced once; neither fails a good key, neither
    // breaks the other's session. Each row names the station of the run that made it.
    void expectTwoRunsAtOnceProduceEachKeyOnce() {
        ASSERT_EQ(daemon.stop(), 0);
        ASSERT_NO_FATAL_FAILURE(daemon.start({"--keys", "8", "--delay-ms", "2"}));
        const auto first = startProducing({"--station", "station-A"});
        const auto second = startProducing({"--station", "station-B"});
        const ProcessResult firstResult = first->wait();
        const ProcessResult secondResult = second->wait();

        EXPECT_EQ(firstResult.exitCode, 0) << firstResult.out << firstResult.err;
        EXPECT_EQ(secondResult.exitCode, 0) << secondResult.out << secondResult.err;
        expectEveryKeyProduced(8);
        std::map<std::string, int> rows;
        for (const std::string& row : journalRows(8))
            ++rows[row];
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(rows["key" + std::to_string(i) + " produced"], 1) << i;
        for (const auto& [row, count] : rows)
            EXPECT_TRUE(row.ends_with(" produced") || row.ends_with(" already produced")) << row;
        for (const JournalRecord& record :
             openJournal(journalPath(), JournalAccess::Read)->records({}))
            EXPECT_TRUE(record.station == "station-A" || record.station == "station-B")
                << record.station;
    }

    TemporaryDirectory bus;
    TemporaryDirectory state;
    TemporaryDirectory files;
    // Where the runs record their keys: an SQLite file unless a test names another.
    std::string journalLocation = files / "journal.sqlite";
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

// Another program holding the journal's write lock for a moment: the run waits
// for it and says why on standard error, then records both keys.
TEST_F(ProduceDaemonTest, AHeldJournalIsWaitedForAndToldOf) {
    (void)openJournal(journalPath());
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(journalPath().c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    const ProcessResult produced = produceSampleBatch();
    release.join();
    sqlite3_close(holder);

    EXPECT_EQ(produced.exitCode, 0) << produced.err;
    EXPECT_EQ(produced.err, "lx730: Waiting for the journal, held by another program...\n");
    EXPECT_EQ(journalRows(2), (std::vector<std::string>{"key0 produced", "key1 produced"}));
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

struct Interruption {
    const char* name;
    int signal;
    int times;       // sent this many times, 50 ms apart
    int afterMs;     // after the first key's started row appeared
    bool keyFinished; // the key in progress is finished and recorded
};

void PrintTo(const Interruption& interruption, std::ostream* out) {
    *out << interruption.name;
}

class ProduceInterruptionTest : public ProduceDaemonTest,
                                public ::testing::WithParamInterface<Interruption> {};

// lx730 produce interrupted in the middle of its first key: a kill leaves the
// key's row started; a signal lets the key finish and stops before the next;
// a second signal stops at once. The next run resumes whatever was left and
// produces the fresh keys.
TEST_P(ProduceInterruptionTest, TheNextRunResumesWhatWasLeft) {
    const Interruption& interruption = GetParam();
    ASSERT_EQ(daemon.stop(), 0);
    ASSERT_NO_FATAL_FAILURE(daemon.start({"--keys", "3", "--delay-ms", "10"}));
    const auto producing = startProducing();
    ASSERT_NO_FATAL_FAILURE(waitForAStartedRow());
    std::this_thread::sleep_for(std::chrono::milliseconds(interruption.afterMs));
    for (int i = 0; i < interruption.times; ++i) {
        producing->signal(interruption.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const ProcessResult interrupted = producing->wait();

    if (interruption.keyFinished) {
        EXPECT_EQ(interrupted.exitCode, 121) << interrupted.err;
        EXPECT_NE(interrupted.err.find("Production stopped as asked"), std::string::npos)
            << interrupted.err;
        EXPECT_EQ(journalRows(3), std::vector<std::string>{"key0 produced"});
    } else {
        EXPECT_EQ(interrupted.exitCode, -1);
        EXPECT_EQ(journalRows(3), std::vector<std::string>{"key0 started"});
    }

    const ProcessResult next = produceSampleBatch();
    EXPECT_EQ(next.exitCode, 0) << next.err;
    expectEveryKeyProduced(3);
    const std::vector<std::string> expected =
        interruption.keyFinished
            ? std::vector<std::string>{"key0 produced", "key0 already produced", "key1 produced",
                                       "key2 produced"}
            : std::vector<std::string>{"key0 interrupted", "key0 resumed", "key1 produced",
                                       "key2 produced"};
    EXPECT_EQ(journalRows(3), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ProduceInterruptionTest,
    ::testing::Values(Interruption{"KillAtOnce", SIGKILL, 1, 0, false},
                      Interruption{"KillMidKey", SIGKILL, 1, 400, false},
                      Interruption{"Term", SIGTERM, 1, 200, true},
                      Interruption{"Hangup", SIGHUP, 1, 200, true},
                      Interruption{"InterruptTwice", SIGINT, 2, 200, false}),
    [](const ::testing::TestParamInfo<Interruption>& row) { return std::string(row.param.name); });

TEST_F(ProduceDaemonTest, TwoRunsAtOnceProduceEachKeyOnce) {
    expectTwoRunsAtOnceProduceEachKeyOnce();
}

#ifdef LX730_TEST_POSTGRESQL
// The same two runs as two stations sharing one PostgreSQL journal.
TEST_F(ProduceDaemonTest, TwoStationsOverOnePostgresJournalProduceEachKeyOnce) {
    const auto programs = lx730::testing::postgresServerPrograms();
    if (!programs)
        GTEST_SKIP() << "no PostgreSQL server programs under /usr/lib/postgresql";
    lx730::testing::PostgresServer server(*programs);
    ASSERT_EQ(server.start(), "");
    journalLocation = server.url();
    expectTwoRunsAtOnceProduceEachKeyOnce();
}
#endif

} // namespace
} // namespace lx730::production
