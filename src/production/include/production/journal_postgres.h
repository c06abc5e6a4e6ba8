// What the PostgreSQL journal decides from its URL alone.
#pragma once

#include <string>

namespace lx730::production {

// Whether a connection verifies the server's certificate and name
// (sslmode=verify-full) because neither the URL, PGSSLMODE nor a service file
// chooses a mode and the server is reached over the network, not through a
// local socket.
// Throws JournalError for a URL libpq cannot parse.
[[nodiscard]] bool verifiesServerByDefault(const std::string& url);

} // namespace lx730::production
