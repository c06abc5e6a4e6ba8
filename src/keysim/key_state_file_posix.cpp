#include "base/private_files.h"
#include "keysim/key_state_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace lx730::keysim {

namespace {

// A whole state takes under 5 KiB; anything much longer is no state file.
constexpr size_t kMaxStateFileSize = 64 * 1024;

// Must be built right after the failing call, before anything else can change errno.
std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void writeAll(int fd, const std::string& text, const std::string& path) {
    for (size_t done = 0; done < text.size();) {
        // write may take only part of the text, so the loop resumes at the offset reached; a zero
        // return counts as failure so the loop cannot spin forever.
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw failure("cannot write " + path);
        done += static_cast<size_t>(written);
    }
}

// Up to one byte more than a state file may hold, so that a longer one shows.
std::string readBounded(int fd, const std::string& path) {
    std::string text;
    std::array<char, 4096> chunk{};
    // Stops once the text passes the limit. Exactly 65536 bytes take sixteen 4096-byte reads and
    // then a zero read, and are accepted; one byte more is rejected below.
    while (text.size() <= kMaxStateFileSize) {
        const ssize_t received = ::read(fd, chunk.data(), chunk.size());
        if (received < 0 && errno == EINTR)
            continue;
        if (received < 0)
            throw failure("cannot read " + path);
        if (received == 0)
            break;
        text.append(chunk.data(), static_cast<size_t>(received));
    }
    if (text.size() > kMaxStateFileSize)
        throw std::runtime_error(path + ": longer than any key state");
    return text;
}

} // namespace

void saveKeyState(const std::filesystem::path& file, const KeyState& state) {
    const std::string path = file.string();
    const std::string temporary = path + ".tmp";
    // Removing a leftover temporary first lets the O_EXCL create below succeed; a symbolic link
    // planted at that name is removed itself, not followed.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT)
        throw failure("cannot remove " + temporary);
    std::string problem;
    UniqueFd fd = openPrivateFile(temporary, O_WRONLY | O_CREAT | O_EXCL, problem);
    if (!fd.valid())
        throw std::runtime_error("cannot create " + problem);
    try {
        writeAll(fd.get(), formatKeyState(state), temporary);
        if (::fsync(fd.get()) != 0)
            throw failure("cannot write " + temporary);
        // release() hands the descriptor over first so UniqueFd does not close it a second time;
        // close can still report a failed write.
        if (::close(fd.release()) != 0)
            throw failure("cannot write " + temporary);
        // rename replaces the target in one step, so a reader sees either the old state or the new
        // one.
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            throw failure("cannot replace " + path);
    } catch (const std::runtime_error&) {
        ::unlink(temporary.c_str());
        throw;
    }
}

std::optional<KeyState> loadKeyState(const std::filesystem::path& file) {
    const std::string path = file.string();
    std::string problem;
    const UniqueFd fd = openPrivateFile(path, O_RDONLY, problem);
    if (!fd.valid()) {
        // A missing file is told apart by the errno left from the failed open.
        if (errno == ENOENT)
            return std::nullopt;
        throw std::runtime_error("cannot read " + problem);
    }
    // Outside the try: readBounded's errors already name the path.
    const std::string text = readBounded(fd.get(), path);
    try {
        return parseKeyState(text);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

} // namespace lx730::keysim
