// `lx730 journal`: the production journal's records, for a person, as JSON or as CSV.
#pragma once

#include "cli/commands.h"
#include "cli/request.h"

#include <memory>

namespace lx730::cli {

// The journal that --journal names, else the console's setting, else the default file.
[[nodiscard]] std::unique_ptr<production::Journal> openRequestedJournal(const Request& request);

// Exit status when the journal cannot be opened, read or written.
inline constexpr int kJournalExit = 123;

Outcome showJournal(const Request& request);

} // namespace lx730::cli
