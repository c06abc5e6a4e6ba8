// The production profile file: any file loads as a profile, as none, or up to
// its first bad line; a complete load gives fields that save and load the same.
#include "production/profile.h"

#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The input as a file, without touching the disk.
class MemoryFile {
  public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("profile", MFD_CLOEXEC)) {
        if (fd_ < 0 || ::write(fd_, data, size) != static_cast<ssize_t>(size))
            std::abort();
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    [[nodiscard]] std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lx730::production;
    const MemoryFile file(data, size);
    const LoadedProfile loaded = loadProfile(file.path(), kDefaultProfileKey);
    if (loaded.status != LoadedProfile::Status::Complete)
        return 0;
    const ProfileFields fields = fieldsOf(loaded);
    const std::string text = profileText(fields, kDefaultProfileKey);
    const MemoryFile again(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (fieldsOf(loadProfile(again.path(), kDefaultProfileKey)) != fields)
        std::abort();
    return 0;
}
