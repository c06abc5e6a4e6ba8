// The built lx730 tool against what another local user can do to the files it
// shares or writes: the exchange lock and the journal in a folder standing in
// for /tmp, and its own outputs and terminal. Where ownership matters the attacker acts as
// another user (the tests run as root).
#include "production/profile.h"
#include "support/child_process.h"
#include "support/lock_holder.h"
#include "support/other_user.h"
#include "support/produced_content.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace lx730 {
namespace {

using testing::ProcessResult;
using testing::TemporaryDirectory;

constexpr int kJournalExit = 123;
constexpr int kUsageExit = 125;

class SharedFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every user may create files here, as in /tmp.
        ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
        ASSERT_NO_FATAL_FAILURE(daemon.start({"--keys", "2"}));
    }
    void TearDown() override {
        if (daemon.running()) {
            EXPECT_EQ(daemon.stop(), 0);
        }
    }

    std::vector<std::string> environment() const {
        return testing::environmentWith({"LX730_VBUS_DIR=" + bus.path(), "LC_ALL=C.UTF-8",
                                         "LANGUAGE=en", "XDG_CONFIG_HOME=" + files.path(),
                                         "LX730_EXCHANGE_LOCK=" + lockPath()});
    }

    ProcessResult lx730(const std::vector<std::string>& arguments,
                        const std::string& input = {}) const {
        return testing::runProgram(LX730_TOOL_PATH, arguments, environment(), input);
    }

    std::string lockPath() const { return shared / "exchange.lock"; }

    TemporaryDirectory shared;
    TemporaryDirectory bus;
    TemporaryDirectory state;
    TemporaryDirectory files;
    testing::KeysimDaemonProcess daemon{LX730_KEYSIM_PATH, bus.path(), state.path()};
};

std::optional<uid_t> anotherUserWherePossible() {
    if (testing::canActAsOtherUser())
        return testing::kOtherUserId;
    return std::nullopt;
}

// A FIFO blocked every program for ever; a held lock cost each key of a search
// all its tries and ended with the search's code 1 and nothing about the lock.
TEST_F(SharedFilesTest, ALockAnotherUserSpoilsEndsWithItsCodeAndNamesTheLock) {
    {
        const std::string path = lockPath();
        const auto plantFifo = [&path] { return mkfifo(path.c_str(), 0644) == 0; };
        ASSERT_TRUE(testing::canActAsOtherUser() ? testing::asOtherUser(plantFifo) : plantFifo());
        const ProcessResult listed = lx730({"list"});
        EXPECT_EQ(listed.exitCode, 19) << listed.err;
        EXPECT_NE(listed.err.find("the exchange lock " + lockPath() + " is not a regular file"),
                  std::string::npos)
            << listed.err;
        ASSERT_EQ(unlink(lockPath().c_str()), 0);
    }
    testing::LockHolder holder(lockPath(), anotherUserWherePossible());
    ASSERT_TRUE(holder.holding());
    const ProcessResult listed = lx730({"list"});
    EXPECT_EQ(listed.exitCode, 1) << listed.err;
    EXPECT_NE(listed.err.find("key search failed: another program held the exchange lock " +
                              lockPath() + " for longer than an exchange waits (result code 1)"),
              std::string::npos)
        << listed.err;
}

// Truncating the waiters file killed every program with SIGBUS, produce
// mid-batch with keys written and their rows missing.
TEST_F(SharedFilesTest, TruncatingTheLockFilesDuringProductionHarmsNoKeyOrRecord) {
    const std::string profile = files / "batch.dat";
    ASSERT_TRUE(production::saveProfile(profile, production::testing::sampleFields(),
                                        production::kDefaultProfileKey)
                    .ok());
    std::atomic<bool> producing = true;
    std::thread truncating([&] {
        while (producing)
            for (const std::string& file : {lockPath(), lockPath() + ".waiters"})
                (void)truncate(file.c_str(), 0);
    });
    const std::string journal = files / "journal.sqlite";
    const ProcessResult produced = lx730({"--journal", journal, "produce", profile}, "kavol\n");
    producing = false;
    truncating.join();

    EXPECT_EQ(produced.exitCode, 0) << produced.err;
    const ProcessResult recorded = lx730({"--journal", journal, "journal", "--csv"});
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
    // A header and one row a key.
    EXPECT_EQ(std::count(recorded.out.begin(), recorded.out.end(), '\n'), 3) << recorded.out;
}

// Output that cannot be written is no success.
TEST_F(SharedFilesTest, OutputThatCannotBeWrittenFailsWithAMessage) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, std::vector<std::string>{"--help"}}) {
        const std::string shown = ::testing::PrintToString(command);
        std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" > /dev/full", LX730_TOOL_PATH};
        shell.insert(shell.end(), command.begin(), command.end());
        const ProcessResult run = testing::runProgram("/bin/sh", shell, environment());
        EXPECT_EQ(run.exitCode, kUsageExit) << shown << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with("lx730: cannot write the output"))
            << shown << ": " << run.err;
    }
}

// A pseudo-terminal the tool prompts on; the test keeps its terminal side
// open to look at the settings the tool leaves behind.
class PromptOnTerminal {
  public:
    PromptOnTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        name_ = ptsname(master_);
        terminal_ = open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PromptOnTerminal() {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(terminal_);
        close(master_);
    }
    PromptOnTerminal(const PromptOnTerminal&) = delete;
    PromptOnTerminal& operator=(const PromptOnTerminal&) = delete;

    [[nodiscard]] bool ready() const { return terminal_ >= 0; }

    void start(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : env)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        child_ = fork();
        if (child_ == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            setsid();
            const int fd = open(name_.c_str(), O_RDWR);
            if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
                _exit(127);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    [[nodiscard]] bool echoes() const {
        termios settings{};
        return tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // Until the tool has turned echo off for its prompt (ten seconds at most).
    [[nodiscard]] bool waitForEchoOff() const {
        for (int look = 0; look < 1000; ++look) {
            drain();
            if (!echoes())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The signal that ended the child, or 0.
    int endWith(int signal) {
        kill(child_, signal);
        int status = 0;
        const pid_t ended = waitpid(child_, &status, 0);
        child_ = -1;
        return ended > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

  private:
    // Keeps the tool's prompt from filling the terminal's buffer.
    void drain() const {
        pollfd readable{master_, POLLIN, 0};
        char buffer[256];
        while (poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN) != 0 &&
               read(master_, buffer, sizeof buffer) > 0) {
        }
    }

    int master_ = -1;
    int terminal_ = -1;
    std::string name_;
    pid_t child_ = -1;
};

// A signal at a password prompt left the terminal without echo.
TEST_F(SharedFilesTest, EverySignalThatEndsThePromptGivesTheTerminalItsEchoBack) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        PromptOnTerminal terminal;
        ASSERT_TRUE(terminal.ready());
        ASSERT_TRUE(terminal.echoes());
        terminal.start({LX730_TOOL_PATH, "verify"}, environment());
        ASSERT_TRUE(terminal.waitForEchoOff()) << strsignal(signal);
        EXPECT_EQ(terminal.endWith(signal), signal) << strsignal(signal);
        EXPECT_TRUE(terminal.echoes()) << strsignal(signal);
    }
}

// A journal another user controls: a link planted where the default journal
// goes made the tool write its database over a file of the user's; a journal
// file of another user's with a trigger that drops rows made produce report
// keys that no row records.
TEST_F(SharedFilesTest, AJournalAnotherUserControlsIsRefusedBeforeAnyKey) {
    const std::string profile = files / "batch.dat";
    ASSERT_TRUE(production::saveProfile(profile, production::testing::sampleFields(),
                                        production::kDefaultProfileKey)
                    .ok());
    const std::string victim = files / "bash_login";
    const std::string plantedFolder = shared / "lx730";
    const auto plantLink = [&] {
        return ::mkdir(plantedFolder.c_str(), 0777) == 0 &&
               ::chmod(plantedFolder.c_str(), 0777) == 0 &&
               ::symlink(victim.c_str(), (plantedFolder + "/journal.sqlite").c_str()) == 0;
    };
    ASSERT_TRUE(testing::canActAsOtherUser() ? testing::asOtherUser(plantLink) : plantLink());
    const std::string reason =
        testing::canActAsOtherUser() ? "belongs to user 65534" : "other users may write it";

    std::vector<std::string> env = environment();
    env.push_back("XDG_DATA_HOME=" + shared.path());
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"journal"}, std::vector<std::string>{"produce", profile}}) {
        const std::string shown = ::testing::PrintToString(command);
        const ProcessResult refused = testing::runProgram(LX730_TOOL_PATH, command, env, "kavol\n");
        EXPECT_EQ(refused.exitCode, kJournalExit) << shown << ": " << refused.err;
        EXPECT_NE(refused.err.find(plantedFolder + ": " + reason), std::string::npos)
            << shown << ": " << refused.err;
        EXPECT_EQ(refused.out, "") << shown;
    }
    EXPECT_FALSE(std::filesystem::exists(victim));

    if (!testing::canActAsOtherUser())
        GTEST_SKIP() << "a journal of another user's: " << testing::kNeedsRoot;
    const std::string foreign = shared / "foreign.sqlite";
    ASSERT_EQ(lx730({"--journal", foreign, "journal", "sync"}).exitCode, 0); // made by a writer
    ASSERT_EQ(::chown(foreign.c_str(), testing::kOtherUserId, testing::kOtherUserId), 0);
    ASSERT_EQ(::chmod(foreign.c_str(), 0666), 0);
    const ProcessResult produced = lx730({"--journal", foreign, "produce", profile}, "kavol\n");
    EXPECT_EQ(produced.exitCode, kJournalExit) << produced.err;
    EXPECT_NE(produced.err.find(foreign + ": belongs to user 65534, not to this user"),
              std::string::npos)
        << produced.err;
    EXPECT_EQ(produced.out, "");
}

} // namespace
} // namespace lx730
