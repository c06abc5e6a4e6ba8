// The SQL that reads the journal, alike for SQLite and PostgreSQL: only the
// conditions a filter gives, each one an index answers, so that no reading
// scans the whole table (or sorts it) to find a few records.
#pragma once

#include "production/journal.h"

#include <string>
#include <vector>

namespace lx730::production {

// A statement and the texts its placeholders $1, $2, ... take, in order.
struct JournalSql {
    std::string sql;
    std::vector<std::string> values;
};

// Columns: time, station, operator, batch, serial, steps, result_code, result,
// verification, id, batch_size, row_id.
[[nodiscard]] JournalSql recordsSql(const JournalQuery& query);

// One statement of each kind: count; batch or station or result and count;
// hour, station and count of produced keys; failing code and count.
[[nodiscard]] JournalSql countSql(const JournalFilter& filter);
[[nodiscard]] JournalSql countBySql(const JournalFilter& filter, const char* column);
[[nodiscard]] JournalSql producedPerHourSql(const JournalFilter& filter);
[[nodiscard]] JournalSql failuresSql(const JournalFilter& filter);
// Size, then distinct keys produced or resumed, of a batch; no row when it has no size.
[[nodiscard]] JournalSql batchProgressSql(const std::string& batch);

// The indexes that answer the filters (beside the table's own key).
[[nodiscard]] const char* journalIndexesSql();

} // namespace lx730::production
