// Times given to filter the journal, turned into the UTC text it records.
#pragma once

#include <optional>
#include <string>

namespace lx730::production {

// Which end of a range a time given as a date (or to the minute) stands for.
enum class TimeBound {
    From, // the first second it names
    To,   // just past the last second it names
};

// ISO 8601: YYYY-MM-DD, or with THH:MM or THH:MM:SS (a blank may stand for
// the T); local time unless it ends in Z or an offset such as +08:00 or
// -0500. Returns "YYYY-MM-DDTHH:MM:SSZ", or nothing when the text is not
// such a time or names no time that exists.
[[nodiscard]] std::optional<std::string> journalTime(const std::string& text, TimeBound bound);

} // namespace lx730::production
