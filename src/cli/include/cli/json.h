// The little JSON the tool prints: objects of strings, integers and arrays of objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace lx730::cli {

struct JsonObject;
using JsonValue = std::variant<std::string, int64_t, std::vector<JsonObject>>;

// Members keep the order they were added in.
struct JsonObject {
    std::vector<std::pair<std::string, JsonValue>> members;

    // The value is built in place: moving a whole variant holding a vector
    // trips a false "maybe uninitialized" warning in GCC 12 at -O2.
    template <typename Value> void add(std::string name, Value&& value) {
        members.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(name)),
                             std::forward_as_tuple(std::forward<Value>(value)));
    }
};

std::string toJson(const JsonObject& object);

// A quoted JSON string. Quotes, backslashes and control characters are escaped;
// a byte that is not part of well-formed UTF-8 is written as \u00XX, so the
// output is valid JSON whatever the input.
std::string jsonString(std::string_view text);

} // namespace lx730::cli
