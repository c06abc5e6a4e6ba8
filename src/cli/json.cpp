#include "cli/json.h"

#include <cstdio>

namespace lx730::cli {

namespace {

uint8_t byteAt(std::string_view text, size_t index) {
    return static_cast<uint8_t>(text[index]);
}

// Length of the well-formed UTF-8 sequence text starts with (by the table of
// well-formed byte sequences of the Unicode standard), or 0.
size_t utf8SequenceLength(std::string_view text) {
    // Example: "é" is C3 A9. Lead C3 is within C2..DF, so the length is 2, and A9 lies within
    // 80..BF, giving 2. Leads C0, C1 and F5 and above are rejected at once.
    const uint8_t lead = byteAt(text, 0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint8_t secondLow = 0x80;
    uint8_t secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        secondHigh = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // The size check comes before any further byteAt, so a sequence cut off at the end of the text
    // gives 0 instead of reading past it.
    if (text.size() < length || byteAt(text, 1) < secondLow || byteAt(text, 1) > secondHigh)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byteAt(text, i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

std::string unicodeEscape(uint8_t byte) {
    char escape[7];
    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
    return escape;
}

std::string escapeAscii(char c) {
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return static_cast<uint8_t>(c) < 0x20 ? unicodeEscape(static_cast<uint8_t>(c))
                                              : std::string(1, c);
    }
}

// Declared ahead because objects and arrays recurse into each other.
void appendValue(std::string& json, const JsonValue& value);

void appendObject(std::string& json, const JsonObject& object) {
    json += '{';
    const char* separator = "";
    for (const auto& [name, value] : object.members) {
        json += separator;
        json += jsonString(name);
        json += ':';
        appendValue(json, value);
        separator = ",";
    }
    json += '}';
}

void appendValue(std::string& json, const JsonValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        json += jsonString(*text);
    } else if (const auto* number = std::get_if<int64_t>(&value)) {
        json += std::to_string(*number);
    } else {
        json += '[';
        const char* separator = "";
        for (const JsonObject& element : std::get<std::vector<JsonObject>>(value)) {
            json += separator;
            appendObject(json, element);
            separator = ",";
        }
        json += ']';
    }
}

} // namespace

std::string toJson(const JsonObject& object) {
    std::string json;
    appendObject(json, object);
    return json;
}

std::string jsonString(std::string_view text) {
    std::string quoted = "\"";
    while (!text.empty()) {
        const size_t length = utf8SequenceLength(text);
        if (length == 1)
            quoted += escapeAscii(text[0]);
        else if (length == 0)
            quoted += unicodeEscape(byteAt(text, 0));
        else
            quoted.append(text.substr(0, length));
        // An invalid byte consumes exactly one byte, so decoding resynchronizes on the next byte.
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return quoted + '"';
}

} // namespace lx730::cli
