// A small fixed journal and what each filter must read of it: one table that
// both back ends' tests run.
#pragma once

#include "production/journal.h"

#include <optional>
#include <string>
#include <vector>

namespace lx730::production::testing {

inline std::string serialOf(const std::string& head) {
    return head + std::string(32 - head.size(), '0');
}

inline JournalRecord fixedRecord(const char* time, const char* station, char batch,
                                 const std::string& serial, int32_t code, const char* result) {
    return {time,      station, "operator", std::string(32, batch), serial, code == 0 ? 8 : 3,
            code,      result,  kNotChecked, 0, std::string(time) + "/" + serial};
}

// In the order they are stored; two share a time, so that the order of storing breaks the tie.
inline const std::vector<JournalRecord>& fixedJournal() {
    static const std::vector<JournalRecord> records = {
        fixedRecord("2026-01-01T08:00:00Z", "station-a", 'a', serialOf("ab1"), 0, kProduced),
        fixedRecord("2026-01-01T08:30:00Z", "station-b", 'a', serialOf("ab2"), 79, kFailed),
        fixedRecord("2026-01-01T09:10:00Z", "station-a", 'b', serialOf("ab1"), 0,
                    kAlreadyProduced),
        fixedRecord("2026-01-02T10:00:00Z", "station-b", 'b', serialOf("cd3"), 0, kProduced),
        fixedRecord("2026-01-02T10:00:00Z", "station-a", 'b', serialOf("cd4"), 44, kFailed),
        fixedRecord("2026-01-03T00:00:00Z", "station-c", 'a', serialOf("ef5"), 0, kProduced),
    };
    return records;
}

struct FilterCase {
    const char* name;
    JournalQuery query;
    std::vector<size_t> expected; // places in fixedJournal(), in the order read
};

inline JournalQuery queryWith(JournalFilter filter, std::optional<int64_t> last = std::nullopt,
                              bool newestFirst = false) {
    JournalQuery query;
    query.filter = std::move(filter);
    query.last = last;
    query.newestFirst = newestFirst;
    return query;
}

inline JournalFilter filterWith(void (*set)(JournalFilter&)) {
    JournalFilter filter;
    set(filter);
    return filter;
}

inline const std::vector<FilterCase>& filterCases() {
    static const std::vector<FilterCase> cases = {
        {"everything", queryWith({}), {0, 1, 2, 3, 4, 5}},
        {"serial", queryWith(filterWith([](auto& f) { f.serial = serialOf("ab1"); })), {0, 2}},
        {"serial prefix", queryWith(filterWith([](auto& f) { f.serial = "ab"; })), {0, 1, 2}},
        {"batch", queryWith(filterWith([](auto& f) { f.batch = std::string(32, 'a'); })),
         {0, 1, 5}},
        {"station", queryWith(filterWith([](auto& f) { f.station = "station-a"; })), {0, 2, 4}},
        {"result", queryWith(filterWith([](auto& f) { f.result = kFailed; })), {1, 4}},
        {"since", queryWith(filterWith([](auto& f) { f.since = "2026-01-02T10:00:00Z"; })),
         {3, 4, 5}},
        {"until", queryWith(filterWith([](auto& f) { f.until = "2026-01-02T10:00:00Z"; })),
         {0, 1, 2}},
        {"since and until", queryWith(filterWith([](auto& f) {
             f.since = "2026-01-01T08:30:00Z";
             f.until = "2026-01-03T00:00:00Z";
         })),
         {1, 2, 3, 4}},
        {"station and result", queryWith(filterWith([](auto& f) {
             f.station = "station-a";
             f.result = kFailed;
         })),
         {4}},
        {"batch and serial", queryWith(filterWith([](auto& f) {
             f.batch = std::string(32, 'b');
             f.serial = serialOf("ab1");
         })),
         {2}},
        {"no match", queryWith(filterWith([](auto& f) { f.serial = serialOf("ff"); })), {}},
        {"last", queryWith({}, 2), {4, 5}},
        {"last newest first", queryWith({}, 2, true), {5, 4}},
        {"newest first", queryWith({}, std::nullopt, true), {5, 4, 3, 2, 1, 0}},
        {"serial prefix and last", queryWith(filterWith([](auto& f) { f.serial = "ab"; }), 1),
         {2}},
    };
    return cases;
}

// A batch run at sizes 3 then 4 by two stations, and a batch without a size.
inline const std::vector<JournalRecord>& batchProgressJournal() {
    static const std::vector<JournalRecord> records = [] {
        struct Row {
            const char* time;
            const char* station;
            char batch;
            const char* serial;
            const char* result;
            int32_t size;
        };
        const Row rows[] = {
            {"2026-02-01T08:00:00Z", "station-a", 'c', "c1", kProduced, 3},
            {"2026-02-01T08:10:00Z", "station-b", 'c', "c2", kFailed, 3},
            {"2026-02-01T08:20:00Z", "station-b", 'c', "c3", kInterrupted, 3},
            {"2026-02-01T09:00:00Z", "station-a", 'c', "c3", kResumed, 4},
            {"2026-02-01T09:10:00Z", "station-a", 'c', "c1", kAlreadyProduced, 4},
            {"2026-02-01T09:20:00Z", "station-b", 'c', "c5", kStarted, 4},
            // A run without a limit leaves the size the last limited run set.
            {"2026-02-01T09:30:00Z", "station-a", 'c', "c6", kProduced, 0},
            {"2026-02-01T09:40:00Z", "station-a", 'd', "d1", kProduced, 0},
        };
        std::vector<JournalRecord> made;
        for (const Row& row : rows) {
            JournalRecord record = fixedRecord(row.time, row.station, row.batch,
                                               serialOf(row.serial), 0, row.result);
            record.batchSize = row.size;
            made.push_back(record);
        }
        return made;
    }();
    return records;
}

struct BatchProgressCase {
    const char* name;
    JournalFilter filter;
    std::optional<JournalBatchProgress> expected;
};

// c1, c3 and c6 are the batch's keys done; c2 failed and c5 is still in progress.
inline const std::vector<BatchProgressCase>& batchProgressCases() {
    static const std::vector<BatchProgressCase> cases = {
        {"no batch named", {}, std::nullopt},
        {"a batch with a size", filterWith([](auto& f) { f.batch = std::string(32, 'c'); }),
         JournalBatchProgress{3, 4}},
        {"the batch at one station, in one hour", filterWith([](auto& f) {
             f.batch = std::string(32, 'c');
             f.station = "station-b";
             f.until = "2026-02-01T09:00:00Z";
         }),
         JournalBatchProgress{3, 4}},
        {"a batch without a size", filterWith([](auto& f) { f.batch = std::string(32, 'd'); }),
         std::nullopt},
        {"a batch with no records", filterWith([](auto& f) { f.batch = std::string(32, 'e'); }),
         std::nullopt},
    };
    return cases;
}

// What a query reads, all of it.
inline std::vector<JournalRecord> readAll(Journal& journal, const JournalQuery& query) {
    std::vector<JournalRecord> found;
    journal.read(query, [&](const JournalRecord& record, const JournalPosition&) {
        found.push_back(record);
        return true;
    });
    return found;
}

inline std::vector<JournalRecord> expectedRecords(const FilterCase& filterCase) {
    std::vector<JournalRecord> records;
    for (const size_t at : filterCase.expected)
        records.push_back(fixedJournal()[at]);
    return records;
}

} // namespace lx730::production::testing
