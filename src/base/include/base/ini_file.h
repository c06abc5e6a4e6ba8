// A settings file in the INI dialect QSettings writes: [section] lines, then
// key=value lines; a value is bare or "quoted", with \-escapes (\n, \", \\,
// \xHHHH for a code point) and a leading "@" doubled. Text is UTF-8.
#pragma once

#include "base/status.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx730 {

class IniFile {
  public:
    // Larger files are refused unread: a settings file is a few lines.
    static constexpr size_t kMaxFileSize = 1024 * 1024;

    // Reads path. A missing file reads as empty and is no failure; a file that
    // is not a regular file, is larger than kMaxFileSize or cannot be read is
    // refused, leaving this empty.
    [[nodiscard]] Status read(const std::filesystem::path& path);
    // The lines of a file's text.
    void parse(std::string_view text);

    [[nodiscard]] std::optional<std::string> value(std::string_view section,
                                                   std::string_view key) const;
    void setValue(std::string_view section, std::string_view key, std::string_view value);

    // The whole file's text, values escaped so that QSettings reads them back.
    [[nodiscard]] std::string text() const;
    // Writes text() through a fresh file beside path, then puts it in place,
    // making the folder if need be.
    [[nodiscard]] Status write(const std::filesystem::path& path) const;

  private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    std::vector<Section> sections_;
};

// One value as QSettings writes it: quoted or bare, with its escapes.
[[nodiscard]] std::string iniValue(std::string_view written);
// The value written so that iniValue() (and QSettings) reads it back.
[[nodiscard]] std::string iniWritten(std::string_view value);

} // namespace lx730
