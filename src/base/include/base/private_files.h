// Folders and files of ours in places other users share (/tmp, or a folder the
// environment names): made for this user alone, and refused when someone else
// could have planted or changed them. POSIX only.
#pragma once

#include "base/unique_fd.h"

#include <string>

namespace lx730 {

// Empty when path is a folder (not a link to one) of this user that no other
// user may write; otherwise why it is not, as "PATH: reason".
[[nodiscard]] std::string privateFolderProblem(const std::string& path);

// Creates the folder with mode 0700 (missing parents with the usual modes),
// or takes an existing one of this user's, closing it to other users. Throws
// std::runtime_error saying why the folder cannot be used.
void makePrivateFolder(const std::string& path);

// Opens path with open(2) flags, never through a symbolic link and without
// waiting on a FIFO; O_CREAT creates it with mode 0600. The file must be a
// regular file of this user that no other user may write. When it cannot be
// opened or is refused, the result is invalid, errno says why (EPERM for a
// refusal) and problem says it as "PATH: reason".
[[nodiscard]] UniqueFd openPrivateFile(const std::string& path, int flags, std::string& problem);

} // namespace lx730
