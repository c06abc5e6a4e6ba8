/*
 * Builds request frames and readies them for the wire: requestFrame lays the fields over a fill
 * frame, and wireFrame stores the checksum of the plain bytes, then scrambles.
 */
#include "device/frame.h"

#include <algorithm>

namespace lx730 {

namespace {
constexpr uint8_t kChainStart = 0x5E;
}

uint8_t frameChecksum(const Frame& frame) {
    uint8_t x = 0;
    for (size_t i = 0; i < kFrameChecksumIndex; ++i)
        x ^= frame[i];
    return static_cast<uint8_t>(~x);
}

// Byte 0 stays plain, and each later byte becomes the previous scrambled byte XOR a key byte
// (cycling every 4) XOR itself, so a change carries forward. With key[0] 0x01 and frame[1] 0x10,
// byte 1 becomes 0x5E^0x01^0x10 = 0x4F.
void scrambleFrame(Frame& frame, const FrameKey& key) {
    uint8_t c = kChainStart;
    for (size_t j = 1; j < kFrameSize; ++j) {
        c = static_cast<uint8_t>(c ^ key[(j - 1) % 4] ^ frame[j]);
        frame[j] = c;
    }
}

void unscrambleFrame(Frame& frame, const FrameKey& key) {
    uint8_t prev = kChainStart;
    for (size_t j = 1; j < kFrameSize; ++j) {
        const uint8_t c = frame[j];
        frame[j] = static_cast<uint8_t>(prev ^ key[(j - 1) % 4] ^ c);
        prev = c;
    }
}

Frame requestFrame(const Frame& fill, const RequestFields& fields) {
    Frame request = fill;
    request[0] = fields.marker;
    request[1] = fields.command;
    request[2] = fields.parameter;
    if (fields.address) {
        request[3] = static_cast<uint8_t>(*fields.address >> 8);
        request[4] = static_cast<uint8_t>(*fields.address);
    }
    std::copy(fields.data.begin(), fields.data.end(), request.begin() + kFrameDataOffset);
    return request;
}

Frame wireFrame(const Frame& request, const FrameKey& key) {
    Frame wire = request;
    wire[kFrameChecksumIndex] = frameChecksum(wire);
    scrambleFrame(wire, key);
    return wire;
}

} // namespace lx730
