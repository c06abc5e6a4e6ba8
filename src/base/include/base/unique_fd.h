// Ownership of a POSIX file descriptor: closed once, however its owner ends.
#pragma once

#include <utility>

#include <unistd.h>

namespace lx730 {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    // A self-move is skipped and leaves the descriptor as it is.
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    // Gives up ownership: the caller must close the returned descriptor, and this owner is left at
    // -1.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, before taking fd; with no argument it closes and leaves
    // the owner empty.
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

} // namespace lx730
