// Acting as another local user, as a hostile one would: only root can, by
// running a part of a test in a child process under the uid of "nobody".
// POSIX only.
#pragma once

#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lx730::testing {

inline constexpr uid_t kOtherUserId = 65534;
inline constexpr char kNeedsRoot[] = "needs root to act as a second user (uid 65534)";

[[nodiscard]] inline bool canActAsOtherUser() {
    return ::geteuid() == 0;
}

// Runs act in a child process as the other user; true when it returned true.
[[nodiscard]] inline bool asOtherUser(const std::function<bool()>& act) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool done = ::setgid(kOtherUserId) == 0 && ::setuid(kOtherUserId) == 0 && act();
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace lx730::testing
