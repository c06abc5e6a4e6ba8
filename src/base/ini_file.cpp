/*
 * Holds an INI settings file as ordered sections of key and value entries, and converts between
 * its text and those entries. read checks the file's kind and size, then parse splits the lines,
 * opens a section at each bracketed header and unescapes each value with iniValue. value and
 * setValue find sections by their bracketed header text. text() writes back each section that has
 * entries, escaping values with iniWritten, and write puts that text in place through a ".new"
 * file and a rename.
 */
#include "base/ini_file.h"

#include "base/hex.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace lx730 {

namespace {

// Blanks here are spaces, tabs and carriage returns, so "  a b\r" gives "a b"; an all-blank text
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Code points QSettings writes as \x escapes, as UTF-8.
void appendUtf8(std::string& out, unsigned codePoint) {
    // At most four hex digits reach this, so three bytes cover every code point: 0x00E9 becomes
    // 0xC3 0xA9.
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The letters of one-letter escapes and the characters they stand for.
constexpr std::pair<char, char> kEscapes[] = {
    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
    {'t', '\t'}, {'v', '\v'}, {'0', '\0'}, {'"', '"'},  {'\\', '\\'},
};

// A letter with no entry in kEscapes stands for itself, so "\q" reads as "q".
char unescaped(char letter) {
    for (const auto& [escapeLetter, character] : kEscapes)
        if (escapeLetter == letter)
            return character;
    return letter;
}

// Maps back the other way; nothing for a character that has no one-letter escape.
std::optional<char> escapeLetterOf(char character) {
    for (const auto& [escapeLetter, escapedCharacter] : kEscapes)
        if (escapedCharacter == character)
            return escapeLetter;
    return std::nullopt;
}

// Reads \xHHHH at text[at] (after the x); returns the digits' count.
size_t hexEscape(std::string_view text, size_t at, std::string& out) {
    unsigned codePoint = 0;
    size_t digits = 0;
    // Reads at most four digits and stops at the first non-digit: in "\x41z" it reads "41",
    // appends "A" and returns 2. With no digit at all it appends a zero byte and returns 0.
    for (; digits < 4 && at + digits < text.size(); ++digits) {
        const std::optional<uint8_t> value = hexDigitValue(text[at + digits]);
        if (!value)
            break;
        codePoint = codePoint * 16 + *value;
    }
    appendUtf8(out, codePoint);
    return digits;
}

void appendHexEscape(std::string& out, unsigned char character) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    // A byte below 16 gets a single digit: 0x07 is written "\x7".
    if (character >= 16)
        out += kDigits[character >> 4];
    out += kDigits[character & 0x0F];
}

std::string sectionHeader(std::string_view section) {
    // Headers are stored with their brackets, as parse keeps the whole header line, so lookups
    // compare against "[name]".
    return "[" + std::string(section) + "]";
}

} // namespace

std::string iniValue(std::string_view written) {
    // The quote characters themselves are never copied into the value. For `"a;b" ; note`, the
    // quoted ';' is kept, the blank after the closing quote is dropped when kept is cut back, and
    // the value is "a;b".
    written = trimmed(written);
    std::string value;
    // Blanks before a comment are no part of the value, unless quoted or escaped.
    size_t kept = 0;
    bool quoted = false;
    for (size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < written.size()) {
            // The character after the backslash is consumed here, so an escaped quote or semicolon
            // never toggles quoting or starts a comment.
            const char letter = written[++i];
            if (letter == 'x')
                i += hexEscape(written, i + 1, value);
            else
                value += unescaped(letter);
        } else if (c == ';' && !quoted) {
            value.resize(kept); // a comment follows
            break;
        } else {
            value += c;
            if (quoted || (c != ' ' && c != '\t'))
                kept = value.size();
            continue;
        }
        // A quote or an escape also counts as kept, so blanks before it survive a comment cut.
        kept = value.size();
    }
    // "@" starts QSettings' own value types; a text starting with it is doubled.
    if (value.starts_with("@@"))
        value.erase(0, 1);
    return value;
}

std::string iniWritten(std::string_view value) {
    // A value that starts with "@" gets another, which iniValue drops again when reading.
    std::string written = value.starts_with('@') ? "@" : "";
    // After \0 or \xHH a digit would be read as part of the escape: escaped too.
    bool escapeNextDigit = false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // A digit that follows such an escape is itself written as \xHH: "\x1" followed by "5" is
        // written "\x1\x35". The flag stays set, so each later digit in a row is escaped too.
        if (escapeNextDigit && hexDigitValue(c)) {
            appendHexEscape(written, byte);
            continue;
        }
        escapeNextDigit = false;
        if (const auto letter = escapeLetterOf(c)) {
            written += '\\';
            written += *letter;
            escapeNextDigit = c == '\0';
        } else if (byte < 0x20) {
            appendHexEscape(written, byte);
            escapeNextDigit = true;
        } else {
            written += c;
        }
    }
    // Decided on the raw value: a ';', ',' or '=' anywhere, or a blank at either end, puts the
    // whole written text in quotes.
    const bool needsQuotes = value.find_first_of(";,=") != std::string_view::npos ||
                             value.starts_with(' ') || value.ends_with(' ');
    return needsQuotes ? '"' + written + '"' : written;
}

Status IniFile::read(const std::filesystem::path& path) {
    // Cleared first, so every refusal below leaves the file empty.
    sections_.clear();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Checked before the error, so a missing file is success whatever the error code holds.
    if (status.type() == std::filesystem::file_type::not_found)
        return {};
    const std::string name = path.string();
    if (error)
        return Status::failure(name + ": " + error.message());
    if (status.type() != std::filesystem::file_type::regular)
        return Status::failure(name + ": not a regular file");
    std::ifstream file(path, std::ios::binary);
    // One byte over the limit is read so that a file larger than the limit can be told from one
    // exactly at it: a file of 1048577 bytes fills the buffer and is refused.
    std::string text(kMaxFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read only sets eof and fail, so only a stream that is bad or never opened counts as
    // a read failure.
    if (file.bad() || !file.is_open())
        return Status::failure(name + ": cannot be read");
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxFileSize)
        return Status::failure(name + ": larger than " + std::to_string(kMaxFileSize) + " bytes");
    parse(text);
    return {};
}

void IniFile::parse(std::string_view text) {
    // The first, unnamed section holds keys that come before any header, and it is written back
    // with no header line.
    sections_.assign(1, Section{}); // keys before any section header
    while (!text.empty()) {
        // A text with no final newline gives npos here, which the min turns into the text's size,
        // so the last line is still read.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.starts_with('[')) {
            // The whole trimmed line is the name, brackets included. A header seen twice makes a
            // second section; value() searches each same-named section in order.
            sections_.push_back({std::string(line), {}});
            continue;
        }
        const auto equals = line.find('=');
        // A line with no '=' is neither a header nor an entry and is skipped.
        if (equals == std::string_view::npos)
            continue;
        const std::string key(trimmed(line.substr(0, equals)));
        std::vector<Entry>& entries = sections_.back().entries;
        // The first of a key counts, as QSettings reads it.
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const Entry& entry) { return entry.key == key; }))
            entries.push_back({key, iniValue(line.substr(equals + 1))});
    }
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::string header = sectionHeader(section);
    for (const Section& candidate : sections_) {
        if (candidate.name != header)
            continue;
        for (const Entry& entry : candidate.entries)
            if (entry.key == key)
                return entry.value;
    }
    return std::nullopt;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string header = sectionHeader(section);
    auto found = std::find_if(sections_.begin(), sections_.end(),
                              [&](const Section& candidate) { return candidate.name == header; });
    // A section that is missing is added at the end, so its header goes after every existing
    // section in text().
    if (found == sections_.end())
        found = sections_.insert(sections_.end(), Section{header, {}});
    for (Entry& entry : found->entries) {
        if (entry.key == key) {
            entry.value = value;
            return;
        }
    }
    found->entries.push_back({std::string(key), std::string(value)});
}

std::string IniFile::text() const {
    std::string text;
    for (const Section& section : sections_) {
        // A section with no entries is left out, header and all, which also drops the leading
        // unnamed section when it is empty.
        if (section.entries.empty())
            continue;
        // Sections after the first are separated by a blank line.
        if (!text.empty())
            text += '\n';
        if (!section.name.empty())
            text += section.name + '\n';
        for (const Entry& entry : section.entries)
            text += entry.key + '=' + iniWritten(entry.value) + '\n';
    }
    return text;
}

Status IniFile::write(const std::filesystem::path& path) const {
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::path fresh = path;
    fresh += ".new";
    {
        std::ofstream file(fresh, std::ios::binary | std::ios::trunc);
        file << text();
        file.flush();
        if (!file)
            return Status::failure(fresh.string() + ": cannot be written");
    }
    // The rename replaces any file already at path.
    std::filesystem::rename(fresh, path, error);
    if (error)
        return Status::failure(path.string() + ": " + error.message());
    return {};
}

} // namespace lx730
