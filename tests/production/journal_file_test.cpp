// The SQLite journal against files another local user planted or can change:
// the default journal's folder and file, a journal named on the command line,
// and a trigger that drops rows. The tests run as root and hand files to
// another user (uid 65534) where ownership matters.
#include "production/journal.h"
#include "support/other_user.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace lx730::production {
namespace {

using lx730::testing::TemporaryDirectory;

JournalRecord sampleRecord() {
    return {"2026-12-13T05:00:00Z", "station", "operator", std::string(32, 'b'),
            std::string(32, 'a'),   8,         0,          kProduced,
            kNotChecked,            0,         newRowId()};
}

// Runs SQL on a journal file through a connection of its own, as another program would.
void runSql(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    char* error = nullptr;
    const int done = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(done, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(database);
}

mode_t modeOf(const std::string& path) {
    struct stat node {};
    EXPECT_EQ(::lstat(path.c_str(), &node), 0) << path;
    return node.st_mode & 07777;
}

// An error whose message holds `expected`; the journal is not opened.
void expectRefused(const std::string& location, const std::string& expected) {
    try {
        (void)openJournal(location);
        ADD_FAILURE() << location << " was opened";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
}

class JournalFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_DATA_HOME");
        previousDataHome_ = previous ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv("XDG_DATA_HOME", shared.path().c_str(), 1);
        // A folder every user may write, as a shared one would be.
        ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    }
    void TearDown() override {
        if (previousDataHome_)
            ::setenv("XDG_DATA_HOME", previousDataHome_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

    std::string folder() const { return shared / "lx730"; }
    std::string defaultFile() const { return folder() + "/journal.sqlite"; }

    TemporaryDirectory shared;
    TemporaryDirectory home;

  private:
    std::optional<std::string> previousDataHome_;
};

TEST_F(JournalFileTest, TheDefaultJournalIsCreatedForThisUserAlone) {
    const mode_t previous = ::umask(022);
    openJournal("")->store(sampleRecord());
    ::umask(previous);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(defaultFile()), 0600u);
    // A folder of ours from before is closed to others.
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    EXPECT_EQ(openJournal("")->records({}).size(), 1u);
    EXPECT_EQ(modeOf(folder()), 0700u);
}

struct PlantedDefault {
    const char* name;
    bool needsOtherUser;
    // Plants in the shared folder; `victim` is a file of the user's elsewhere.
    std::function<void(const std::string& folder, const std::string& victim)> plant;
    const char* refusal;
};

const PlantedDefault kPlantedDefaults[] = {
    {"LinkAsTheFile", false,
     [](const std::string& folder, const std::string& victim) {
         ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         ASSERT_EQ(::symlink(victim.c_str(), (folder + "/journal.sqlite").c_str()), 0);
     },
     "is a symbolic link"},
    {"LinkAsTheFolder", false,
     [](const std::string& folder, const std::string& victim) {
         ASSERT_EQ(::symlink(std::filesystem::path(victim).parent_path().c_str(), folder.c_str()),
                   0);
     },
     "is a symbolic link"},
    {"FolderOthersMayWrite", false,
     [](const std::string& folder, const std::string&) {
         ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
     },
     "other users may write it"},
    {"FileOthersMayWrite", false,
     [](const std::string& folder, const std::string&) {
         ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         std::ofstream(folder + "/journal.sqlite");
         ASSERT_EQ(::chmod((folder + "/journal.sqlite").c_str(), 0666), 0);
     },
     "other users may write it"},
    {"AnotherUsersFolder", true,
     [](const std::string& folder, const std::string&) {
         ASSERT_TRUE(lx730::testing::asOtherUser([&] { return ::mkdir(folder.c_str(), 0755) == 0; }));
     },
     "belongs to user 65534"},
    {"AnotherUsersFile", true,
     [](const std::string& folder, const std::string&) {
         ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
         std::ofstream(folder + "/journal.sqlite");
         ASSERT_EQ(::chown((folder + "/journal.sqlite").c_str(), lx730::testing::kOtherUserId,
                           lx730::testing::kOtherUserId),
                   0);
         ASSERT_EQ(::chmod((folder + "/journal.sqlite").c_str(), 0600), 0);
     },
     "belongs to user 65534"},
};

class JournalPlantedDefaultTest : public JournalFileTest,
                                  public ::testing::WithParamInterface<PlantedDefault> {};

// The journal wrote its database over whatever a planted link named.
TEST_P(JournalPlantedDefaultTest, IsRefusedWithTheReasonAndTouchesNothing) {
    const PlantedDefault& planted = GetParam();
    if (planted.needsOtherUser && !lx730::testing::canActAsOtherUser())
        GTEST_SKIP() << lx730::testing::kNeedsRoot;
    const std::string victim = home / "bash_login";
    std::ofstream(victim) << "echo hello\n";
    planted.plant(folder(), victim);

    expectRefused("", planted.refusal);
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "echo hello\n");
    EXPECT_FALSE(std::filesystem::exists(home / "journal.sqlite"));
}

INSTANTIATE_TEST_SUITE_P(Planted, JournalPlantedDefaultTest, ::testing::ValuesIn(kPlantedDefaults),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A journal named on the command line or in the settings.
TEST_F(JournalFileTest, ANamedJournalMustBeThisUsersAndActedOnByNothingElse) {
    const std::string named = home / "named.sqlite";
    const mode_t previous = ::umask(022);
    openJournal(named)->store(sampleRecord());
    ::umask(previous);
    EXPECT_EQ(modeOf(named), 0600u);

    struct Case {
        const char* sql;
        const char* refusal;
    };
    for (const Case& c :
         {Case{"CREATE TRIGGER swallow BEFORE INSERT ON production_journal BEGIN SELECT "
               "RAISE(IGNORE); END",
               "has trigger swallow, which this program did not create"},
          Case{"CREATE VIEW everything AS SELECT * FROM production_journal",
               "has view everything, which this program did not create"}}) {
        const std::string path = home / "planted.sqlite";
        { (void)openJournal(path); }
        runSql(path, c.sql);
        expectRefused(path, c.refusal);
        expectRefused("sqlite://" + path, c.refusal);
        std::filesystem::remove(path);
    }

    if (!lx730::testing::canActAsOtherUser())
        GTEST_SKIP() << lx730::testing::kNeedsRoot;
    ASSERT_EQ(::chown(named.c_str(), lx730::testing::kOtherUserId, lx730::testing::kOtherUserId),
              0);
    ASSERT_EQ(::chmod(named.c_str(), 0666), 0);
    expectRefused(named, "belongs to user 65534, not to this user");
}

// "mysql://x/y" in the settings made the folders mysql:/x in the working folder.
TEST_F(JournalFileTest, ALocationOfAnUnknownSchemeIsRefusedAndCreatesNothing) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(home.path());
    const std::pair<const char*, const char*> cases[] = {
        {"mysql://x/y", "mysql://"},
        {"file:///journal.sqlite", "file://"},
    };
    for (const auto& [location, scheme] : cases) {
        for (const JournalAccess access : {JournalAccess::Write, JournalAccess::Read}) {
            try {
                (void)openJournal(location, access);
                ADD_FAILURE() << location << " was opened";
            } catch (const JournalError& error) {
                EXPECT_EQ(std::string(error.what()),
                          std::string("a journal is a file, sqlite:///PATH or "
                                      "postgresql://HOST/DB; '") +
                              scheme + "' is none of them");
            }
        }
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

// A row that was not stored is a journal failure, never a record.
TEST_F(JournalFileTest, ARecordATriggerDropsAfterOpeningIsAFailure) {
    const std::string path = home / "journal.sqlite";
    const auto journal = openJournal(path);
    runSql(path, "CREATE TRIGGER swallow BEFORE INSERT ON production_journal BEGIN SELECT "
                 "RAISE(IGNORE); END");
    try {
        journal->store(sampleRecord());
        ADD_FAILURE() << "a dropped record counted as stored";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("the record was not stored"), std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace lx730::production
