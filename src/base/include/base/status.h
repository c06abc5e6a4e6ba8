// Status: how a call that input can make fail ended, returned rather than
// thrown so that each window reports the failure in a box of its own.
#pragma once

#include <string>
#include <utility>

namespace lx730 {

class [[nodiscard]] Status {
  public:
    // Success.
    Status() = default;
    [[nodiscard]] static Status failure(std::string message) {
        Status status;
        status.failed_ = true;
        status.message_ = std::move(message);
        return status;
    }

    [[nodiscard]] bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Why the call failed; empty after success.
    [[nodiscard]] const std::string& message() const { return message_; }

  private:
    bool failed_ = false;
    std::string message_;
};

} // namespace lx730
