/*
 * Turns a KeyState into the versioned text format and back. formatKeyState writes the format line,
 * then one "name value" line per field in the order forEachField visits them. parseKeyState checks
 * the format line, gathers the remaining lines into a name-to-value map, then walks the same field
 * list and takes each field out of the map, so any names left over are unknown ones. Because both
 * directions share forEachField, a field added there is written and also required on reading.
 */
#include "keysim/key_state_file.h"

#include "base/hex.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

namespace lx730::keysim {

namespace {

constexpr std::string_view kFormatName = "lx730-keysim-state";
constexpr std::string_view kFormatVersion = "1";

// Every field of the state with its name in the file.
template <typename State, typename Visit> void forEachField(State& state, Visit visit) {
    visit("device-type", state.deviceType);
    visit("management-digest", state.managementDigest);
    visit("management-digest2", state.managementDigest2);
    visit("login-digest", state.loginDigest);
    visit("identification-code", state.identificationCode);
    visit("zone0", state.zone0);
    visit("zone1", state.zone1);
    visit("zone2", state.zone2);
    visit("tdes-key", state.tdesKey);
    visit("serial", state.serial);
    visit("production-date", state.productionDate);
    visit("info-block", state.infoBlock);
}

// Most significant byte first, always eight digits: 0x00000053 becomes bytes 00 00 00 53 and the
// text "00000053".
std::string fieldText(uint32_t value) {
    const std::array<uint8_t, 4> bytes{
        static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return toHex(bytes);
}

template <size_t N> std::string fieldText(const std::array<uint8_t, N>& bytes) {
    return toHex(bytes);
}

// False unless the text is exactly two lowercase digits a byte.
bool parseHex(std::string_view text, std::span<uint8_t> bytes) {
    // Qualified because this local parseHex hides the library one; the size check below then
    // rejects a value with too few or too many bytes for the field, such as 15 bytes for a 16-byte
    // field.
    const auto parsed = lx730::parseHex(text, {.digits = HexCase::LowerOnly});
    if (!parsed || parsed->size() != bytes.size())
        return false;
    std::copy(parsed->begin(), parsed->end(), bytes.begin());
    return true;
}

// Inverse of fieldText(uint32_t): "00000053" gives bytes 00 00 00 53 and the value 0x53.
bool parseHex(std::string_view text, uint32_t& value) {
    std::array<uint8_t, 4> bytes{};
    if (!parseHex(text, bytes))
        return false;
    value =
        uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
    return true;
}

// std::less<> lets find() take the visitor's const char* name without building a std::string.
std::map<std::string, std::string, std::less<>> fieldLines(std::istream& lines) {
    std::map<std::string, std::string, std::less<>> fields;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        // The name ends at the first space; everything after it is the value, so a value with more
        // spaces fails parseHex later rather than here.
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            throw std::runtime_error("line without a value: " + line);
        std::string name = line.substr(0, space);
        // A repeated name throws instead of letting the later line win.
        if (!fields.emplace(name, line.substr(space + 1)).second)
            throw std::runtime_error("field " + name + " given twice");
    }
    return fields;
}

// A line naming the format with another version is reported separately, so "lx730-keysim-state 2"
// gives "unsupported version 2" rather than "not a key state file".
void checkFormatLine(const std::string& line) {
    const std::string expected = std::string(kFormatName) + ' ' + std::string(kFormatVersion);
    if (line == expected)
        return;
    if (line.starts_with(std::string(kFormatName) + ' '))
        throw std::runtime_error("unsupported version " + line.substr(kFormatName.size() + 1));
    throw std::runtime_error("not a key state file");
}

} // namespace

std::string formatKeyState(const KeyState& state) {
    std::string text = std::string(kFormatName) + ' ' + std::string(kFormatVersion) + '\n';
    forEachField(state, [&text](const char* name, const auto& field) {
        text += std::string(name) + ' ' + fieldText(field) + '\n';
    });
    return text;
}

KeyState parseKeyState(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string formatLine;
    // On empty text formatLine stays empty and checkFormatLine reports that it is not a key state
    // file.
    std::getline(lines, formatLine);
    checkFormatLine(formatLine);
    auto fields = fieldLines(lines);
    KeyState state;
    // Fields are checked in list order, so the first missing or malformed one in that order is the
    // one reported.
    forEachField(state, [&fields](const char* name, auto& field) {
        const auto found = fields.find(name);
        if (found == fields.end())
            throw std::runtime_error(std::string("field ") + name + " missing");
        if (!parseHex(found->second, field))
            throw std::runtime_error(std::string("field ") + name + " has a wrong value");
        // Erasing each field it uses leaves only unknown names in the map for the check below.
        fields.erase(found);
    });
    if (!fields.empty())
        throw std::runtime_error("unknown field " + fields.begin()->first);
    return state;
}

} // namespace lx730::keysim
