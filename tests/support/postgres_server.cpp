/*
 * Drives a throwaway PostgreSQL server with the installed server programs: initdb and pg_ctl work
 * in a temporary folder, and psql runs queries. As root, the server programs run as nobody through
 * runuser, in a folder handed to that uid. started_ records whether the destructor still owes an
 * immediate stop.
 */
#include "support/postgres_server.h"

#include "support/other_user.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace lx730::testing {

std::optional<std::filesystem::path> postgresServerPrograms() {
    std::error_code error;
    std::vector<std::filesystem::path> found;
    // A missing /usr/lib/postgresql sets error instead of throwing, which leaves found empty.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
        if (std::filesystem::exists(entry.path() / "bin/initdb"))
            found.push_back(entry.path() / "bin");
    if (found.empty())
        return std::nullopt;
    // The greatest path by lexicographic comparison is chosen.
    return *std::max_element(found.begin(), found.end());
}

PostgresServer::PostgresServer(std::filesystem::path bin) : bin_(std::move(bin)) {
    if (::geteuid() == 0 &&
        ::chown(folder_.path().c_str(), kOtherUserId, kOtherUserId) != 0)
        throw std::runtime_error("cannot hand the server's folder to nobody");
}

PostgresServer::~PostgresServer() {
    if (started_)
        (void)run("pg_ctl", {"-D", folder_ / "data", "-m", "immediate", "stop"});
}

std::string PostgresServer::start() {
    const ProcessResult made = run("initdb", {"-D", folder_ / "data", "-U", "lx730", "-A",
                                              "trust", "--no-sync", "-E", "UTF8"});
    if (made.exitCode != 0)
        return "initdb: " + made.out + made.err;
    return startAgain();
}

std::string PostgresServer::stopNow() {
    const ProcessResult stopped =
        run("pg_ctl", {"-D", folder_ / "data", "-m", "immediate", "-w", "stop"});
    // A failed stop keeps started_ true, so the destructor still tries to stop the server.
    started_ = stopped.exitCode != 0;
    return started_ ? "pg_ctl: " + stopped.out + stopped.err : std::string();
}

std::vector<pid_t> PostgresServer::serverProcesses() const {
    std::vector<pid_t> processes;
    // The first number in postmaster.pid is taken as the server process; when it cannot be read,
    // that element stays 0.
    std::ifstream(folder_ / "data/postmaster.pid") >> processes.emplace_back();
    const ProcessResult backends = runProgram(
        bin_ / "psql",
        {url(), "-At", "-c",
         "SELECT pid FROM pg_stat_activity WHERE backend_type = 'client backend' AND "
         "pid <> pg_backend_pid()"},
        environmentWith({}));
    std::istringstream pids(backends.out);
    // psql -At prints one bare pid per line, and these are read until the text runs out.
    for (pid_t pid = 0; pids >> pid;)
        processes.push_back(pid);
    return processes;
}

std::string PostgresServer::startAgain() {
    const ProcessResult started =
        run("pg_ctl", {"-D", folder_ / "data", "-l", folder_ / "server.log", "-w", "-o",
                       "-k " + folder_.path() + " -c listen_addresses='' -F", "start"});
    started_ = started.exitCode == 0;
    return started_ ? std::string() : "pg_ctl: " + started.out + started.err;
}

ProcessResult PostgresServer::psql(const std::string& sql) const {
    return runProgram(bin_ / "psql", {url(), "-c", sql}, environmentWith({}));
}

std::string PostgresServer::url() const {
    return "postgresql://lx730@/postgres?host=" + folder_.path();
}

ProcessResult PostgresServer::run(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    const std::string path = bin_ / program;
    if (::geteuid() != 0)
        return runProgram(path, arguments, environmentWith({}));
    std::vector<std::string> asNobody = {"-u", "nobody", "--", path};
    asNobody.insert(asNobody.end(), arguments.begin(), arguments.end());
    return runProgram("/usr/sbin/runuser", asNobody, environmentWith({}));
}

} // namespace lx730::testing
