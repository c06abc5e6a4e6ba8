// A journal URL as it may be shown: command lines, settings files, messages
// and --json output are read by others, so a password never appears in one.
#pragma once

#include <optional>
#include <string>

namespace lx730::production {

// The URL without the password of its user part ("user:secret@host") or of
// a "password=" parameter; other locations come back unchanged.
[[nodiscard]] std::string redactedJournalUrl(const std::string& url);

// The scheme of a location that names one other than sqlite, postgresql and
// postgres ("mysql" of "mysql://host/db"): a mistake, never a file name.
// Nothing for a known scheme or a plain path.
[[nodiscard]] std::optional<std::string> unknownJournalScheme(const std::string& location);

// text with every password the URL carries replaced, for messages that may
// quote a piece of the URL.
[[nodiscard]] std::string withoutUrlPasswords(std::string text, const std::string& url);

} // namespace lx730::production
