// The little JSON the tool prints: objects of strings, integers and arrays of objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lx730::cli {

struct JsonObject;
using JsonValue = std::variant<std::string, int64_t, std::vector<JsonObject>>;

// Members keep the order they were added in.
struct JsonObject {
    std::vector<std::pair<std::string, JsonValue>> members;

    void add(std::string name, JsonValue value) {
        members.emplace_back(std::move(name), std::move(value));
    }
};

std::string toJson(const JsonObject& object);

// A quoted JSON string. Quotes, backslashes and control characters are escaped;
// a byte that is not part of well-formed UTF-8 is written as \u00XX, so the
// output is valid JSON whatever the input.
std::string jsonString(std::string_view text);

} // namespace lx730::cli
