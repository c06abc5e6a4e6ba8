// A real PostgreSQL server that a test starts in a folder of its own (initdb,
// then pg_ctl, listening on a socket in that folder only). As root, the server
// runs as "nobody": initdb refuses root. POSIX only.
#pragma once

#include "support/child_process.h"
#include "support/temporary_directory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lx730::testing {

// The server programs: Debian keeps them under /usr/lib/postgresql/VERSION/bin.
std::optional<std::filesystem::path> postgresServerPrograms();

class PostgresServer {
  public:
    explicit PostgresServer(std::filesystem::path bin);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // initdb and start; what failed, empty when the server runs.
    std::string start();
    std::string startAgain();
    // As a crash or a power cut would: no checkpoint, every connection cut.
    std::string stopNow();

    // The server process and the backends of every client but psql.
    [[nodiscard]] std::vector<pid_t> serverProcesses() const;
    // One SQL command through psql, as this process's user.
    [[nodiscard]] ProcessResult psql(const std::string& sql) const;
    [[nodiscard]] std::string url() const;

  private:
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments);

    std::filesystem::path bin_;
    TemporaryDirectory folder_;
    bool started_ = false;
};

} // namespace lx730::testing
