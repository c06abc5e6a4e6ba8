#include "device/protocol.h"

#include "device/frame.h"
#include "device/transport.h"

#include <algorithm>

namespace lx730 {

namespace {

// How one exchange of a frame ended; every failure has recorded its code.
enum class Transact {
    Ok,
    NoLock,
    ExchangeFailed,
    BadChecksum,
    WrongEcho, // marker or command code differs from the request's
    WrongNonce,
    DeviceStatus, // the key refused the command
};

constexpr size_t kNonceFirst = 5;
constexpr size_t kNonceSecond = 6;

// Unset bytes keep values that vary from frame to frame, so that no two frames
// look alike, even two built within one millisecond: one tick count per frame,
// stirred with a frame counter, seeds a xorshift stream. The key only echoes
// these bytes, so they need not be unpredictable.
void fillFrame(Frame& frame) {
    static uint32_t framesFilled = 0;
    constexpr uint32_t kGoldenRatio = 0x9E3779B9;
    uint32_t state = libraryClock().tickCount() ^ (++framesFilled * kGoldenRatio);
    state |= 1; // xorshift never leaves zero
    for (size_t i = 0; i < kFrameSize; i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (size_t b = 0; b < 4; ++b)
            frame[i + b] = static_cast<uint8_t>(state >> (8 * b));
    }
}

Transact transact(int index, const FrameKey& key, const Frame& request, Frame& answer) {
    const Frame sent = wireFrame(request, key);
    if (!lockExchange(kExchangeLockTimeoutMs)) {
        recordError(LX730_E_MUTEX_TIMEOUT);
        return Transact::NoLock;
    }
    if (exchange(index, sent.data(), answer.data(), 0, kFrameSize) != FrameExchange::Done) {
        recordError(LX730_E_FRAME_EXCHANGE);
        unlockExchange();
        return Transact::ExchangeFailed;
    }
    unlockExchange();
    unscrambleFrame(answer, key);
    if (frameChecksum(answer) != answer[kFrameChecksumIndex]) {
        recordError(LX730_E_CHECKSUM);
        return Transact::BadChecksum;
    }
    if (answer[0] != request[0]) {
        recordError(LX730_E_MARKER);
        return Transact::WrongEcho;
    }
    if (answer[1] != request[1]) {
        recordError(LX730_E_COMMAND);
        return Transact::WrongEcho;
    }
    if (answer[kNonceFirst] != request[kNonceFirst] ||
        answer[kNonceSecond] != request[kNonceSecond]) {
        recordError(LX730_E_NONCE);
        return Transact::WrongNonce;
    }
    if (answer[2] != kStatusSuccess) {
        mapDeviceStatus(answer[2]);
        return Transact::DeviceStatus;
    }
    clearErrors();
    return Transact::Ok;
}

// Up to five attempts with a pause after each failure. A refusal by the key
// itself is final when stopOnDeviceStatus is set: asking again changes nothing.
bool transactWithRetries(int index, const FrameKey& key, const Frame& request, Frame& answer,
                         bool stopOnDeviceStatus) {
    for (int attempt = 0; attempt < kAttemptsPerCommand; ++attempt) {
        const Transact result = transact(index, key, request, answer);
        if (result == Transact::Ok)
            return true;
        if (stopOnDeviceStatus && result == Transact::DeviceStatus)
            return false;
        libraryClock().sleep(kRetryPauseMs);
    }
    return false;
}

bool fitsFrame(size_t dataLength, size_t answerLength) {
    if (dataLength <= kFrameDataMax && answerLength <= kFrameDataMax)
        return true;
    recordError(LX730_E_ARGUMENT);
    return false;
}

// Opens the key's slot on first use after a search.
bool ensureOpened(int index) {
    KeyStateEntry& entry = keyState(index);
    if (entry.loginStatus != login::kNotOpened)
        return true;
    if (openSlot(index) != SlotOpening::Opened) {
        recordError(LX730_E_KEY_OPEN);
        return false;
    }
    entry.loginStatus = login::kOpened;
    return true;
}

Frame buildRequest(const RequestFields& fields) {
    Frame fill;
    fillFrame(fill);
    return requestFrame(fill, fields);
}

// One command under key; the answer's first answer.size() data bytes go to answer.
bool carryOut(int index, const FrameKey& key, const RequestFields& fields,
              std::span<uint8_t> answer, bool stopOnDeviceStatus) {
    if (!fitsFrame(fields.data.size(), answer.size()))
        return false;
    const Frame request = buildRequest(fields);
    Frame answerFrame;
    fillFrame(answerFrame);
    if (!transactWithRetries(index, key, request, answerFrame, stopOnDeviceStatus))
        return false;
    std::copy_n(answerFrame.begin() + kFrameDataOffset, answer.size(), answer.begin());
    clearErrors();
    return true;
}

int unknownHandle() {
    recordError(LX730_E_UNKNOWN_HANDLE);
    return step::kUnknownHandle;
}

// The slot of a handle; -1, with the unknown handle recorded, for none.
int slotOf(KeyHandle handle) {
    const int index = lookUpHandle(handle);
    if (index < 0)
        (void)unknownHandle();
    return index;
}

} // namespace

int openChannel(KeyHandle handle) {
    const int index = lookUpHandle(handle);
    if (index < 0)
        return unknownHandle();
    if (!ensureOpened(index))
        return step::kNotOpened;
    std::array<uint8_t, 4> channelKey{};
    if (!fixedKeyCommand(handle, {.command = command::kChannelKey}, channelKey)) {
        recordError(LX730_E_NO_CHANNEL_KEY);
        return step::kFailed;
    }
    keyState(index).channelKey = channelKey;
    clearErrors();
    return step::kOk;
}

int reuseLastChannel(KeyHandle handle) {
    const int index = lookUpHandle(handle);
    if (index < 0)
        return unknownHandle();
    return ensureOpened(index) ? step::kOk : step::kNotOpened;
}

bool fixedKeyCommand(KeyHandle handle, RequestFields fields, std::span<uint8_t> answer) {
    const int index = slotOf(handle);
    if (index < 0 || !ensureOpened(index))
        return false;
    fields.marker = kMarkerFixedKey;
    return carryOut(index, kFixedFrameKey, fields, answer, false);
}

bool channelCommand(KeyHandle handle, RequestFields fields, std::span<uint8_t> answer) {
    const int index = slotOf(handle);
    if (index < 0)
        return false;
    fields.marker = kMarkerChannel;
    return carryOut(index, keyState(index).channelKey, fields, answer, true);
}

uint8_t loginStatusOf(KeyHandle handle) {
    const int index = lookUpHandle(handle);
    if (index < 0) {
        recordError(LX730_E_UNKNOWN_HANDLE);
        return login::kNotOpened;
    }
    return keyState(index).loginStatus;
}

void setLoginStatus(KeyHandle handle, uint8_t status) {
    if (const int index = lookUpHandle(handle); index >= 0)
        keyState(index).loginStatus = status;
}

void mapDeviceStatus(uint8_t status) {
    const auto* found =
        std::find_if(kDeviceStatusCodes.begin(), kDeviceStatusCodes.end(),
                     [&](const DeviceStatusCode& row) { return row.status == status; });
    recordError(found != kDeviceStatusCodes.end() ? found->code : kOtherDeviceStatusCode);
}

} // namespace lx730
