#include "device/frame.h"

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

} // namespace lx730
