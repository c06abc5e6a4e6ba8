#include "production/profile.h"

#include "device/gbk.h"
#include "device/hex.h"
#include "device/md5.h"
#include "production/aes128.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lx730::production {
namespace {

constexpr size_t kLengthBytes = 4;
constexpr char kLineEnd[] = "\r\n";
constexpr char kKeyNotInGbk[] = "the profile key cannot be written in GBK";

// What each of lines 2 to 8 fills: a text, cut at its first zero byte, or a
// zone (or the 3DES key) of a fixed size.
constexpr size_t kTextField = 0;
constexpr std::array<size_t, kProfileLines - 1> kFieldSizes = {
    kTextField,
    kTextField,
    kTextField,
    sizeof ProfileFields::zone0,
    sizeof ProfileFields::zone1,
    sizeof ProfileFields::zone2,
    sizeof ProfileFields::tdesKey,
};

// The key's bytes as the console has always used them: in the ANSI code page.
std::string keyBytes(std::string_view key) {
    std::optional<std::string> gbk = utf8ToGbk(key);
    if (!gbk)
        throw std::invalid_argument(kKeyNotInGbk);
    return *std::move(gbk);
}

Aes128KeySchedule scheduleFor(std::string_view key) {
    const std::string bytes = keyBytes(key);
    Aes128Key aesKey{};
    std::memcpy(aesKey.data(), bytes.data(), std::min(bytes.size(), aesKey.size()));
    return Aes128ExpandKey(aesKey);
}

// Pairs of digits from the start; an odd last digit is a byte of its own.
std::optional<std::vector<uint8_t>> bytesOfHex(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t value = 0;
        for (const char digit : text.substr(i, 2)) {
            const std::optional<uint8_t> digitValue = hexDigitValue(digit);
            if (!digitValue)
                return std::nullopt;
            value = static_cast<uint8_t>(value << 4 | *digitValue);
        }
        bytes.push_back(value);
    }
    return bytes;
}

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// What the line's control takes; nothing when a zone line falls short of its zone.
std::optional<std::vector<uint8_t>> cutForField(std::vector<uint8_t> plain, size_t fieldSize) {
    if (fieldSize == kTextField) {
        plain.erase(std::find(plain.begin(), plain.end(), uint8_t{0}), plain.end());
        return plain;
    }
    if (plain.size() < fieldSize)
        return std::nullopt;
    plain.resize(fieldSize);
    return plain;
}

std::error_code lastSystemError() {
    // The stream sets no error of its own; errno is what the failing call left.
    return {errno != 0 ? errno : EIO, std::generic_category()};
}

// As std::system_error words it.
std::string failureText(const std::filesystem::path& path, const std::error_code& error) {
    return utf8Of(path) + ": " + error.message();
}

// Longer than any line of a profile (the first zone's takes 2080 digits).
constexpr size_t kMaxLineLength = 4096;

// Up to LF or kMaxLineLength characters, whichever comes first: a longer line
// is no profile line, and the rest of it reads as the next, so that no file
// (a huge one, /dev/zero) is read further than a profile can reach.
bool readBoundedLine(std::istream& in, std::string& line) {
    line.clear();
    char c = 0;
    if (!in.get(c))
        return false;
    do {
        if (c == '\n')
            return true;
        line += c;
    } while (line.size() < kMaxLineLength && in.get(c));
    return true;
}

// Lines split at LF with a CR before it dropped, so that a file whose line ends
// were changed to bare LF, or whose last line end was lost, still loads. Lines
// past the end of the file read as empty; nothing after them is read.
std::vector<std::string> readLines(const std::filesystem::path& path, size_t count,
                                   std::error_code& error) {
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = lastSystemError();
        return {};
    }
    std::vector<std::string> lines(count);
    for (std::string& line : lines) {
        if (!readBoundedLine(file, line))
            break;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    if (file.bad())
        error = lastSystemError();
    return lines;
}

#ifdef _WIN32
// The file's mode and owner are the folder's business on Windows.
std::error_code writeFile(const std::filesystem::path& path, std::string_view text,
                          const std::filesystem::path& /*replaced*/) {
    errno = 0;
    // Binary: the line ends are in the text already.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file)
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (file)
        file.close();
    if (!file)
        return lastSystemError();
    return {};
}
#else
std::error_code errnoCode() {
    return {errno, std::generic_category()};
}

// The new file takes the mode and owner of the one it replaces, or 0600: a
// profile holds a batch's secrets.
std::error_code takeOverModeAndOwner(int fd, const std::filesystem::path& replaced) {
    struct stat existing {};
    if (::stat(replaced.c_str(), &existing) != 0)
        return errno == ENOENT ? std::error_code() : errnoCode();
    if (::fchmod(fd, existing.st_mode & 07777) != 0)
        return errnoCode();
    struct stat created {};
    if (::fstat(fd, &created) != 0)
        return errnoCode();
    if ((created.st_uid != existing.st_uid || created.st_gid != existing.st_gid) &&
        ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
        return errnoCode();
    return {};
}

std::error_code writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errnoCode();
        text.remove_prefix(static_cast<size_t>(written));
    }
    return ::fsync(fd) == 0 ? std::error_code() : errnoCode();
}

std::error_code writeFile(const std::filesystem::path& path, std::string_view text,
                          const std::filesystem::path& replaced) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errnoCode();
    std::error_code error = takeOverModeAndOwner(fd, replaced);
    if (!error)
        error = writeAll(fd, text);
    if (::close(fd) != 0 && !error)
        error = errnoCode();
    return error;
}
#endif

// A symbolic link stays one: the file it points to is what gets replaced.
std::filesystem::path replacedFile(const std::filesystem::path& chosen, std::error_code& error) {
    // A file that is not there yet is no link.
    std::error_code ignored;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(chosen, ignored)))
        return chosen;
    return std::filesystem::weakly_canonical(chosen, error);
}

// A name beside the target that no file has yet: a save replaces the target
// and nothing else.
std::filesystem::path unusedPathBeside(const std::filesystem::path& target) {
    for (unsigned attempt = 0;; ++attempt) {
        std::filesystem::path candidate = target;
        candidate += ".tmp" + std::to_string(attempt);
        std::error_code ignored;
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ignored)))
            return candidate;
    }
}

bool isComplete(const LoadedProfile& loaded) {
    if (loaded.status != LoadedProfile::Status::Complete ||
        loaded.fields.size() != kFieldSizes.size())
        return false;
    for (size_t i = 0; i < kFieldSizes.size(); ++i) {
        if (kFieldSizes[i] != kTextField && loaded.fields[i].size() != kFieldSizes[i])
            return false;
    }
    return true;
}

template <size_t Size> std::array<uint8_t, Size> arrayOf(const std::vector<uint8_t>& bytes) {
    std::array<uint8_t, Size> array{};
    std::copy_n(bytes.begin(), Size, array.begin());
    return array;
}

} // namespace

std::string profileCheckLine(std::string_view key) {
    std::optional<std::string> line = Md5HexOfText(key);
    if (!line)
        throw std::invalid_argument(kKeyNotInGbk);
    return *std::move(line);
}

std::string EncodeProfileField(std::span<const uint8_t> bytes, std::string_view key) {
    const Aes128KeySchedule schedule = scheduleFor(key);
    const auto length = static_cast<uint32_t>(bytes.size());
    std::vector<uint8_t> field;
    for (size_t i = 0; i < kLengthBytes; ++i)
        field.push_back(static_cast<uint8_t>(length >> (8 * i)));
    for (size_t offset = 0; offset < bytes.size(); offset += kAesBlockSize) {
        const std::span<const uint8_t> piece =
            bytes.subspan(offset, std::min(kAesBlockSize, bytes.size() - offset));
        AesBlock block{};
        std::copy(piece.begin(), piece.end(), block.begin());
        const AesBlock cipher = Aes128EncryptBlock(schedule, block);
        field.insert(field.end(), cipher.begin(), cipher.end());
    }
    return toHex(field, HexDigits::Upper);
}

std::optional<std::vector<uint8_t>> DecodeProfileField(std::string_view line,
                                                       std::string_view key) {
    const std::optional<std::vector<uint8_t>> field = bytesOfHex(line);
    // The stored length goes unused: the blocks themselves say how much there is.
    if (!field || field->size() < kLengthBytes ||
        (field->size() - kLengthBytes) % kAesBlockSize != 0)
        return std::nullopt;
    const Aes128KeySchedule schedule = scheduleFor(key);
    std::vector<uint8_t> plain;
    plain.reserve(field->size() - kLengthBytes);
    for (auto block = field->begin() + kLengthBytes; block != field->end();
         block += kAesBlockSize) {
        AesBlock cipher;
        std::copy_n(block, kAesBlockSize, cipher.begin());
        const AesBlock decrypted = Aes128DecryptBlock(schedule, cipher);
        plain.insert(plain.end(), decrypted.begin(), decrypted.end());
    }
    return plain;
}

std::string profileText(const ProfileFields& fields, std::string_view key) {
    const std::span<const uint8_t> lines[] = {
        bytesOf(fields.newManagementPassword),
        bytesOf(fields.seedCode),
        bytesOf(fields.identificationCode),
        fields.zone0,
        fields.zone1,
        fields.zone2,
        fields.tdesKey,
    };
    std::string text = profileCheckLine(key) + kLineEnd;
    for (const std::span<const uint8_t> line : lines)
        text += EncodeProfileField(line, key) + kLineEnd;
    return text;
}

Status saveProfile(const std::filesystem::path& path, const ProfileFields& fields,
                   std::string_view key) {
    if (!utf8ToGbk(key))
        return Status::failure(kKeyNotInGbk);
    const std::string text = profileText(fields, key);
    std::error_code error;
    const std::filesystem::path target = replacedFile(path, error);
    // Every message names the file the user chose, never the temporary one.
    if (error)
        return Status::failure(failureText(path, error));
    const std::filesystem::path temporary = unusedPathBeside(target);
    error = writeFile(temporary, text, target);
    if (!error)
        std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return Status::failure(failureText(path, error));
    }
    return {};
}

LoadedProfile loadProfile(const std::filesystem::path& path, std::string_view key) {
    LoadedProfile loaded;
    std::error_code ignored;
    if (std::filesystem::status(path, ignored).type() == std::filesystem::file_type::not_found) {
        loaded.status = LoadedProfile::Status::Missing;
        return loaded;
    }
    std::error_code error;
    const std::vector<std::string> lines = readLines(path, kProfileLines, error);
    if (error || !utf8ToGbk(key)) {
        loaded.status = LoadedProfile::Status::Unreadable;
        loaded.error = error ? failureText(path, error) : kKeyNotInGbk;
        return loaded;
    }
    if (lines[0] != profileCheckLine(key)) {
        loaded.status = LoadedProfile::Status::NotAProfile;
        return loaded;
    }
    for (size_t i = 0; i < kFieldSizes.size(); ++i) {
        std::optional<std::vector<uint8_t>> field = DecodeProfileField(lines[i + 1], key);
        if (field)
            field = cutForField(std::move(*field), kFieldSizes[i]);
        if (!field) {
            loaded.status = LoadedProfile::Status::BadLine;
            loaded.firstBadLine = i + 2;
            return loaded;
        }
        loaded.fields.push_back(std::move(*field));
    }
    return loaded;
}

ProfileFields fieldsOf(const LoadedProfile& loaded) {
    if (!isComplete(loaded))
        throw std::logic_error("fieldsOf: the profile did not load completely");
    const std::vector<std::vector<uint8_t>>& lines = loaded.fields;
    return {
        .newManagementPassword = textOf(lines[0]),
        .seedCode = textOf(lines[1]),
        .identificationCode = textOf(lines[2]),
        .zone0 = arrayOf<sizeof ProfileFields::zone0>(lines[3]),
        .zone1 = arrayOf<sizeof ProfileFields::zone1>(lines[4]),
        .zone2 = arrayOf<sizeof ProfileFields::zone2>(lines[5]),
        .tdesKey = arrayOf<sizeof ProfileFields::tdesKey>(lines[6]),
    };
}

} // namespace lx730::production
