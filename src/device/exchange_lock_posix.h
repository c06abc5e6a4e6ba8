// The exchange lock on POSIX systems: an flock on a file every user can open,
// so the system drops it when its holder dies.
#pragma once

#include "device/platform.h"

#include <string>

namespace lx730 {

inline constexpr char kDefaultExchangeLockPath[] =
    "/tmp/.lx730-exchange-25FFF1D2-D43A-40e5-8CA8-319BCA1FD1EE.lock";

class PosixExchangeLock : public ExchangeLock {
  public:
    explicit PosixExchangeLock(std::string path);
    ~PosixExchangeLock() override;
    PosixExchangeLock(const PosixExchangeLock&) = delete;
    PosixExchangeLock& operator=(const PosixExchangeLock&) = delete;

    bool create() override;
    void destroy() override;
    bool lock(uint32_t timeoutMs) override;
    void unlock() override;

  private:
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
};

} // namespace lx730
