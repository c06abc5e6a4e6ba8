#include "production/profile.h"

#include "base/hex.h"
#include "device/gbk.h"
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

// Marks a text for lupdate; the program that shows it translates it.
#define LX730_TRANSLATABLE(context, text) text

namespace lx730::production {
namespace {

constexpr size_t kLengthBytes = 4;
constexpr char kLineEnd[] = "\r\n";
constexpr char kKeyNotInGbk[] = "the profile key cannot be written in GBK";

constexpr size_t kTextField = 0;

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

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string textOf(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The bytes a field's line holds.
std::span<const uint8_t> fieldBytes(const ProfileFields& fields, ProfileField field) {
    switch (field) {
    case ProfileField::NewManagementPassword:
        return bytesOf(fields.newManagementPassword);
    case ProfileField::SeedCode:
        return bytesOf(fields.seedCode);
    case ProfileField::IdentificationCode:
        return bytesOf(fields.identificationCode);
    case ProfileField::Zone0:
        return fields.zone0;
    case ProfileField::Zone1:
        return fields.zone1;
    case ProfileField::Zone2:
        return fields.zone2;
    case ProfileField::TdesKey:
        break;
    }
    return fields.tdesKey;
}

// What a field's line fills: a text (kTextField, the size of an empty
// profile's), cut at its first zero byte, or a zone or the 3DES key of a fixed size.
size_t fieldSize(ProfileField field) {
    static const ProfileFields kEmpty;
    return fieldBytes(kEmpty, field).size();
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
        loaded.fields.size() != kProfileFieldLines.size())
        return false;
    for (size_t i = 0; i < kProfileFieldLines.size(); ++i) {
        const size_t size = fieldSize(kProfileFieldLines[i]);
        if (size != kTextField && loaded.fields[i].size() != size)
            return false;
    }
    return true;
}

template <size_t Size>
void copyField(std::array<uint8_t, Size>& field, const std::vector<uint8_t>& bytes) {
    std::copy_n(bytes.begin(), Size, field.begin());
}

void fillField(ProfileFields& fields, ProfileField field, const std::vector<uint8_t>& bytes) {
    switch (field) {
    case ProfileField::NewManagementPassword:
        fields.newManagementPassword = textOf(bytes);
        return;
    case ProfileField::SeedCode:
        fields.seedCode = textOf(bytes);
        return;
    case ProfileField::IdentificationCode:
        fields.identificationCode = textOf(bytes);
        return;
    case ProfileField::Zone0:
        return copyField(fields.zone0, bytes);
    case ProfileField::Zone1:
        return copyField(fields.zone1, bytes);
    case ProfileField::Zone2:
        return copyField(fields.zone2, bytes);
    case ProfileField::TdesKey:
        return copyField(fields.tdesKey, bytes);
    }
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
    // Pairs of digits from the start; a lone last digit is a byte of its own.
    const std::optional<std::vector<uint8_t>> field = parseHex(line, {.loneLastDigit = true});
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
    std::string text = profileCheckLine(key) + kLineEnd;
    for (const ProfileField field : kProfileFieldLines)
        text += EncodeProfileField(fieldBytes(fields, field), key) + kLineEnd;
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
    for (size_t i = 0; i < kProfileFieldLines.size(); ++i) {
        std::optional<std::vector<uint8_t>> field = DecodeProfileField(lines[i + 1], key);
        if (field)
            field = cutForField(std::move(*field), fieldSize(kProfileFieldLines[i]));
        if (!field) {
            loaded.status = LoadedProfile::Status::BadLine;
            loaded.firstBadLine = i + 2;
            return loaded;
        }
        loaded.fields.push_back(std::move(*field));
    }
    return loaded;
}

std::optional<ProfileLoadMessage> loadMessage(const LoadedProfile& loaded,
                                              std::string_view fileName) {
    using Box = ProfileLoadMessage::Box;
    switch (loaded.status) {
    case LoadedProfile::Status::Missing:
        return ProfileLoadMessage{Box::Failure, LX730_TRANSLATABLE("lx730::production", "%1不存在"),
                                  std::string(fileName)};
    case LoadedProfile::Status::Unreadable:
        return ProfileLoadMessage{Box::Failure, nullptr, loaded.error};
    case LoadedProfile::Status::NotAProfile:
        return ProfileLoadMessage{
            Box::Error,
            LX730_TRANSLATABLE("lx730::production", "加载的文件不正确，请重新加载！"),
            {}};
    case LoadedProfile::Status::BadLine:
        return badLineMessage();
    case LoadedProfile::Status::Complete:
        break;
    }
    return std::nullopt;
}

ProfileLoadMessage badLineMessage() {
    return {ProfileLoadMessage::Box::Plain,
            LX730_TRANSLATABLE("lx730::production", "打开的文件有误！"),
            {}};
}

ProfileFields fieldsOf(const LoadedProfile& loaded) {
    if (!isComplete(loaded))
        throw std::logic_error("fieldsOf: the profile did not load completely");
    ProfileFields fields;
    for (size_t i = 0; i < loaded.fields.size(); ++i)
        fillField(fields, kProfileFieldLines[i], loaded.fields[i]);
    return fields;
}

} // namespace lx730::production
