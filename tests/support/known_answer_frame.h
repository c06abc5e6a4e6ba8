// A known-answer frame (tests/device/data) read into its parts.
#pragma once

#include "device/frame.h"

#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lx730::testing {

// Each field comes from the line of the same name; address keeps RequestFields' default and data
// stays empty when the file says none.
struct KnownAnswerFrame {
    std::vector<uint8_t> key;
    Frame fill{};
    RequestFields fields;
    std::vector<uint8_t> data;
    Frame request{};
    Frame wire{};
};

inline std::vector<uint8_t> bytesOfHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Two digits per byte, so "0aff" gives {0x0a, 0xff}; an odd last digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline Frame frameOfHex(const std::string& hex) {
    const std::vector<uint8_t> bytes = bytesOfHex(hex);
    if (bytes.size() != kFrameSize)
        throw std::runtime_error("not a whole frame: " + hex);
    Frame frame;
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    return frame;
}

inline KnownAnswerFrame parseKnownAnswerFrame(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string name, value;
    // Pairs are whitespace-separated, and a later duplicate name replaces the earlier one; a name
    // starting with # marks a comment whose line is skipped.
    while (lines >> name >> value)
        if (name[0] != '#')
            values[name] = value;
        else
            std::getline(lines, value);
    KnownAnswerFrame frame;
    // values.at throws std::out_of_range when a line is missing, and the .at(0) calls throw when a
    // byte field is empty.
    frame.key = bytesOfHex(values.at("key"));
    frame.fill = frameOfHex(values.at("fill"));
    frame.fields.marker = bytesOfHex(values.at("marker")).at(0);
    frame.fields.command = bytesOfHex(values.at("command")).at(0);
    frame.fields.parameter = bytesOfHex(values.at("parameter")).at(0);
    if (values.at("address") != "none")
        frame.fields.address = static_cast<uint16_t>(std::stoul(values.at("address"), nullptr, 16));
    if (values.at("data") != "none")
        frame.data = bytesOfHex(values.at("data"));
    frame.request = frameOfHex(values.at("request"));
    frame.wire = frameOfHex(values.at("wire"));
    return frame;
}

} // namespace lx730::testing
