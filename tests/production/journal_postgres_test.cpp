// The PostgreSQL journal against a real server that the test starts in a
// folder of its own.
#include "cli/cli.h"
#include "production/journal.h"
#include "production/journal_filter_cases.h"
#include "production/journal_postgres.h"
#include "production/production_settings.h"
#include "production/profile.h"
#include "support/child_process.h"
#include "support/fake_platform.h"
#include "support/postgres_server.h"
#include "support/settings_for_test.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace lx730::production {
namespace {

using lx730::testing::PostgresServer;
using lx730::testing::ProcessResult;

// Stops the processes (SIGSTOP) as a hung machine would, until destroyed.
class Hung {
  public:
    explicit Hung(std::vector<pid_t> processes) : processes_(std::move(processes)) {
        for (const pid_t process : processes_)
            ::kill(process, SIGSTOP);
    }
    ~Hung() {
        for (const pid_t process : processes_)
            ::kill(process, SIGCONT);
    }
    Hung(const Hung&) = delete;
    Hung& operator=(const Hung&) = delete;

  private:
    std::vector<pid_t> processes_;
};

JournalRecord recordFor(const std::string& serial, const std::string& time, int32_t code = 0) {
    return {time,   "station-1", "operator", std::string(32, 'b'),
            serial, 8,           code,       code == 0 ? kProduced : kFailed,
            "verified", 0,       newRowId()};
}

class PostgresJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto bin = lx730::testing::postgresServerPrograms();
        if (!bin)
            GTEST_SKIP() << "no PostgreSQL server programs under /usr/lib/postgresql";
        server = std::make_unique<PostgresServer>(*bin);
        const std::string failed = server->start();
        ASSERT_EQ(failed, "");
    }

    std::unique_ptr<PostgresServer> server;
};

TEST_F(PostgresJournalTest, RecordsComeBackInTimeOrderAndFiltered) {
    const auto journal = openJournal(server->url());
    journal->checkWritable();
    const JournalRecord later = recordFor("serial-a", "2026-12-13T05:00:02Z", 120);
    const JournalRecord earlier = recordFor("serial-b", "2026-12-13T05:00:01Z");
    journal->store(later);
    journal->store(earlier);

    EXPECT_EQ(journal->records({}), (std::vector<JournalRecord>{earlier, later}));
    // Opening again finds the schema in place and the records kept.
    EXPECT_EQ(openJournal(server->url())->records({}).size(), 2u);
}

TEST_F(PostgresJournalTest, EachFilterReadsItsRecordsInOrder) {
    const auto journal = openJournal(server->url());
    for (const JournalRecord& record : testing::fixedJournal())
        journal->store(record);
    for (const testing::FilterCase& filterCase : testing::filterCases()) {
        SCOPED_TRACE(filterCase.name);
        EXPECT_EQ(testing::readAll(*journal, filterCase.query),
                  testing::expectedRecords(filterCase));
    }
    const JournalStats stats = journal->stats({});
    EXPECT_EQ(stats.records, 6);
    EXPECT_EQ(stats.failures, (std::vector<JournalCodeCount>{{44, 1}, {79, 1}}));
    EXPECT_EQ(stats.producedPerHour.size(), 3u);
}

TEST_F(PostgresJournalTest, ABatchsProgressCountsItsKeysDoneAgainstItsLatestSize) {
    const auto journal = openJournal(server->url());
    for (const JournalRecord& record : testing::batchProgressJournal())
        journal->store(record);
    for (const testing::BatchProgressCase& progressCase : testing::batchProgressCases()) {
        SCOPED_TRACE(progressCase.name);
        EXPECT_EQ(journal->stats(progressCase.filter).batchProgress, progressCase.expected);
    }
}

// Another station's record is announced to every station watching.
TEST_F(PostgresJournalTest, AnotherStationsRecordIsSeenAsAChange) {
    const auto watcher = openJournal(server->url());
    const auto station = openJournal(server->url());
    EXPECT_FALSE(watcher->changedSinceLastAsked());
    station->store(recordFor("serial-a", "2026-12-13T05:00:02Z"));
    bool changed = false;
    for (int tries = 0; tries < 50 && !changed; ++tries) {
        changed = watcher->changedSinceLastAsked();
        if (!changed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(changed);
    EXPECT_FALSE(watcher->changedSinceLastAsked());
}

// Two stations writing at the same time: every record of both is kept.
TEST_F(PostgresJournalTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 150;
    const auto write = [this](const std::string& station) {
        const auto journal = openJournal(server->url());
        for (int i = 0; i < kEach; ++i)
            journal->store(recordFor(station + "-" + std::to_string(i), "2026-12-13T05:00:00Z"));
    };
    std::thread first(write, std::string("one"));
    std::thread second(write, std::string("two"));
    first.join();
    second.join();

    std::set<std::string> serials;
    for (const JournalRecord& record : openJournal(server->url())->records({}))
        serials.insert(record.serial);
    EXPECT_EQ(serials.size(), 2u * kEach);
}

TEST_F(PostgresJournalTest, ANewerSchemaIsRefused) {
    { const auto journal = openJournal(server->url()); }
    const ProcessResult raised = server->psql("INSERT INTO lx730_schema VALUES (3)");
    ASSERT_EQ(raised.exitCode, 0) << raised.err;
    try {
        (void)openJournal(server->url());
        FAIL() << "a journal of schema version 3 was opened";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("schema version 3 is newer"), std::string::npos)
            << error.what();
    }
}

// lx730 produce with --journal postgresql://...: every key it reaches is a row
// there, its read-back included.
JournalRecord startedRow(const std::string& serial) {
    JournalRecord started = recordFor(serial, "2026-05-01T10:00:00Z");
    started.result = kStarted;
    started.steps = 0;
    return started;
}

JournalRecord completedRow(JournalRecord started) {
    started.result = kProduced;
    started.steps = 8;
    return started;
}

std::vector<std::string> resultsIn(Journal& journal) {
    std::vector<std::string> results;
    for (const JournalRecord& record : journal.records({}))
        results.push_back(record.result);
    return results;
}

// A server restarted between a key's two rows: the completed row goes through
// on a new connection, as the same row.
TEST_F(PostgresJournalTest, ARestartBetweenAKeysRowsIsBridgedByANewConnection) {
    const auto journal = openJournal(server->url());
    const JournalRecord started = startedRow(std::string(32, '1'));
    ASSERT_TRUE(journal->claim(started).claimed());
    ASSERT_EQ(server->stopNow(), "");
    ASSERT_EQ(server->startAgain(), "");

    journal->store(completedRow(started));
    EXPECT_EQ(resultsIn(*openJournal(server->url())), std::vector<std::string>{kProduced});
}

// A server down when a key is done: the row waits in the spool and is
// forwarded once the server is back, and only once.
TEST_F(PostgresJournalTest, ARowAStoppedServerCannotTakeIsForwardedOnceWhenItIsBack) {
    const lx730::testing::TemporaryDirectory files;
    const auto journal = openJournal(server->url());
    const JournalRecord started = startedRow(std::string(32, '2'));
    ASSERT_TRUE(journal->claim(started).claimed());
    ASSERT_EQ(server->stopNow(), "");

    const JournalRecord completed = completedRow(started);
    EXPECT_THROW(journal->store(completed), JournalError);
    const auto spool = openSpool(files / "spool.sqlite");
    spool->keep(completed);
    ASSERT_EQ(server->startAgain(), "");
    EXPECT_EQ(spool->forwardTo(*openJournal(server->url())), 1);
    EXPECT_EQ(spool->forwardTo(*openJournal(server->url())), 0);
    EXPECT_EQ(resultsIn(*openJournal(server->url())), std::vector<std::string>{kProduced});
}

// A server that stops answering (its processes stopped) ends the write with
// the timeout's message instead of stalling the line.
TEST_F(PostgresJournalTest, AHungServerEndsTheWriteWithTheTimeoutsMessage) {
    const lx730::testing::TemporaryDirectory files;
    const lx730::testing::SettingsForTest settings(files / "config",
                                                   "[production]\njournal_timeout=1\n");
    const auto journal = openJournal(server->url());
    const Hung hung(server->serverProcesses());
    try {
        journal->store(completedRow(startedRow(std::string(32, '3'))));
        ADD_FAILURE() << "a hung server took the row";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("no answer within 1 s (journal_timeout)"),
                  std::string::npos)
            << error.what();
    }
}

TEST_F(PostgresJournalTest, ProduceRecordsEveryKeyInIt) {
    lx730::testing::FakePlatform platform;
    platform.plugKey(1);
    platform.plugKey(2);
    const lx730::testing::TemporaryDirectory files;
    ProfileFields fields;
    fields.newManagementPassword = "new";
    fields.seedCode = "seed";
    fields.identificationCode = "PG-BATCH";
    ASSERT_TRUE(saveProfile(files / "batch.dat", fields, profileKeySetting()).ok());
    std::istringstream in("kavol\n");
    cli::LineSecretInput secrets(in);
    std::ostringstream out, err;
    const int status =
        cli::runCli({"--journal", server->url(), "produce", "--verify", files / "batch.dat"},
                    {out, err, secrets, "UTF-8"});

    EXPECT_EQ(status, 0) << err.str();
    const std::vector<JournalRecord> records = openJournal(server->url())->records({});
    ASSERT_EQ(records.size(), 2u);
    for (const JournalRecord& record : records) {
        EXPECT_EQ(record.result, kProduced);
        EXPECT_EQ(record.verification, "verified");
        EXPECT_EQ(record.steps, 8);
    }
}

// Credentials come from ~/.pgpass or a service file, never from the URL that
// command lines and settings files show; the refusal does not repeat it.
TEST(PostgresJournalUrlTest, AUrlWithAPasswordIsRefused) {
    for (const std::string url : {"postgresql://user:s3cret@localhost/db",
                                  "postgres://localhost/db?user=u&password=s3cret"}) {
        SCOPED_TRACE(url);
        try {
            (void)openJournal(url);
            ADD_FAILURE() << "opened";
        } catch (const JournalError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("must not carry a password"), std::string::npos) << message;
            EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
        }
    }
}

// Another role with rights on the shared database, or an old program, left
// something acting on the journal's table: a rule or trigger that drops rows
// made produce report keys that no row records.
TEST_F(PostgresJournalTest, RulesTriggersAndViewsItDidNotCreateAreRefused) {
    struct Case {
        const char* name;
        const char* sql;
        const char* refusal;
    };
    const Case cases[] = {
        {"rule", "CREATE RULE swallow AS ON INSERT TO production_journal DO INSTEAD NOTHING",
         "production_journal: rule swallow, which this program did not create"},
        {"trigger",
         "CREATE FUNCTION drop_row() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END';"
         "CREATE TRIGGER swallow BEFORE INSERT ON production_journal FOR EACH ROW EXECUTE "
         "FUNCTION drop_row()",
         "production_journal: trigger swallow, which this program did not create"},
        {"view",
         "ALTER TABLE production_journal RENAME TO kept; CREATE VIEW production_journal AS "
         "SELECT * FROM kept",
         "production_journal: it is no table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(server->psql("DROP SCHEMA public CASCADE; CREATE SCHEMA public").exitCode, 0);
        { (void)openJournal(server->url()); }
        const ProcessResult planted = server->psql(c.sql);
        ASSERT_EQ(planted.exitCode, 0) << planted.err;
        try {
            (void)openJournal(server->url());
            ADD_FAILURE() << "opened";
        } catch (const JournalError& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos)
                << error.what();
        }
    }
}

// A row that was not stored is a journal failure, never a record.
TEST_F(PostgresJournalTest, ARecordATriggerDropsAfterOpeningIsAFailure) {
    const auto journal = openJournal(server->url());
    const ProcessResult planted = server->psql(
        "CREATE FUNCTION drop_row() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END';"
        "CREATE TRIGGER swallow BEFORE INSERT ON production_journal FOR EACH ROW EXECUTE "
        "FUNCTION drop_row()");
    ASSERT_EQ(planted.exitCode, 0) << planted.err;
    try {
        journal->store(recordFor("serial-a", "2026-12-13T05:00:00Z"));
        ADD_FAILURE() << "a dropped record counted as stored";
    } catch (const JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("the record was not stored"), std::string::npos)
            << error.what();
    }
}

// A URL libpq cannot parse was echoed whole, password and all.
TEST(PostgresJournalUrlTest, NoMessageShowsThePasswordOfAUrl) {
    struct Case {
        std::string url;
        std::string shown; // what the message says of the URL
    };
    const Case cases[] = {
        {"postgresql://user:S3cretPw@db.example/prod?bogus=1", "postgresql://user@db.example/prod"},
        {"postgresql://user:S3cretPw@[::1/prod", "postgresql://user@[::1/prod"},
        {"postgres://db.example/prod?password=S3cretPw&bogus=1", "postgres://db.example/prod?bogus=1"},
        {"postgresql://user:S3cretPw@db.example/prod", "must not carry a password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            (void)openJournal(c.url);
            ADD_FAILURE() << "opened";
        } catch (const JournalError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find("S3cretPw"), std::string::npos) << message;
            EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        }
    }
}

// Sets an environment variable for one scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* previous = std::getenv(name))
            previous_ = previous;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous_)
            ::setenv(name_, previous_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// The tool takes no secret from the environment.
TEST(PostgresJournalUrlTest, PgpasswordIsRefused) {
    const ScopedVariable password("PGPASSWORD", "S3cretPw");
    try {
        (void)openJournal("postgresql:///journal?host=/nonexistent");
        ADD_FAILURE() << "opened";
    } catch (const JournalError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("PGPASSWORD is set"), std::string::npos) << message;
        EXPECT_EQ(message.find("S3cretPw"), std::string::npos) << message;
    }
}

// The default sslmode (prefer) talked to any server in plaintext.
TEST(PostgresJournalUrlTest, ANetworkServerIsVerifiedUnlessTheUserChoosesOtherwise) {
    const ScopedVariable noHost("PGHOST", nullptr);
    const ScopedVariable noAddress("PGHOSTADDR", nullptr);
    const ScopedVariable noMode("PGSSLMODE", nullptr);
    struct Case {
        const char* url;
        bool verified;
    };
    const Case cases[] = {
        {"postgresql://db.example/journal", true},
        {"postgresql://localhost:5433/journal", true},
        {"postgresql://[::1]/journal", true},
        {"postgresql:///journal?hostaddr=10.0.0.5", true},
        {"postgresql:///journal?host=/run/postgresql,db.example", true},
        {"postgresql://db.example/journal?sslmode=require", false},
        {"postgresql://db.example/journal?sslmode=disable", false},
        {"postgresql://db.example/journal?service=lx730", false},
        {"postgresql:///journal", false},
        {"postgresql:///journal?host=/run/postgresql", false},
        {"postgresql://%2Frun%2Fpostgresql/journal", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verifiesServerByDefault(c.url), c.verified) << c.url;

    const ScopedVariable networkHost("PGHOST", "db.example");
    EXPECT_TRUE(verifiesServerByDefault("postgresql:///journal"));
    const ScopedVariable chosenMode("PGSSLMODE", "require");
    EXPECT_FALSE(verifiesServerByDefault("postgresql:///journal"));
}

} // namespace
} // namespace lx730::production
