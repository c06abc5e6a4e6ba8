// journal_bench FOLDER: the production journal at 10^3, 10^5 and 10^6 records
// (SQLite files made once in FOLDER and kept there, outside the source tree):
//   insert   a key as a run records it (started, then completed), per key;
//   serial   the query time of `lx730 journal --serial X`, in process;
//   csv      the built lx730 writing the whole journal as CSV: wall time, rows/s, peak RSS;
//   view     the journal window: first page shown after the click, RSS growth from
//            the open window to 50 pages scrolled down and back up, the longest
//            event-loop gap meanwhile;
//   live     a record stored by another process until the open window shows it.
// Not a test: run it by hand on a quiet machine, built as Release.
#include "console/journal_form.h"
#include "console/journal_model.h"
#include "production/journal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace lx730;
using Clock = std::chrono::steady_clock;

constexpr int64_t kSizes[] = {1000, 100000, 1000000};
constexpr int kInserts = 100;
constexpr int kSerialQueries = 20;
constexpr int kScrollPages = 50;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

// Record i as a line of a few years would have it: one a minute, four
// stations, a batch every 10,000 keys, every twentieth failed.
constexpr char kFill[] = R"(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %lld)
INSERT INTO production_journal (time, station, operator, batch, serial, steps, result_code,
                                result, verification, row_id)
SELECT strftime('%%Y-%%m-%%dT%%H:%%M:%%SZ', 1700000000 + i * 60, 'unixepoch'),
       'station-' || (i %% 4), 'operator', printf('%%032x', i / 10000),
       printf('%%08x%%08x%%016x', (i * 2654435761) %% 4294967296, i %% 65536, i),
       CASE WHEN i %% 20 = 0 THEN 3 ELSE 8 END, CASE WHEN i %% 20 = 0 THEN 79 ELSE 0 END,
       CASE WHEN i %% 20 = 0 THEN 'failed' ELSE 'produced' END, 'not checked',
       printf('%%032x', i) FROM n;
)";

// The serial of record i, as kFill makes it.
std::string serialOf(int64_t i) {
    char serial[40];
    std::snprintf(serial, sizeof serial, "%08llx%08llx%016llx",
                  static_cast<unsigned long long>((i * 2654435761LL) % 4294967296LL),
                  static_cast<unsigned long long>(i % 65536), static_cast<unsigned long long>(i));
    return serial;
}

// The journal of `count` records, made by the program's own schema the first time.
std::string journalOf(const std::filesystem::path& folder, int64_t count) {
    const std::filesystem::path path = folder / ("journal-" + std::to_string(count) + ".sqlite");
    if (std::filesystem::exists(path))
        return path;
    (void)production::openJournal(path.string());
    sqlite3* database = nullptr;
    sqlite3_open(path.c_str(), &database);
    std::vector<char> fill(sizeof kFill + 32);
    std::snprintf(fill.data(), fill.size(), kFill, static_cast<long long>(count));
    const std::string sql = std::string("BEGIN;") + fill.data() + "COMMIT;";
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot fill %s: %s\n", path.c_str(), sqlite3_errmsg(database));
        std::exit(1);
    }
    sqlite3_close(database);
    return path;
}

// A key as a run records it: its started row claimed, then its completed row stored.
void measureInsert(const std::string& path, int64_t count) {
    // A copy, so that the journal measured stays as made.
    const std::string copy = path + ".insert";
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    const auto journal = production::openJournal(copy);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kInserts; ++i) {
        production::JournalRecord row{"2030-01-01T00:00:00Z",
                                      "bench",
                                      "operator",
                                      std::string(32, 'b'),
                                      serialOf(count + i),
                                      0,
                                      0,
                                      production::kStarted,
                                      production::kNotChecked,
                                      0,
                                      production::newRowId()};
        if (!journal->claim(row).claimed())
            std::fprintf(stderr, "key %s not claimed\n", row.serial.c_str());
        row.steps = 8;
        row.result = production::kProduced;
        journal->store(row);
    }
    std::printf("  insert   %.2f ms per key (started and completed)\n",
                millisecondsSince(start) / kInserts);
    std::filesystem::remove(copy);
}

void measureSerial(const std::string& path, int64_t count) {
    const auto journal = production::openJournal(path);
    std::vector<double> times;
    for (int i = 0; i < kSerialQueries; ++i) {
        production::JournalQuery query;
        query.filter.serial = serialOf((count / kSerialQueries) * i + 3);
        int found = 0;
        const Clock::time_point start = Clock::now();
        journal->read(query, [&](const auto&, const auto&) { return ++found, true; });
        times.push_back(millisecondsSince(start));
        if (found != 1)
            std::fprintf(stderr, "serial query found %d records\n", found);
    }
    std::sort(times.begin(), times.end());
    std::printf("  serial   median %.3f ms, worst %.3f ms\n", times[times.size() / 2],
                times.back());
}

void measureCsv(const std::string& path, int64_t count) {
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl(LX730_TOOL_PATH, "lx730", "--journal", path.c_str(), "journal", "--csv",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = millisecondsSince(start) / 1000;
    std::printf("  csv      %.2f s, %.0f rows/s, peak RSS %.1f MB (exit %d)\n", seconds,
                static_cast<double>(count) / seconds, static_cast<double>(usage.ru_maxrss) / 1024,
                WEXITSTATUS(status));
}

// The longest time between two ticks of a 5 ms timer while `work` runs in the event loop.
template <typename Work> qint64 longestEventLoopGap(Work work) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(5);
    work();
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void measureView(const std::string& path) {
    // The console's setting names the journal.
    const std::filesystem::path config = std::filesystem::path(path).parent_path() / "config";
    std::filesystem::create_directories(config / "lx730");
    std::ofstream(config / "lx730/console.ini")
        << "[production]\njournal=" << std::filesystem::absolute(path).string() << "\n";
    qputenv("XDG_CONFIG_HOME", QByteArray(config.c_str()));

    console::TJournalForm form(nullptr);
    form.show();
    settle(100);
    const long before = residentKilobytes();
    const Clock::time_point click = Clock::now();
    form.btnfilterClick();
    QApplication::processEvents();
    const double firstPage = millisecondsSince(click);
    auto* view = form.findChild<QTableView*>(QStringLiteral("tbljournal"));
    const qint64 gap = longestEventLoopGap([&] {
        for (int page = 0; page < kScrollPages; ++page) {
            view->scrollToBottom();
            settle(10);
        }
        view->scrollToTop();
        settle(10);
    });
    const long after = residentKilobytes();
    std::printf("  view     first page %.1f ms; %d rows after %d pages down and back, longest "
                "event-loop gap %lld ms; RSS growth %.1f MB\n",
                firstPage, view->model()->rowCount(), kScrollPages, static_cast<long long>(gap),
                static_cast<double>(after - before) / 1024);

    const Clock::time_point stored = Clock::now();
    const int shown = view->model()->rowCount();
    if (::fork() == 0) {
        production::openJournal(path)->store(
            {"2030-01-01T00:00:00Z", "elsewhere", "operator", std::string(32, 'b'), serialOf(9), 8,
             0, production::kProduced, production::kNotChecked, 0, production::newRowId()});
        ::_exit(0);
    }
    while (view->model()->rowCount() == shown && millisecondsSince(stored) < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ::wait(nullptr);
    std::printf("  live     another process's record shown after %.0f ms\n",
                millisecondsSince(stored));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: journal_bench FOLDER [SIZE...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::vector<int64_t> sizes(std::begin(kSizes), std::end(kSizes));
    if (argc > 2)
        sizes.assign({});
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoll(argv[i]));
    for (const int64_t count : sizes) {
        std::printf("%lld records (SQLite)\n", static_cast<long long>(count));
        std::fflush(stdout);
        const std::string path = journalOf(folder, count);
        measureSerial(path, count);
        measureCsv(path, count);
        measureInsert(path, count);
        measureView(path);
        std::fflush(stdout);
    }
    return 0;
}
