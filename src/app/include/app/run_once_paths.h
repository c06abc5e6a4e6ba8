// Where the guard of POSIX systems keeps its lock and its local socket.
#pragma once

#include <QString>

namespace lx730::app {

struct RunOncePaths {
    QString lockFile;
    // The local socket through which a later copy asks the owner to come forward.
    QString serverName;
};

// In runtimeDirectory when that is an absolute path; else in /tmp, with uid
// in the names as /tmp is shared by every user. runtimeDirectory may be null.
[[nodiscard]] RunOncePaths runOncePaths(const char* runtimeDirectory, unsigned uid);

} // namespace lx730::app
