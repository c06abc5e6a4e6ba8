// The SQLite journal's file: its schema versions, reading without writing, and
// rows stored once by their id.
#include "production/journal.h"
#include "support/settings_for_test.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sched.h>
#include <sys/mount.h>

namespace lx730::production {
namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// One SQL text against the file, as another program would run it; the first
// column of the first row, if any.
std::string sql(const std::string& path, const std::string& text) {
    sqlite3* database = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    std::string first;
    const auto firstColumn = [](void* out, int, char** values, char**) {
        if (static_cast<std::string*>(out)->empty() && values[0] != nullptr)
            *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(database, text.c_str(), firstColumn, &first, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_close(database);
    return first;
}

// A journal as the first version of the program left it.
void writeVersion1Journal(const std::string& path) {
    sql(path, R"(
CREATE TABLE production_journal (id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL,
    station TEXT NOT NULL, operator TEXT NOT NULL, batch TEXT NOT NULL, serial TEXT NOT NULL,
    steps INTEGER NOT NULL, result_code INTEGER NOT NULL, result TEXT NOT NULL,
    verification TEXT NOT NULL);
INSERT INTO production_journal (time, station, operator, batch, serial, steps, result_code,
    result, verification) VALUES ('2026-01-02T03:04:05Z', 'old', 'op', 'b', 's1', 8, 0,
    'produced', 'not checked');
PRAGMA user_version = 1;
)");
}

JournalRecord row(const std::string& serial, const std::string& result, const std::string& id) {
    JournalRecord record;
    record.time = "2026-12-13T10:00:00Z";
    record.station = "station";
    record.operator_ = "op";
    record.batch = "batch";
    record.serial = serial;
    record.result = result;
    record.verification = "not checked";
    record.rowId = id;
    return record;
}

class SqliteJournalTest : public ::testing::Test {
  protected:
    lx730::testing::TemporaryDirectory directory;
    const std::string path = directory / "journal.sqlite";
};

// Reading changes nothing, not even the schema version; writing brings the
// schema up to date and keeps the old rows, with ids no writer makes.
TEST_F(SqliteJournalTest, AnOlderJournalIsReadAsItIsAndUpdatedWhenWritten) {
    writeVersion1Journal(path);
    const std::string before = bytesOf(path);

    const std::vector<JournalRecord> read = openJournal(path, JournalAccess::Read)->records({});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].serial, "s1");
    EXPECT_EQ(read[0].rowId, "v1-1");
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));

    const std::unique_ptr<Journal> written = openJournal(path);
    EXPECT_EQ(written->records({})[0].rowId, "v1-1");
    EXPECT_EQ(sql(path, "PRAGMA user_version"), "2");
    // Every commit goes through the write-ahead log, synced in full.
    EXPECT_EQ(sql(path, "PRAGMA journal_mode"), "wal");
}

TEST_F(SqliteJournalTest, ReadingAMissingJournalCreatesNothing) {
    EXPECT_TRUE(openJournal(path, JournalAccess::Read)->records({}).empty());
    EXPECT_FALSE(std::filesystem::exists(directory.path() + "/journal.sqlite"));
}

TEST_F(SqliteJournalTest, ANewerJournalIsRefusedForReadingAndWriting) {
    sql(path, "CREATE TABLE t (x); PRAGMA user_version = 3");
    for (const JournalAccess access : {JournalAccess::Read, JournalAccess::Write}) {
        try {
            (void)openJournal(path, access);
            ADD_FAILURE() << "opened";
        } catch (const JournalError& error) {
            EXPECT_NE(std::string(error.what()).find("schema version 3 is newer"),
                      std::string::npos)
                << error.what();
        }
    }
}

// A started row is completed in place; a row stored twice (a spool forwarded
// again) is there once.
TEST_F(SqliteJournalTest, ARowIsStoredOnceByItsId) {
    const std::unique_ptr<Journal> journal = openJournal(path);
    ASSERT_TRUE(journal->claim(row("s1", kStarted, "id-1")).claimed());
    journal->store(row("s1", kProduced, "id-1"));
    journal->store(row("s1", kProduced, "id-1"));
    journal->store(row("s2", kAlreadyProduced, "id-2"));
    const std::vector<JournalRecord> records = journal->records({});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].result, kProduced);
    EXPECT_EQ(records[1].serial, "s2");
}

// A journal on a full disk refuses the row with an error rather than losing it,
// and takes rows again once there is room. The disk is a small tmpfs in a
// mount namespace of the test's own.
TEST_F(SqliteJournalTest, AFullDiskIsAFailureNotALoss) {
    const std::string small = directory / "small";
    std::filesystem::create_directory(small);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const std::string journalPath = small + "/journal.sqlite";
    const std::unique_ptr<Journal> journal = openJournal(journalPath);
    journal->store(row("s1", kProduced, "id-1"));
    const std::string filler = small + "/filler";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), block.size()))
            ;
    }
    bool refused = false;
    for (int n = 2; n < 200 && !refused; ++n) {
        try {
            journal->store(row("s" + std::to_string(n), kProduced, "id-" + std::to_string(n)));
        } catch (const JournalError&) {
            refused = true;
        }
    }
    EXPECT_TRUE(refused);
    std::filesystem::remove(filler);
    const size_t stored = journal->records({}).size();
    journal->store(row("after", kProduced, "id-after"));
    EXPECT_EQ(journal->records({}).size(), stored + 1);
    EXPECT_EQ(journal->records({}).back().serial, "after");
    ::umount(small.c_str());
}

// Another program holding the write lock is waited out up to the timeout, and
// told of once the wait passes 2 s.
TEST_F(SqliteJournalTest, AHeldJournalIsWaitedForAndToldOfOnce) {
    struct Case {
        const char* what;
        const char* timeout;
        std::chrono::milliseconds held; // zero: past the timeout
        bool stored;
    };
    const Case cases[] = {
        {"released after 2.5 s", "10", std::chrono::milliseconds(2500), true},
        {"held past a 3 s timeout", "3", std::chrono::milliseconds(0), false},
    };
    int notices = 0;
    const std::unique_ptr<Journal> journal =
        openJournal(path, JournalAccess::Write, [&notices] { ++notices; });
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const lx730::testing::SettingsForTest settings(
            directory / "config", std::string("[production]\njournal_timeout=") + c.timeout + "\n");
        notices = 0;
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::thread release([&] {
            if (c.held.count() > 0) {
                std::this_thread::sleep_for(c.held);
                sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        });
        bool stored = true;
        try {
            journal->store(row("s", kProduced, "id-" + std::to_string(++id)));
        } catch (const JournalError&) {
            stored = false;
        }
        release.join();
        sqlite3_close(holder);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(notices, 1);
    }
}

} // namespace
} // namespace lx730::production
