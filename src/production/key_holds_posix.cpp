// Open-file-description locks: unlike classic fcntl locks, two descriptors of
// one process exclude each other, and closing any other descriptor of the file
// keeps them.
#include "production/key_holds.h"

#include "base/private_files.h"
#include "production/journal.h"

#include <cerrno>
#include <fcntl.h>

namespace lx730::production {

struct KeyHolds::File {
    UniqueFd fd;
};

namespace {

bool lockByte(int fd, uint64_t offset, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = 1;
#ifdef F_OFD_SETLK
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    return ::fcntl(fd, F_SETLK, &lock) == 0;
#endif
}

} // namespace

KeyHolds::KeyHolds(const std::filesystem::path& path) : file_(std::make_unique<File>()) {
    std::string problem;
    file_->fd = openPrivateFile(path.string(), O_RDWR | O_CREAT | O_CLOEXEC, problem);
    if (!file_->fd.valid())
        throw JournalError(problem);
}

KeyHolds::~KeyHolds() = default;

bool KeyHolds::tryHold(const std::string& serial) {
    return lockByte(file_->fd.get(), holdOffset(serial), F_WRLCK);
}

void KeyHolds::release(const std::string& serial) {
    (void)lockByte(file_->fd.get(), holdOffset(serial), F_UNLCK);
}

} // namespace lx730::production
