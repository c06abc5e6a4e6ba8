/*
 * Parses command-line option values and reads zone files. Each parser either returns a checked
 * value or throws: UsageError for a malformed option value, InputError for a file that cannot be
 * used. The numeric parsers share parseIndex, which accepts only plain non-negative decimal
 * integers.
 */
#include "cli/option_values.h"

#include "cli/key_text.h"
#include "device/zones.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace lx730::cli {

namespace {

constexpr size_t kHexNameDigits = 32;

// from_chars accepts a leading '-', so it is refused separately; "-0" is refused as well. Spaces,
// '+', trailing characters and values past int's range all give nothing. The empty check comes
// first so that front() is never called on empty text.
std::optional<int> parseIndex(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || error != std::errc() ||
        end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

UsageError notHexName(std::string_view text, const Message& what) {
    return UsageError(message("%1 '%2' is not 32 hexadecimal digits", {what, text}));
}

} // namespace

int parseKeyIndex(std::string_view text) {
    const auto index = parseIndex(text);
    if (!index)
        throw UsageError(message("key index '%1' is not a number from 0 up", {text}));
    return *index;
}

// Hex digits in either case are accepted; the result is lowercased, so "ABCD…" and "abcd…" compare
// equal afterwards.
std::string parseHexName(std::string_view text, const Message& what) {
    if (text.size() != kHexNameDigits || !std::all_of(text.begin(), text.end(), isHexDigit))
        throw notHexName(text, what);
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lower;
}

int parseBatchSize(std::string_view text) {
    const auto size = parseIndex(text);
    // parseIndex already refuses negatives, so only 0 needs a separate check.
    if (!size || *size == 0)
        throw UsageError(message("batch size '%1' is not a number from 1 up", {text}));
    return *size;
}

int parseZone(std::string_view text) {
    const auto zone = parseIndex(text);
    // The bound is kZoneCount, while the message names zones 0 to 2.
    if (!zone || *zone >= kZoneCount)
        throw UsageError(message("zone '%1' is not 0, 1 or 2", {text}));
    return *zone;
}

std::vector<uint8_t> readZoneFile(const std::string& path, int zone) {
    std::error_code error;
    // The error_code overload keeps is_directory from throwing; a path it cannot check goes on to
    // fopen, which reports its own error.
    if (std::filesystem::is_directory(path, error))
        throw InputError(message("'%1' is a folder, not a file", {path}));
    // The fclose deleter closes the file on every exit, including each throw below.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file)
        throw InputError(message("cannot open '%1': %2", {path, systemErrorMessage(errno)}));
    const auto size = static_cast<size_t>(kZones[static_cast<size_t>(zone)].size);
    // One byte more than the zone size is read, which detects an oversized file without reading it
    // whole. For a 64-byte zone: reading 65 bytes means too many, and reading 60 gives "holds 60
    // bytes".
    std::vector<uint8_t> bytes(size + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    if (std::ferror(file.get()))
        throw InputError(message("cannot read '%1'", {path}));
    const std::string zoneName = std::to_string(zone);
    const std::string sizeText = std::to_string(size);
    if (bytes.size() > size)
        throw InputError(message("'%1' holds more than %2 bytes; zone %3 takes exactly %2",
                                 {path, sizeText, zoneName}));
    if (bytes.size() != size)
        throw InputError(message("'%1' holds %2 bytes; zone %3 takes exactly %4",
                                 {path, std::to_string(bytes.size()), zoneName, sizeText}));
    return bytes;
}

} // namespace lx730::cli
