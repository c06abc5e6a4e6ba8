// `lx730 journal` in process over a small fixed journal: each output form,
// each filter option, the refusals, --stats, and "no match" on standard error.
#include "cli/cli.h"
#include "cli/journal_command.h"
#include "production/journal.h"
#include "production/journal_filter_cases.h"
#include "support/settings_for_test.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace lx730::cli {
namespace {

using production::testing::fixedJournal;
using production::testing::serialOf;

// Runs `lx730 journal` in process through runCli against an SQLite journal that SetUp fills from
// fixedJournal, then checks the exit status, standard output and standard error. Each test gets
// its own temporary directory, so every test starts from the same records. The journal helper puts
// --journal PATH and the command name ahead of each case's options, so a case lists only its
// filters. serialsShown reads text output back as three-digit serial prefixes, so filter cases
// compare just which records appeared and in what order.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The fixture holds the temporary directory and the journal path inside it. directory is declared
// before path, so it is built first and path can be derived from it.
class JournalCommandTest : public ::testing::Test {
  protected:
    // Stores every record of fixedJournal through a writer opened on path, before the test body
    // runs the command.
    void SetUp() override {
        const auto journal = production::openJournal(path);
        for (const production::JournalRecord& record : fixedJournal())
            journal->store(record);
    }

    RunResult journal(std::vector<std::string> options) {
        // Puts --journal and its path before the journal command, so each case's own options
        // follow the command.
        options.insert(options.begin(), {"--journal", path, "journal"});
        std::istringstream in;
        LineSecretInput secrets(in);
        std::ostringstream out, err;
        RunResult result;
        // runCli writes into the two string streams instead of the console, with UTF-8 given as
        // the terminal encoding for every run.
        result.status = runCli(options, {out, err, secrets, "UTF-8", &in});
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The first three digits of the serial of each text line, in order.
    std::vector<std::string> serialsShown(std::vector<std::string> options) {
        const RunResult result = journal(std::move(options));
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> serials;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);)
            serials.push_back(line.substr(line.find(' ') + 1, 3));
        return serials;
    }

    lx730::testing::TemporaryDirectory directory;
    const std::string path = directory / "journal.sqlite";
};

TEST_F(JournalCommandTest, FilterOptionsChooseTheirRecords) {
    using Serials = std::vector<std::string>;
    // The upper-case form of a serial starting ab1; its matching both ab1 records shows --serial
    // ignores case, as the upper-case B batch does for --batch.
    const std::string upperSerial = "AB1" + std::string(29, '0');
    const struct {
        std::vector<std::string> options;
        Serials serials;
    } cases[] = {
        {{}, {"ab1", "ab2", "ab1", "cd3", "cd4", "ef5"}},
        {{"--serial", upperSerial}, {"ab1", "ab1"}},
        {{"--batch", std::string(32, 'B')}, {"ab1", "cd3", "cd4"}},
        {{"--station", "station-a"}, {"ab1", "ab1", "cd4"}},
        {{"--result", "failed"}, {"ab2", "cd4"}},
        {{"--result", "already-produced"}, {"ab1"}},
        {{"--result", "resumed"}, {}},
        {{"--since", "2026-01-02T10:00:00Z"}, {"cd3", "cd4", "ef5"}},
        {{"--until", "2026-01-01T09:10Z"}, {"ab1", "ab2", "ab1"}},
        {{"--since", "2026-01-02T00:00+00:00", "--until", "2026-01-02T10:00:00Z"}, {"cd3", "cd4"}},
        {{"--station", "station-a", "--result", "produced"}, {"ab1"}},
        {{"--last", "2"}, {"cd4", "ef5"}},
        {{"--last", "2", "--newest-first"}, {"ef5", "cd4"}},
        {{"--newest-first", "--batch", std::string(32, 'a')}, {"ef5", "ab2", "ab1"}},
    };
    // With no options the records appear in stored order: ab1, ab2, ab1, cd3, cd4, ef5. Each
    // filter keeps a subsequence of that order, --last keeps the final ones, and --newest-first
    // reverses the result.
    for (const auto& c : cases) {
        // All cases share one EXPECT, so the trace names the options of the case that failed.
        SCOPED_TRACE(::testing::PrintToString(c.options));
        EXPECT_EQ(serialsShown(c.options), c.serials);
    }
}

TEST_F(JournalCommandTest, MalformedFiltersAreUsageErrors) {
    const struct {
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        {{"--serial", "nonsense"}, "serial 'nonsense' is not 32 hexadecimal digits"},
        {{"--serial", serialOf("ab1") + "0"}, "is not 32 hexadecimal digits"},
        {{"--batch", "xyz"}, "batch 'xyz' is not 32 hexadecimal digits"},
        {{"--since", "2026-02-30"}, "--since takes YYYY-MM-DD"},
        {{"--until", "tomorrow"}, "--until takes YYYY-MM-DD"},
        {{"--result", "good"}, "--result takes produced, resumed, failed, already-produced, started or interrupted"},
        {{"--last", "0"}, "--last takes a number of records from 1 up"},
        {{"--last", "-3"}, "--last takes a number"},
        {{"--last"}, "--last needs a value"},
        {{"--csv", "--json"}, "--csv and --json cannot go together"},
        {{"--stats", "--last", "3"}, "--stats counts"},
    };
    // Each malformed value must end with kUsageExit and a message on standard error containing the
    // given text.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        const RunResult result = journal(c.options);
        EXPECT_EQ(result.status, kUsageExit);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Nothing is asserted about standard output when --json is among the options. Every other
        // refusal must write nothing there.
        if (std::ranges::find(c.options, "--json") == c.options.end()) {
            EXPECT_EQ(result.out, "");
        }
    }
    // --station placed before a command other than produce or journal is also refused with
    // kUsageExit and an lx730: prefixed message.
    std::istringstream in;
    LineSecretInput secrets(in);
    std::ostringstream out, err;
    EXPECT_EQ(runCli({"--station", "a", "list"}, {out, err, secrets, "UTF-8", &in}), kUsageExit);
    EXPECT_TRUE(err.str().starts_with("lx730: --station is for produce and journal only\n")) << err.str();
}

TEST_F(JournalCommandTest, EachFormatWritesEveryRecord) {
    const RunResult csv = journal({"--csv"});
    EXPECT_TRUE(csv.out.starts_with(
        "time,station,operator,batch,serial,steps,result_code,result,verification\r\n"));
    // CSV lines end in \r\n, so seven newlines are the header plus six records.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 7);
    // One full row checks the field order, result code 79 with the failed result, and the not
    // checked verification text.
    EXPECT_NE(csv.out.find("\r\n2026-01-01T08:30:00Z,station-b,operator," + std::string(32, 'a') +
                           "," + serialOf("ab2") + ",3,79,failed,not checked\r\n"),
              std::string::npos)
        << csv.out;

    // With --last 2 the array opens with the earlier of the two final records, and the output ends
    // with a newline after the closing bracket.
    const RunResult json = journal({"--json", "--last", "2"});
    EXPECT_EQ(json.status, 0);
    EXPECT_TRUE(json.out.starts_with(R"([{"time":"2026-01-02T10:00:00Z","station":"station-a",)"))
        << json.out;
    EXPECT_TRUE(json.out.ends_with(R"("result":"produced","verification":"not checked"}])"
                                   "\n"))
        << json.out;
    EXPECT_EQ(json.err, "");
}

// As --journal refuses it: the journal sync made mysql:/x/y in the working folder.
TEST_F(JournalCommandTest, AnUnknownSchemeInTheSettingsIsAJournalFailure) {
    // Points the configuration at directory/config, where the journal setting uses an unknown
    // scheme.
    const lx730::testing::SettingsForTest settings(directory / "config",
                                                   "[production]\njournal=mysql://x/y\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    // Moves the working directory into the temporary directory, so a journal wrongly opened as a
    // relative file named mysql: would appear where the final check looks for it.
    std::filesystem::current_path(directory.path());
    // Both the plain journal command and journal sync must refuse the scheme with kJournalExit and
    // the same message.
    for (const std::vector<std::string>& commandLine :
         {std::vector<std::string>{"journal"}, {"journal", "sync"}}) {
        std::istringstream in;
        LineSecretInput secrets(in);
        std::ostringstream out, err;
        EXPECT_EQ(runCli(commandLine, {out, err, secrets, "UTF-8", &in}), kJournalExit);
        EXPECT_EQ(err.str(), "lx730: a journal is a file, sqlite:///PATH or postgresql://HOST/DB; "
                             "'mysql://' is none of them\n");
    }
    // EXPECT failures do not leave the test, so the working directory is always restored before
    // the last check.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(std::filesystem::exists(directory / "mysql:"));
}

TEST_F(JournalCommandTest, NoMatchIsSaidOnStandardErrorAndExitsZero) {
    // A --since after every record matches nothing. Text output stays empty and JSON output is an
    // empty array; both forms exit 0 and print the notice on standard error.
    const std::vector<std::string> noMatch = {"--since", "2999-01-01"};
    const RunResult text = journal(noMatch);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "lx730: no record matches\n");
    std::vector<std::string> asJson = noMatch;
    asJson.push_back("--json");
    const RunResult json = journal(asJson);
    EXPECT_EQ(json.out, "[]\n");
    EXPECT_EQ(json.err, "lx730: no record matches\n");
}

TEST_F(JournalCommandTest, StatsCountTheFilteredRecords) {
    // Filtering to station-a leaves three records. The text then lists counts by batch, production
    // per hour by station, and failures by result code with their meaning.
    const RunResult text = journal({"--stats", "--station", "station-a"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("records: 3\nby batch:\n  " + std::string(32, 'a') + " 1\n"))
        << text.out;
    EXPECT_NE(text.out.find("keys produced per hour (UTC), by station:\n"
                            "  2026-01-01T08:00Z station-a 1\n"
                            "failures by result code:\n  44 1 management login failed\n"),
              std::string::npos)
        << text.out;

    // Without filters the JSON counts all six records and lists each failure code with its count
    // and meaning.
    const RunResult json = journal({"--stats", "--json"});
    EXPECT_TRUE(json.out.starts_with(R"({"records":6,"byBatch":[{"batch":")")) << json.out;
    EXPECT_NE(json.out.find(R"("failures":[{"resultCode":44,"count":1,)"
                            R"("meaning":"management login failed"},{"resultCode":79,"count":1,)"
                            R"("meaning":"the key refused the command with status 0x05"}])"),
              std::string::npos)
        << json.out;
}

// Said only when the batch named has a size: keys produced or resumed, of it.
TEST_F(JournalCommandTest, StatsOfABatchWithASizeSayItsProgress) {
    // Adds the records of batchProgressJournal to the fixed ones in the same file before the
    // command runs.
    const auto writer = production::openJournal(path);
    for (const production::JournalRecord& record : production::testing::batchProgressJournal())
        writer->store(record);
    const RunResult text = journal({"--stats", "--batch", std::string(32, 'C')});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("records: 7\nbatch progress, keys produced of its size: 3/4\n"))
        << text.out;
    // The batch is named in upper case for the text run and lower case here; both pick the same
    // batch.
    const RunResult json = journal({"--stats", "--json", "--batch", std::string(32, 'c')});
    EXPECT_NE(json.out.find(R"(,"batchKeysDone":3,"batchSize":4})"), std::string::npos)
        << json.out;
    // Progress is left out without --batch, and for a batch of the fixed journal, which has no
    // size.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--stats"}, {"--stats", "--batch", std::string(32, 'a')}}) {
        const RunResult unsized = journal(options);
        EXPECT_EQ(unsized.out.find("batch progress"), std::string::npos) << unsized.out;
    }
}

} // namespace
} // namespace lx730::cli
