// Reading the SQLite journal: the filter table, the query plans that keep every
// filter on an index, the paging position, the change watch, the counts, and
// the CSV and text lines the records are written as.
#include "production/journal.h"
#include "production/journal_format.h"
#include "production/journal_query.h"
#include "production/journal_time.h"
#include "production/journal_filter_cases.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>

namespace lx730::production {
namespace {

using namespace lx730::production::testing;

// Each test gets its own temporary directory and journal file; members are built in declaration
// order, so directory must precede path, and path the journal opened on it.
class SqliteJournalReadTest : public ::testing::Test {
  protected:
    // Stores every fixed record before each test, so tests can name expected records by their
    // index into fixedJournal().
    void SetUp() override {
        for (const JournalRecord& record : fixedJournal())
            journal->store(record);
    }

    // SQLite's plan for a statement, one line a step.
    std::string planOf(const JournalSql& query) const {
        // A second, read-only connection asks SQLite how it would run the statement, so the plan
        // reflects the schema and indexes the journal created.
        sqlite3* database = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        const std::string explain = "EXPLAIN QUERY PLAN " + query.sql;
        EXPECT_EQ(sqlite3_prepare_v2(database, explain.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database);
        std::string plan;
        // Each row of EXPLAIN QUERY PLAN is one step; column 3 is its detail text, where the
        // checks below look for SCAN, SEARCH and TEMP B-TREE.
        while (sqlite3_step(statement) == SQLITE_ROW)
            plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) +
                    std::string("\n");
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return plan;
    }

    lx730::testing::TemporaryDirectory directory;
    const std::string path = directory / "journal.sqlite";
    std::unique_ptr<Journal> journal = openJournal(path);
};

// Each case's records must come back in the order expectedRecords gives; SCOPED_TRACE names the
// failing case.
TEST_F(SqliteJournalReadTest, EachFilterReadsItsRecordsInOrder) {
    for (const FilterCase& filterCase : filterCases()) {
        SCOPED_TRACE(filterCase.name);
        EXPECT_EQ(readAll(*journal, filterCase.query), expectedRecords(filterCase));
    }
}

// A filter answered by scanning a million rows, or by sorting them, is what
// made the journal slow: every filter must search an index that already
// holds its records in the order read.
TEST_F(SqliteJournalReadTest, EveryFilterSearchesAnIndexAndNeverSortsTheTable) {
    for (const FilterCase& filterCase : filterCases()) {
        const JournalFilter& filter = filterCase.query.filter;
        if (filter == JournalFilter{})
            continue; // the whole journal: a scan is what is asked for
        SCOPED_TRACE(filterCase.name);
        const std::string plan = planOf(recordsSql(filterCase.query));
        // SEARCH means an index narrows the rows; a SCAN of the table would mean every row is
        // read.
        EXPECT_NE(plan.find("SEARCH production_journal USING"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("SCAN production_journal"), std::string::npos) << plan;
        // Turning the newest N round sorts N records only; a serial prefix
        // spans serials, so its records are sorted (on disk when many).
        const bool sortsFew = filterCase.query.last && !filterCase.query.newestFirst;
        // Serial text shorter than 32 characters counts as a prefix; a 32-character one is a whole
        // serial.
        const bool prefix = filter.serial && filter.serial->size() < 32;
        // Any other filter must read in index order with no temporary B-tree at all.
        if (!sortsFew && !prefix) {
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        }
        // A count needs no order, so only a full scan is ruled out here.
        const std::string countPlan = planOf(countSql(filter));
        EXPECT_EQ(countPlan.find("SCAN production_journal"), std::string::npos) << countPlan;
    }
    // Progress for one 32-character batch text may neither scan the table nor sort for ORDER BY.
    const std::string progressPlan = planOf(batchProgressSql(std::string(32, 'a')));
    EXPECT_EQ(progressPlan.find("SCAN production_journal"), std::string::npos) << progressPlan;
    EXPECT_EQ(progressPlan.find("TEMP B-TREE FOR ORDER BY"), std::string::npos) << progressPlan;
}

// The view pages by position: what follows a record, newest first, from any filter.
TEST_F(SqliteJournalReadTest, ReadingAfterAPositionGoesOnWhereThePageEnded) {
    // The sink keeps the position handed with each record and returns true to ask for the next.
    JournalQuery firstPage = queryWith({}, 2, true);
    std::vector<JournalPosition> positions;
    journal->read(firstPage, [&](const JournalRecord&, const JournalPosition& at) {
        positions.push_back(at);
        return true;
    });
    ASSERT_EQ(positions.size(), 2u);
    // Past the record of the shared time's second row: its twin comes next.
    JournalQuery next = firstPage;
    // Continues from the first page's last position with the first page's other settings, so two
    // more records follow.
    next.after = positions.back();
    const auto& all = fixedJournal();
    EXPECT_EQ(readAll(*journal, next), (std::vector<JournalRecord>{all[3], all[2]}));
    // Without the count limit and oldest first, from a hand-built position on the second fixed
    // record's time, every later record follows, all[2] through all[5].
    next.last.reset();
    next.newestFirst = false;
    next.after = JournalPosition{all[1].time, 2};
    EXPECT_EQ(readAll(*journal, next), (std::vector<JournalRecord>{all[2], all[3], all[4], all[5]}));
}

TEST_F(SqliteJournalReadTest, ASinkThatStopsEndsTheReading) {
    int calls = 0;
    // The sink returns true on its first call (1 < 2) and false on its second, so exactly two
    // calls prove that false ends the reading.
    journal->read({}, [&](const JournalRecord&, const JournalPosition&) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);
}

// Right after opening, asking twice reports no change; one record stored through the fixture's
// other connection is reported once, and asking clears it.
TEST_F(SqliteJournalReadTest, AnotherConnectionsRecordIsSeenAsAChange) {
    const std::unique_ptr<Journal> watcher = openJournal(path);
    EXPECT_FALSE(watcher->changedSinceLastAsked());
    EXPECT_FALSE(watcher->changedSinceLastAsked());
    journal->store(fixedJournal()[0]);
    EXPECT_TRUE(watcher->changedSinceLastAsked());
    EXPECT_FALSE(watcher->changedSinceLastAsked());
}

TEST_F(SqliteJournalReadTest, StatsCountByBatchStationResultHourAndCode) {
    // Over the six fixed records: three in each batch, three stations, counts per result, produced
    // records per hour and station, and one count per failure code.
    const JournalStats stats = journal->stats({});
    EXPECT_EQ(stats.records, 6);
    const std::string a(32, 'a'), b(32, 'b');
    EXPECT_EQ(stats.byBatch, (std::vector<JournalCount>{{a, 3}, {b, 3}}));
    EXPECT_EQ(stats.byStation,
              (std::vector<JournalCount>{{"station-a", 3}, {"station-b", 2}, {"station-c", 1}}));
    EXPECT_EQ(stats.byResult, (std::vector<JournalCount>{
                                  {kAlreadyProduced, 1}, {kFailed, 2}, {kProduced, 3}}));
    // Hours are the UTC time text cut to the hour, paired with the station; three entries, as many
    // as the records counted under kProduced.
    EXPECT_EQ(stats.producedPerHour, (std::vector<JournalHourCount>{
                                         {"2026-01-01T08", "station-a", 1},
                                         {"2026-01-02T10", "station-b", 1},
                                         {"2026-01-03T00", "station-c", 1}}));
    EXPECT_EQ(stats.failures, (std::vector<JournalCodeCount>{{44, 1}, {79, 1}}));

    JournalFilter stationA;
    stationA.station = "station-a";
    // Filtered to station-a, only its three records count, and among them code 44 is the single
    // failure.
    const JournalStats filtered = journal->stats(stationA);
    EXPECT_EQ(filtered.records, 3);
    EXPECT_EQ(filtered.failures, (std::vector<JournalCodeCount>{{44, 1}}));
}

TEST(SqliteJournalProgressTest, ABatchsProgressCountsItsKeysDoneAgainstItsLatestSize) {
    lx730::testing::TemporaryDirectory directory;
    const std::unique_ptr<Journal> journal = openJournal(directory / "journal.sqlite");
    for (const JournalRecord& record : batchProgressJournal())
        journal->store(record);
    for (const BatchProgressCase& progressCase : batchProgressCases()) {
        SCOPED_TRACE(progressCase.name);
        EXPECT_EQ(journal->stats(progressCase.filter).batchProgress, progressCase.expected);
    }
}

TEST(JournalCsvTest, FieldsAreQuotedAndFormulasStayText) {
    // Input then expected field: commas, quotes, LF and CR bring double quotes with inner quotes
    // doubled; a leading =, +, -, @, tab or CR gets an apostrophe; "\rx" gets both; "a=b" is
    // untouched since only the first character counts.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"a\",\"b\")", "\"'=HYPERLINK(\"\"a\"\",\"\"b\"\")\""},
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(csvTextField(text), field) << text;
}

TEST(JournalCsvTest, ALineHoldsEveryColumnAndNumbersStayNumbers) {
    JournalRecord record = fixedJournal()[1];
    record.station = "=cmd|' /C calc'!A0";
    record.resultCode = -5;
    // Only the station text gets an apostrophe; steps 3 and code -5 stay bare numbers though -5
    // starts with a minus, and the line ends in CR LF.
    EXPECT_EQ(journalCsvLine(record),
              "2026-01-01T08:30:00Z,'=cmd|' /C calc'!A0,operator," + std::string(32, 'a') + "," +
                  serialOf("ab2") + ",3,-5,failed,not checked\r\n");
}

TEST(JournalTextTest, ControlCharactersAreShownAsQuestionMarks) {
    // ESC, BEL and DEL each become one '?' while the text after ESC stays; the two-byte C1
    // character becomes a single '?'.
    EXPECT_EQ(printableText("ok \x1b[2J\x07\x7f end"), "ok ?[2J?? end");
    EXPECT_EQ(printableText("\xc2\x9b" "31m"), "?31m"); // C1 CSI in UTF-8
    EXPECT_EQ(printableText("工位 é"), "工位 é");
    JournalRecord record = fixedJournal()[0];
    record.operator_ = "evil\nline";
    const std::string line = journalTextLine(record);
    // The operator's newline is shown as '?', so the line's only newline is its last character.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_NE(line.find("evil?line"), std::string::npos) << line;
}

// A fixed zone without summer time, so that local times are known here.
class JournalTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* zone = std::getenv("TZ");
        // POSIX "CST-8" is eight hours ahead of UTC with no summer rule; tzset makes the C library
        // reread TZ, and the old value is kept for TearDown.
        previous_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
    }
    // Restores TZ, or unsets it if it was unset, then rereads it, so later tests see their own
    // zone.
    void TearDown() override {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> previous_;
};

TEST_F(JournalTimeTest, IsoTimesBecomeTheJournalsUtcText) {
    struct Case {
        const char* text;
        TimeBound bound;
        const char* utc;
    };
    // A To bound becomes one unit of the text's precision later: 1 s, 1 min or a day. 00:30-0130
    // is 00:30 plus 1 h 30, 02:00Z; times without offset are local, eight hours ahead; 2028 is a
    // leap year.
    const Case cases[] = {
        {"2026-12-13T05:00:00Z", TimeBound::From, "2026-12-13T05:00:00Z"},
        {"2026-12-13T05:00:00Z", TimeBound::To, "2026-12-13T05:00:01Z"},
        {"2026-12-13 05:00Z", TimeBound::To, "2026-12-13T05:01:00Z"},
        {"2026-12-13T13:00:00+08:00", TimeBound::From, "2026-12-13T05:00:00Z"},
        {"2026-12-13T00:30-0130", TimeBound::From, "2026-12-13T02:00:00Z"},
        {"2026-12-13T08:00:00", TimeBound::From, "2026-12-13T00:00:00Z"}, // local, UTC+8
        {"2026-12-13", TimeBound::From, "2026-12-12T16:00:00Z"},
        {"2026-12-13", TimeBound::To, "2026-12-13T16:00:00Z"},
        {"2026-12-31T23:59:59Z", TimeBound::To, "2027-01-01T00:00:00Z"},
        {"2028-02-29", TimeBound::From, "2028-02-28T16:00:00Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(journalTime(c.text, c.bound), std::optional<std::string>(c.utc)) << c.text;
}

TEST_F(JournalTimeTest, MalformedOrImpossibleTimesAreRefused) {
    // Refused: bad month, day, hour, minute or second, Feb 29 of 2027, an hour without minutes, a
    // zone on a bare date, a 25-hour offset, trailing text, no dashes, an unpadded month, a
    // leading blank.
    for (const char* text : {"", "yesterday", "2026-13-01", "2026-02-30", "2027-02-29",
                             "2026-12-13T24:00", "2026-12-13T10:60", "2026-12-13T10:00:61",
                             "2026-12-13T10", "2026-12-13Z", "2026-12-13T10:00+25:00",
                             "2026-12-13T10:00:00Zjunk", "20261213", "2026-1-13", " 2026-12-13"})
        EXPECT_EQ(journalTime(text, TimeBound::From), std::nullopt) << text;
}

} // namespace
} // namespace lx730::production
