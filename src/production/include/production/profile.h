// The production profile: eight CR LF lines of hexadecimal text. Line 1 marks
// the file (MD5 of the profile key); lines 2 to 8 each hold one field, its
// length in 4 little-endian bytes followed by the bytes zero-padded to whole
// 16-byte blocks and encrypted with AES-128 in ECB mode under the profile key.
#pragma once

#include "base/status.h"
#include "lx730/lx730.h"
#include "production/key_contents.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::production {

// The key files have always been written with; a setting may replace it.
// Keys are UTF-8; the check line and the AES key both take its GBK bytes. A
// key GBK cannot hold fails a save or load, and is a caller's bug for the
// functions below that take one line (std::invalid_argument).
inline constexpr char kDefaultProfileKey[] = "kq";

inline constexpr size_t kProfileLines = 8;

// What a profile holds: the texts, GBK bytes exactly as typed, and the contents.
struct ProfileFields : KeyContents {
    std::string newManagementPassword;
    std::string seedCode;
    std::string identificationCode;

    bool operator==(const ProfileFields&) const = default;
};

// Line 1: MD5 of the key's bytes as 32 lowercase hexadecimal digits.
[[nodiscard]] std::string profileCheckLine(std::string_view key);

// One field as its line text (uppercase hexadecimal).
[[nodiscard]] std::string EncodeProfileField(std::span<const uint8_t> bytes, std::string_view key);
// The plain bytes of one line, zero padding kept (a multiple of 16 bytes), or
// nothing when the line is not an encoded field. Either case of hex digits is read.
[[nodiscard]] std::optional<std::vector<uint8_t>> DecodeProfileField(std::string_view line,
                                                                     std::string_view key);

// The whole file text for the fields.
[[nodiscard]] std::string profileText(const ProfileFields& fields, std::string_view key);

// Writes the profile so that a failure never leaves a damaged file behind: a
// temporary file in the same folder, renamed over the target when complete. A
// replaced file keeps its mode and owner, a new one is readable by its owner
// only; a symbolic link is followed and the file it names replaced. A failure
// says "<path>: <the system's text>", or that GBK cannot hold the key.
Status saveProfile(const std::filesystem::path& path, const ProfileFields& fields,
                   std::string_view key);

// The fields of lines 2 to 8, in file order.
enum class ProfileField {
    NewManagementPassword,
    SeedCode,
    IdentificationCode,
    Zone0,
    Zone1,
    Zone2,
    TdesKey,
};
inline constexpr std::array<ProfileField, kProfileLines - 1> kProfileFieldLines = {
    ProfileField::NewManagementPassword,
    ProfileField::SeedCode,
    ProfileField::IdentificationCode,
    ProfileField::Zone0,
    ProfileField::Zone1,
    ProfileField::Zone2,
    ProfileField::TdesKey,
};

// A profile as read, line by line, for a window that fills its controls in
// file order and stops at the first bad line.
struct LoadedProfile {
    enum class Status {
        Complete,    // every field decoded
        NotAProfile, // line 1 is not the check line (also an empty file)
        BadLine,     // fields before firstBadLine were decoded; that one was not
        Missing,     // no file of that name
        Unreadable,  // `error` says why
    };
    Status status = Status::Complete;
    // 2 to 8 when status is BadLine.
    size_t firstBadLine = 0;
    // When Unreadable: "<path>: <the system's text>", or that GBK cannot hold the key.
    std::string error;
    // Decoded lines 2, 3, ... up to the first bad one, each cut to what its
    // control takes: texts up to their first zero byte, zones and the 3DES
    // key to their size. A zone or key line with too few bytes is a bad line.
    // fields[i] holds kProfileFieldLines[i].
    std::vector<std::vector<uint8_t>> fields;
};

// The context of the production texts' translations.
inline constexpr char kProductionTextContext[] = "lx730::production";

// What the window and the tool say of a profile that did not load completely.
struct ProfileLoadMessage {
    // How the window shows it: in its failure box, its error box, a plain box.
    enum class Box { Failure, Error, Plain };
    Box box = Box::Plain;
    // A production text (Chinese, UTF-8) with "%1" standing for argument;
    // nullptr when argument is the whole text (the system's words).
    const char* source = nullptr;
    std::string argument;
};

// Nothing for a complete load; fileName is the file as the caller names it
// to the user (the window its name, the tool the path it was given).
[[nodiscard]] std::optional<ProfileLoadMessage> loadMessage(const LoadedProfile& loaded,
                                                            std::string_view fileName);
// Fields that their controls cannot take (a text GBK does not hold) are a bad line too.
[[nodiscard]] ProfileLoadMessage badLineMessage();

[[nodiscard]] LoadedProfile loadProfile(const std::filesystem::path& path, std::string_view key);

// The fields of a complete load; std::logic_error for any other.
[[nodiscard]] ProfileFields fieldsOf(const LoadedProfile& loaded);

} // namespace lx730::production
