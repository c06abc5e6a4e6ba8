// `lx730 produce` in process against emulated keys: the console's production
// run with a profile's parameters, one line a key, and refusals that send nothing.
#include "base/hex.h"
#include "cli/cli.h"
#include "cli/journal_command.h"
#include "device/frame.h"
#include "production/profile.h"
#include "support/fake_platform.h"
#include "support/produced_content.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace lx730::cli {
namespace {

using keysim::EmulatedKey;
using production::ProfileFields;
using production::testing::contentOf;
using production::testing::expectedContent;
using production::testing::KeyTexts;
using production::testing::sampleFields;

constexpr char kSerial1[] = "101112131415161718191a1b1c1d1e1f"; // plugKey(1)
constexpr char kSerial2[] = "202122232425262728292a2b2c2d2e2f"; // plugKey(2)

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The console's settings file for the time of a test: XDG_CONFIG_HOME points
// at a folder of its own holding it.
class ConsoleSettings {
  public:
    // The value XDG_CONFIG_HOME had before is already held in previous_, because member
    // initialisers run before this body calls setenv. The ini text is written verbatim, so an
    // empty string gives an empty settings file rather than no file.
    explicit ConsoleSettings(const std::string& ini) {
        std::filesystem::create_directories(config_ / "lx730");
        std::ofstream(config_ / "lx730/console.ini") << ini;
        ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    // Puts back the earlier value, or removes the variable if there was none. When a test's own
    // ConsoleSettings is nested inside the fixture's, destruction runs in reverse order, so each
    // object restores what the one before it set.
    ~ConsoleSettings() {
        if (previous_)
            ::setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    // A copy would restore the same variable a second time when it is destroyed.
    ConsoleSettings(const ConsoleSettings&) = delete;
    ConsoleSettings& operator=(const ConsoleSettings&) = delete;

  private:
    // Returns nullopt for an unset variable, so an unset variable is told apart from an empty one.
    // The destructor can then unset it instead of setting it to "".
    static std::optional<std::string> variable(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    // This initialiser runs before the constructor body, so it captures the value before this
    // object overrides it.
    std::optional<std::string> previous_ = variable("XDG_CONFIG_HOME");
    const lx730::testing::TemporaryDirectory config_;
};

// Each test gets a fresh temporary folder, a journal path inside it, two emulated keys plugged at
// construction, and an empty console settings file. Tests can unplug keys or plug more before
// calling produce.
class ProduceTest : public ::testing::Test {
  protected:
    // The journal option and the subcommand are appended after any caller options. For example,
    // {"--json"} becomes {"--json", "--journal", journalPath, "produce", profile}. The input is
    // the management password line; "kavol\n" logs in and "wrong\n" fails.
    RunResult produce(const std::string& profile, const std::string& input = "kavol\n",
                      std::vector<std::string> options = {}) {
        options.insert(options.end(), {"--journal", journalPath, "produce", profile});
        return run(options, input);
    }

    // Runs the command line in process, with input fed line by line through LineSecretInput and
    // both output streams captured. It is static and takes no journal, so journal and list
    // commands pass their own arguments.
    static RunResult run(const std::vector<std::string>& arguments, const std::string& input) {
        std::istringstream in(input);
        LineSecretInput secrets(in);
        std::ostringstream out, err;
        RunResult result;
        result.status = runCli(arguments, {out, err, secrets, "UTF-8"});
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // Each in a file of its own.
    std::string saved(const ProfileFields& fields) {
        // Uses the default profile key. EXPECT rather than ASSERT lets the test go on and run
        // produce on whatever file exists.
        const std::string path = nextPath();
        EXPECT_TRUE(production::saveProfile(path, fields, production::kDefaultProfileKey).ok());
        return path;
    }

    // Binary mode keeps "\r\n" as given, for files that must not be valid profiles.
    std::string written(const std::string& text) {
        const std::string path = nextPath();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Gives profile0.dat, profile1.dat and so on, so several profiles made in one test never
    // overwrite each other.
    std::string nextPath() { return directory / ("profile" + std::to_string(files_++) + ".dat"); }

    // None of the settings of the user running the tests apply.
    const ConsoleSettings noSettings{""};
    lx730::testing::TemporaryDirectory directory;
    // Built from directory, which is why directory is declared just above it.
    const std::string journalPath = directory / "journal.sqlite";
    lx730::testing::FakePlatform platform;
    // The shared pointers let tests read a key's stored state and frame count after the run, or
    // unplug it.
    std::shared_ptr<EmulatedKey> first = platform.plugKey(1);
    std::shared_ptr<EmulatedKey> second = platform.plugKey(2);

  private:
    int files_ = 0;
};

// Each output line holds the index, serial, steps succeeded out of 8, and "ok" for result 0,
// followed by a total. Both keys must end up with the same content built from the sample
// parameters.
TEST_F(ProduceTest, EveryKeyGetsTheProfilesParametersAndALine) {
    const RunResult result = produce(saved(sampleFields()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "0 " + std::string(kSerial1) + " 8/8 ok\n1 " + kSerial2 + " 8/8 ok\nproduced: 2\n");
    EXPECT_EQ(result.err, "");
    const auto expected = expectedContent(KeyTexts{}, production::testing::sampleParameters());
    EXPECT_EQ(contentOf(first->state()), expected);
    EXPECT_EQ(contentOf(second->state()), expected);
    // Like the window, the tool leaves the keys logged in.
    EXPECT_TRUE(first->loggedIn());
}

// The raw string pieces are joined into one line: a per-key array with counters, then run totals,
// then a newline.
TEST_F(ProduceTest, JsonListsEveryKey) {
    const RunResult result = produce(saved(sampleFields()), "kavol\n", {"--json"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.out,
        R"({"result":0,"keys":[{"index":0,"serial":")" + std::string(kSerial1) +
            R"(","succeeded":8,"result":0,"alreadyProduced":0,"resumed":0,"held":0,)"
            R"("verification":"not checked","journal":"recorded"},{"index":1,"serial":")" +
            kSerial2 +
            R"(","succeeded":8,"result":0,"alreadyProduced":0,"resumed":0,"held":0,)"
            R"("verification":"not checked","journal":"recorded"}],"produced":2,"left":0,"held":0})"
            "\n");
}

// The wrong password fails the first key's login with 79. The run stops there, so the second key
// is counted as left and the exit status is that result code.
TEST_F(ProduceTest, AFailedLoginEndsTheRunWithItsResultAndTouchesNoOtherKey) {
    const RunResult result = produce(saved(sampleFields()), "wrong\n");
    EXPECT_EQ(result.status, 79);
    EXPECT_EQ(result.out, "0 " + std::string(kSerial1) + " 0/8 79\nproduced: 0\nleft: 1\n");
    EXPECT_EQ(result.err,
              "lx730: 管理密码出错，请检查!\nlx730: 操作失败，请尝试单一设置!\n"
              "lx730: 还有1只加密锁未处理！\n");
    for (const auto& key : {first, second})
        EXPECT_EQ(key->state().tdesKey, (std::array<uint8_t, 24>{}));
}

// With seeds 3 to 10 there are ten keys plugged. The output must end with eight produced and two
// left, and the exit code is kKeysLeftExit instead of 0.
TEST_F(ProduceTest, KeysBeyondTheSearchExitWithTheirOwnStatus) {
    for (uint8_t seed = 3; seed <= 10; ++seed)
        platform.plugKey(seed);
    const RunResult result = produce(saved(sampleFields()));
    EXPECT_EQ(result.status, kKeysLeftExit);
    EXPECT_TRUE(result.out.ends_with("produced: 8\nleft: 2\n")) << result.out;
    EXPECT_EQ(result.err, "lx730: 还有2只加密锁未处理！\n");
}

// The console's settings file names the profile key for the tool too.
TEST_F(ProduceTest, TheConsolesProfileKeySettingApplies) {
    const ConsoleSettings settings(
        "[defaults]\nprofileKey=wrong section\n[production]\nprofileKey=\"line 7, \\x5b!\"\n");
    const std::string withSetting = nextPath();
    EXPECT_TRUE(production::saveProfile(withSetting, sampleFields(), "line 7, [!").ok());
    const RunResult keyed = produce(withSetting);
    // Saved with the default key, this profile no longer loads once the setting names another key,
    // so it is refused as a usage error.
    const RunResult withDefault = produce(saved(sampleFields()));

    EXPECT_EQ(keyed.status, 0) << keyed.err;
    EXPECT_EQ(withDefault.status, kUsageExit);
    EXPECT_EQ(withDefault.err, "lx730: 加载的文件不正确，请重新加载！\n");
}

// A key that keeps other bytes than it was sent fails with 120 and the journal
// says "mismatch"; the read-back is on by --verify or the window's setting.
TEST_F(ProduceTest, VerifyFailsAKeyThatReadsBackOtherBytes) {
    // The first pass enables verification with --verify and the second with the settings file.
    // Different seeds give each pass its own serial. Both fixture keys are unplugged so only the
    // corrupting key is produced.
    for (const bool bySetting : {false, true}) {
        SCOPED_TRACE(bySetting ? "setting" : "--verify");
        const ConsoleSettings settings(bySetting ? "[production]\nverify=true\n" : "");
        auto key = platform.plugKey(bySetting ? 4 : 3);
        key->addFault({keysim::FaultKind::CorruptWrite, command::kWriteZone[1], 5});
        platform.unplug(first);
        platform.unplug(second);
        const std::vector<std::string> options =
            bySetting ? std::vector<std::string>{} : std::vector<std::string>{"--verify"};

        const RunResult result = produce(saved(sampleFields()), "kavol\n", options);
        // The line shows 8/8 with result 120: every step was sent, but the read-back failed the
        // key.
        EXPECT_EQ(result.status, production::kVerificationMismatch) << result.err;
        EXPECT_TRUE(result.out.starts_with("0 " + toHex(key->state().serial) + " 8/8 120\n"))
            << result.out;
        // The journal persists across both passes, so the test takes the newest record as the last
        // one returned.
        const auto records = production::openJournal(journalPath)->records({});
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().verification, "mismatch");
        EXPECT_EQ(records.back().resultCode, 120);
        platform.unplug(key);
    }
}

TEST_F(ProduceTest, VerifyConfirmsAGoodKey) {
    const RunResult result = produce(saved(sampleFields()), "kavol\n", {"--verify", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    size_t verified = 0;
    // After each match, at moves one past its start, so a match is never counted twice. Two counts
    // mean one verified key for each plugged key.
    for (size_t at = 0;
         (at = result.out.find(R"("verification":"verified")", at)) != std::string::npos; ++at)
        ++verified;
    EXPECT_EQ(verified, 2u) << result.out;
    // --verify is a global option that is refused for every subcommand except produce.
    const RunResult elsewhere = run({"--verify", "list"}, "");
    EXPECT_EQ(elsewhere.status, kUsageExit);
    EXPECT_TRUE(elsewhere.err.starts_with(
        "lx730: --verify and --batch-size are for produce only\n"));
}

TEST_F(ProduceTest, AJournalThatCannotBeWrittenExits123BeforeAnyFrame) {
    // A directory at the journal path makes the journal unwritable. A zero frame total shows the
    // journal is opened before any key is contacted.
    std::filesystem::create_directory(journalPath);
    const RunResult result = produce(saved(sampleFields()));
    EXPECT_EQ(result.status, kJournalExit);
    EXPECT_TRUE(result.err.starts_with("lx730: 生产记录无法写入，生产已停止：")) << result.err;
    EXPECT_EQ(first->frameCount() + second->frameCount(), 0u);
}

TEST_F(ProduceTest, JournalShowsWhatProduceRecorded) {
    // Both runs write to the same journal. The failed run reaches only the first key, so it leaves
    // exactly one failed row.
    ASSERT_EQ(produce(saved(sampleFields()), "wrong\n").status, 79);
    ASSERT_EQ(produce(saved(sampleFields())).status, 0);
    // Global options go first, then the subcommand, then the caller's filters.
    const auto journal = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"--journal", journalPath, "journal"});
        return run(options, "");
    };

    const RunResult text = journal({});
    EXPECT_EQ(text.status, 0) << text.err;
    const std::string lines[] = {kSerial1 + std::string(" failed 79 0/8"),
                                 kSerial1 + std::string(" produced 0 8/8"),
                                 kSerial2 + std::string(" produced 0 8/8")};
    // Each search starts where the previous line was found, so the three lines must appear in this
    // order.
    size_t at = 0;
    for (const std::string& line : lines) {
        at = text.out.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << " in\n" << text.out;
    }

    const RunResult bySerial = journal({"--serial", kSerial2, "--json"});
    EXPECT_TRUE(bySerial.out.starts_with(R"([{"time":")")) << bySerial.out;
    EXPECT_NE(bySerial.out.find(R"("serial":")" + std::string(kSerial2) +
                                R"(","steps":8,"resultCode":0,"result":"produced",)"
                                R"("verification":"not checked"}])"),
              std::string::npos)
        << bySerial.out;

    const RunResult csv = journal({"--csv", "--since", "2000-01-01"});
    EXPECT_TRUE(csv.out.starts_with(
        "time,station,operator,batch,serial,steps,result_code,result,verification\r\n"));
    // CSV output is one header plus three rows, four line ends in all.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 4);
    // A start date in the future filters out every row and prints nothing. A value that is not a
    // date is a usage error.
    EXPECT_EQ(journal({"--since", "2999-01-01"}).out, "");
    EXPECT_EQ(journal({"--since", "yesterday"}).status, kUsageExit);
}

// With no key plugged, the search's own result becomes the exit status and nothing is printed to
// stdout.
TEST_F(ProduceTest, NoKeyExitsWithTheSearchsResult) {
    platform.unplug(first);
    platform.unplug(second);
    const RunResult result = produce(saved(sampleFields()));
    EXPECT_EQ(result.status, LX730_E_NO_DEVICE);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "lx730: 未找到LX730加密锁!\n");
}

TEST_F(ProduceTest, RefusedInputExits125BeforeAnyFrameIsSent) {
    const std::string checkLine = production::profileCheckLine(production::kDefaultProfileKey);
    ProfileFields blankSeed = sampleFields();
    blankSeed.seedCode = " ";
    ProfileFields notGbk = sampleFields();
    // Two 0xFF bytes are not valid GBK text.
    notGbk.identificationCode = "\xFF\xFF";
    ProfileFields longSeed = sampleFields();
    // One byte over the 32-byte seed limit.
    longSeed.seedCode = std::string(33, 's');
    // A directory with a .dat name exists but cannot be read, so the error is the system's "Is a
    // directory" message instead of "不存在".
    const std::string folder = directory / "folder.dat";
    std::filesystem::create_directory(folder);
    const struct {
        const char* name;
        std::string profile;
        std::string input;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"missing file",
         directory / "none.dat",
         "kavol\n",
         {},
         "lx730: " + (directory / "none.dat") + "不存在\n"},
        {"unreadable file", folder, "kavol\n", {}, "lx730: " + folder + ": Is a directory\n"},
        {"not a profile",
         written("hello\r\n"),
         "kavol\n",
         {},
         "lx730: 加载的文件不正确，请重新加载！\n"},
        {"check line only",
         written(checkLine + "\r\n"),
         "kavol\n",
         {},
         "lx730: 打开的文件有误！\n"},
        {"text not GBK", saved(notGbk), "kavol\n", {}, "lx730: 打开的文件有误！\n"},
        {"blank seed", saved(blankSeed), "kavol\n", {}, "lx730: 种子码不能为空，请重新输入填写!\n"},
        {"long seed", saved(longSeed), "kavol\n", {}, "lx730: 种子码超过32字节！\n"},
        {"no password", saved(sampleFields()), "", {}, "lx730: no management password was given\n"},
        {"one key only",
         saved(sampleFields()),
         "kavol\n",
         {"--key", "1"},
         "lx730: produce works on every key; --key does not apply\n"},

    };
    // The same two keys serve every case, so the frame total is checked after each one. That way
    // the first case that sends anything is the one that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = produce(c.profile, c.input, c.options);
        EXPECT_EQ(result.status, kUsageExit);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
        EXPECT_EQ(first->frameCount() + second->frameCount(), 0u);
    }
}

} // namespace
} // namespace lx730::cli
