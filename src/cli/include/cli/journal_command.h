// `lx730 journal`: the production journal's records, for a person, as JSON or
// as CSV, written as they are read; or, with --stats, how the records went.
#pragma once

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/request.h"

#include <memory>

namespace lx730::cli {

// The journal that --journal names, else the console's setting, else the default file.
[[nodiscard]] std::unique_ptr<production::Journal>
openRequestedJournal(const Request& request, production::JournalAccess access,
                     production::JournalWaitNotice waitNotice = {});

// Exit status when the journal cannot be opened, read or written.
inline constexpr int kJournalExit = 123;

// Writes to context.out as it reads; says on context.err when nothing matches.
// Returns the exit status.
int showJournal(const Request& request, const CliContext& context, bool json);

// `lx730 journal sync`: the spooled rows forwarded to the journal, then forgotten.
Outcome syncJournal(const Request& request, const CliContext& context);

} // namespace lx730::cli
