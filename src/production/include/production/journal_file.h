// Where a SQLite journal may live. A journal another user can move or change
// could record nothing, or make the program write its database over a file
// of the user's (a link planted in a shared folder).
#pragma once

#include <filesystem>

namespace lx730::production {

// The default journal: its folder is made or kept this user's alone (0700)
// and the file is created 0600; either is refused when it is a link, another
// user's, or writable by others. Throws JournalError saying why.
void claimDefaultJournalFile(const std::filesystem::path& path);

// A journal the user named: refused when it is another user's or no regular
// file; created 0600 when missing. Throws JournalError saying why.
void claimNamedJournalFile(const std::filesystem::path& path);

} // namespace lx730::production
