// A journal URL as it may be shown: command lines, settings files, messages
// and --json output are read by others, so a password never appears in one.
#pragma once

#include <string>

namespace lx730::production {

// The URL without the password of its user part ("user:secret@host") or of
// a "password=" parameter; other locations come back unchanged.
[[nodiscard]] std::string redactedJournalUrl(const std::string& url);

// text with every password the URL carries replaced, for messages that may
// quote a piece of the URL.
[[nodiscard]] std::string withoutUrlPasswords(std::string text, const std::string& url);

} // namespace lx730::production
