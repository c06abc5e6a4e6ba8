// The journal's records as lines of text: CSV for spreadsheets and a line for a
// person. Both are written one record at a time, so that a journal of any size
// streams through them.
#pragma once

#include "production/journal.h"

#include <string>
#include <string_view>

namespace lx730::production {

// CSV (RFC 4180): the header line, then one line a record, each ending in CRLF.
[[nodiscard]] std::string journalCsvHeader();
[[nodiscard]] std::string journalCsvLine(const JournalRecord& record);

// One CSV field: quoted when it holds a comma, quote or line break; a text a
// spreadsheet would take for a formula (starting with =, +, -, @, tab or
// carriage return) gets a leading apostrophe, so that it stays text.
[[nodiscard]] std::string csvTextField(std::string_view text);

// One line for a person, ending in a line feed.
[[nodiscard]] std::string journalTextLine(const JournalRecord& record);

// The text with every control character (C0, DEL and, as UTF-8, C1) written as
// '?', so that a recorded name cannot drive the terminal that shows it.
[[nodiscard]] std::string printableText(std::string_view text);

} // namespace lx730::production
