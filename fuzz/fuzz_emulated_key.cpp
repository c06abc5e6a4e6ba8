// The emulated key's command handling: a sequence of reports, raw or framed
// as a host frames them (under the fixed key or the channel key the key
// handed out, logging in with the key's own digest when the input says so),
// each answered or refused without the key breaking its own rules.
#include "device/frame.h"
#include "keysim/emulated_key.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

using namespace lx730;
using keysim::EmulatedKey;

constexpr size_t kReportLength = kFrameSize + 1;
constexpr uint8_t kCommands[] = {
    command::kChannelKey,     command::kReadDeviceType,      command::kReadIdCode,
    command::kWriteIdCode,    command::kReadSerial,          command::kReadInfo,
    command::kLogin,          command::kSetManagementDigest, command::kSetManagementDigest2,
    command::kSetLoginDigest, command::kReadZone[0],         command::kReadZone[1],
    command::kReadZone[2],    command::kWriteZone[0],        command::kWriteZone[1],
    command::kWriteZone[2],   command::kWriteTdesKey,        command::kReadTdesKey,
    command::kLogout,
};

class Host {
  public:
    Host(EmulatedKey& key, FuzzedDataProvider& input) : key_(key), input_(input) {}

    void step() {
        std::array<uint8_t, kReportLength> report{};
        if (input_.ConsumeBool()) {
            const auto raw = input_.ConsumeBytes<uint8_t>(kReportLength);
            std::copy(raw.begin(), raw.end(), report.begin());
            exchange(report, std::nullopt);
            return;
        }
        Frame frame{};
        const auto bytes = input_.ConsumeBytes<uint8_t>(kFrameSize);
        std::copy(bytes.begin(), bytes.end(), frame.begin());
        // Only the channel key request goes under the fixed key, and every
        // other command needs the channel key it hands out.
        frame[1] = channelKey_ ? input_.PickValueInArray(kCommands) : command::kChannelKey;
        const bool fixed = frame[1] == command::kChannelKey;
        if (frame[1] == command::kLogin && input_.ConsumeBool()) {
            const auto& digest = key_.state().managementDigest;
            std::copy(digest.begin(), digest.end(), frame.begin() + kFrameDataOffset);
        }
        frame[0] = fixed ? kMarkerFixedKey : kMarkerChannel;
        frame[kFrameChecksumIndex] = frameChecksum(frame);
        const FrameKey key = fixed ? kFixedFrameKey : *channelKey_;
        Frame wire = frame;
        scrambleFrame(wire, key);
        std::copy(wire.begin(), wire.end(), report.begin() + 1);
        exchange(report, std::make_pair(frame, key));
    }

  private:
    void exchange(std::array<uint8_t, kReportLength>& report,
                  const std::optional<std::pair<Frame, FrameKey>>& framed) {
        const keysim::KeyState before = key_.state();
        if (!key_.setFeature(report.data(), report.size()))
            return;
        report.fill(0xEE);
        const bool answered = key_.getFeature(report.data(), report.size());
        if (!framed || !answered)
            return;
        const auto& [request, frameKey] = *framed;
        Frame answer{};
        std::copy_n(report.begin() + 1, kFrameSize, answer.begin());
        unscrambleFrame(answer, frameKey);
        // A well-formed request gets a checked answer that echoes it.
        if (frameChecksum(answer) != answer[kFrameChecksumIndex] || answer[0] != request[0] ||
            answer[1] != request[1] || answer[5] != request[5] || answer[6] != request[6])
            std::abort();
        // A refusal changes nothing the key keeps.
        if (answer[2] != kStatusSuccess && key_.state() != before)
            std::abort();
        if (request[1] == command::kChannelKey && answer[2] == kStatusSuccess)
            channelKey_ = FrameKey{answer[kFrameDataOffset], answer[kFrameDataOffset + 1],
                                   answer[kFrameDataOffset + 2], answer[kFrameDataOffset + 3]};
    }

    EmulatedKey& key_;
    FuzzedDataProvider& input_;
    std::optional<FrameKey> channelKey_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    EmulatedKey key(keysim::factoryState({}, {24, 1, 1}), 1);
    Host host(key, input);
    while (input.remaining_bytes() > 0)
        host.step();
    return 0;
}
