/*
 * Checks and prepares folders and files that must belong to the running user alone.
 * ownershipProblem is the shared test: owned by the effective user and not writable by group or
 * others. privateFolderProblem inspects the path itself with lstat, so a link is refused rather
 * than followed. makePrivateFolder creates or accepts the folder, runs that check, then narrows
 * its mode to 0700, while openPrivateFile opens without following a link and checks the opened
 * descriptor itself. Problems are phrased as "PATH: reason" through withPath, which keeps an empty
 * problem empty.
 */
#include "base/private_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lx730 {

namespace {

constexpr mode_t kOthersMayWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kPrivateFolderMode = S_IRWXU;
constexpr mode_t kPrivateFileMode = S_IRUSR | S_IWUSR;

std::string octal(mode_t mode) {
    char text[8];
    // Only the permission bits are printed, so a folder of mode 040775 shows as "0775".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Empty when a node of the right kind belongs to this user and nobody else may write it.
std::string ownershipProblem(const struct stat& node) {
    // The effective user is compared, so a process running under another effective user must own
    // the node itself.
    if (node.st_uid != ::geteuid())
        return "belongs to user " + std::to_string(node.st_uid) + ", not to this user (" +
               std::to_string(::geteuid()) + ")";
    if ((node.st_mode & kOthersMayWrite) != 0)
        return "other users may write it (mode " + octal(node.st_mode) + ")";
    return {};
}

std::string withPath(const std::string& path, const std::string& problem) {
    return problem.empty() ? problem : path + ": " + problem;
}

} // namespace

std::string privateFolderProblem(const std::string& path) {
    struct stat node {};
    if (::lstat(path.c_str(), &node) != 0)
        return withPath(path, std::strerror(errno));
    if (S_ISLNK(node.st_mode))
        return withPath(path, "is a symbolic link, not a folder");
    if (!S_ISDIR(node.st_mode))
        return withPath(path, "is not a folder");
    return withPath(path, ownershipProblem(node));
}

void makePrivateFolder(const std::string& path) {
    const std::filesystem::path folder(path);
    // A parent that is the root itself is not created.
    if (folder.has_parent_path() && folder.parent_path() != folder.root_path()) {
        std::error_code ignored; // a parent that cannot be made fails mkdir below
        std::filesystem::create_directories(folder.parent_path(), ignored);
    }
    // An existing node is accepted here and judged by the check that follows, so a folder made by
    // someone else in the meantime is still refused.
    if (::mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    if (const std::string problem = privateFolderProblem(path); !problem.empty())
        throw std::runtime_error(problem + "; refusing to use it");
    // A folder of ours from before keeps others from reading what goes in it.
    if (::chmod(path.c_str(), kPrivateFolderMode) != 0)
        throw std::runtime_error("cannot restrict " + path + ": " + std::strerror(errno));
}

UniqueFd openPrivateFile(const std::string& path, int flags, std::string& problem) {
    UniqueFd fd(
        ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kPrivateFileMode));
    if (!fd.valid()) {
        // errno is saved because building the message may change it, and the caller reads errno
        // afterwards.
        const int error = errno;
        problem = withPath(path, error == ELOOP ? "is a symbolic link" : std::strerror(error));
        errno = error;
        return {};
    }
    struct stat node {};
    // The checks run on the opened descriptor, so they judge the very file opened and not whatever
    // the path names later.
    if (::fstat(fd.get(), &node) != 0)
        problem = withPath(path, std::strerror(errno));
    else if (!S_ISREG(node.st_mode))
        problem = withPath(path, "is not a regular file");
    else
        problem = withPath(path, ownershipProblem(node));
    if (!problem.empty()) {
        // Returning the empty owner closes the opened descriptor, through the destructor of fd.
        errno = EPERM;
        return {};
    }
    // Reads and writes wait again; only opening a FIFO must not.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace lx730
