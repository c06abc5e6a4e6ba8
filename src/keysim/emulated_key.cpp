#include "keysim/emulated_key.h"

#include "device/md5.h"

#include <algorithm>
#include <ctime>
#include <iterator>

namespace lx730::keysim {

namespace {

constexpr uint16_t kVersionNumber = 0x0100;
constexpr size_t kPasswordBlockSize = 32;
constexpr size_t kDigestSize = 16;
constexpr size_t kSerialAnswerSize = 24; // serial, production date, then zeros

// Made up but fixed, so that tests can compare it: model name, firmware
// version 1.0 and the three zone sizes, high byte first.
constexpr std::array<uint8_t, 16> kInfoBlock{'L',  'X',  '7',  '3',  '0',  0,    1, 0,
                                             0x04, 0x00, 0x02, 0x00, 0x02, 0x00, 0, 0};

std::array<uint8_t, kDigestSize> md5Of(const uint8_t* bytes, size_t length) {
    std::array<uint8_t, kDigestSize> digest{};
    Md5Bytes(bytes, static_cast<int32_t>(length), digest.data());
    return digest;
}

std::array<uint8_t, 3> todaysDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {static_cast<uint8_t>(local.tm_year - 100), static_cast<uint8_t>(local.tm_mon + 1),
            static_cast<uint8_t>(local.tm_mday)};
}

// Position of the command in a per-zone command table, or -1.
int zoneIndexIn(const uint8_t (&codes)[3], uint8_t command) {
    const auto* found = std::find(std::begin(codes), std::end(codes), command);
    return found == std::end(codes) ? -1 : static_cast<int>(found - std::begin(codes));
}

bool isZoneWrite(uint8_t command) {
    return zoneIndexIn(command::kWriteZone, command) >= 0;
}

bool storesBytes(uint8_t command) {
    switch (command) {
    case command::kWriteIdCode:
    case command::kSetManagementDigest:
    case command::kSetManagementDigest2:
    case command::kSetLoginDigest:
    case command::kWriteTdesKey:
        return true;
    default:
        return isZoneWrite(command);
    }
}

bool needsLogin(uint8_t command) {
    switch (command) {
    case command::kWriteIdCode:
    case command::kSetManagementDigest:
    case command::kSetManagementDigest2:
    case command::kSetLoginDigest:
        return true;
    default:
        return isZoneWrite(command) || zoneIndexIn(command::kReadZone, command) >= 0;
    }
}

size_t requestDataSize(uint8_t command, uint8_t parameter) {
    switch (command) {
    case command::kLogin:
    case command::kSetManagementDigest:
    case command::kSetManagementDigest2:
    case command::kWriteIdCode:
        return kPasswordBlockSize;
    case command::kSetLoginDigest:
        return kDigestSize;
    case command::kWriteTdesKey:
        return 24;
    default:
        return isZoneWrite(command) ? std::min<size_t>(parameter, kFrameDataMax) : 0;
    }
}

const uint8_t* requestData(const Frame& request) {
    return request.data() + kFrameDataOffset;
}

uint16_t addressOf(const Frame& frame) {
    return static_cast<uint16_t>(frame[3] << 8 | frame[4]);
}

template <size_t N> void storeData(const Frame& request, std::array<uint8_t, N>& to) {
    std::copy_n(requestData(request), N, to.begin());
}

template <size_t N> std::vector<uint8_t> bytesOf(const std::array<uint8_t, N>& from) {
    return {from.begin(), from.end()};
}

std::vector<uint8_t> littleEndian(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> serialAnswer(const KeyState& state) {
    std::vector<uint8_t> answer(kSerialAnswerSize, 0);
    const auto dateStart = std::copy(state.serial.begin(), state.serial.end(), answer.begin());
    std::copy(state.productionDate.begin(), state.productionDate.end(), dateStart);
    return answer;
}

// The plain request, or nothing when the frame does not decode under the key
// its marker names, or carries a marker its command may not use.
std::optional<Frame> decodeRequest(Frame frame, const FrameKey& key) {
    unscrambleFrame(frame, key);
    const uint8_t requiredMarker =
        frame[1] == command::kChannelKey ? kMarkerFixedKey : kMarkerChannel;
    if (frame[0] != requiredMarker || frameChecksum(frame) != frame[kFrameChecksumIndex])
        return std::nullopt;
    return frame;
}

// What a key with failing flash keeps: the first byte it was sent, inverted.
Frame withCorruptedData(Frame request) {
    request[kFrameDataOffset] = static_cast<uint8_t>(~request[kFrameDataOffset]);
    return request;
}

FrameRecord recordOf(const Frame& request) {
    const uint8_t* data = requestData(request);
    FrameRecord record;
    record.valid = true;
    record.marker = request[0];
    record.command = request[1];
    record.parameter = request[2];
    record.address = addressOf(request);
    record.data.assign(data, data + requestDataSize(request[1], request[2]));
    return record;
}

// Spoils a finished answer as the fault names it; only CorruptChecksum leaves
// the checksum wrong, so the host notices exactly the named fault.
void spoilAnswer(Frame& answer, FaultKind kind) {
    const auto flip = [&answer](size_t index) {
        answer[index] = static_cast<uint8_t>(~answer[index]);
    };
    switch (kind) {
    case FaultKind::CorruptChecksum:
        flip(kFrameChecksumIndex);
        return;
    case FaultKind::WrongMarker:
        flip(0);
        break;
    case FaultKind::WrongCommand:
        flip(1);
        break;
    case FaultKind::WrongNonce:
        flip(5);
        break;
    default:
        return;
    }
    answer[kFrameChecksumIndex] = frameChecksum(answer);
}

} // namespace

struct EmulatedKey::Reply {
    uint8_t status = kStatusSuccess;
    std::vector<uint8_t> data;
};

KeyState factoryState(const std::array<uint8_t, 16>& serial,
                      const std::array<uint8_t, 3>& productionDate) {
    const std::array<uint8_t, kPasswordBlockSize> passwordBlock{'k', 'a', 'v', 'o', 'l'};
    KeyState state;
    state.managementDigest = md5Of(passwordBlock.data(), passwordBlock.size());
    state.managementDigest2 = md5Of(state.managementDigest.data(), state.managementDigest.size());
    state.identificationCode.fill('F');
    state.serial = serial;
    state.productionDate = productionDate;
    state.infoBlock = kInfoBlock;
    return state;
}

KeyState factoryState(std::mt19937& random) {
    std::array<uint8_t, 16> serial{};
    std::generate(serial.begin(), serial.end(),
                  [&random] { return static_cast<uint8_t>(random()); });
    return factoryState(serial, todaysDate());
}

EmulatedKey::EmulatedKey(KeyState state, uint32_t randomSeed)
    : state_(std::move(state)), random_(randomSeed) {}

HidInterfaceInfo EmulatedKey::attributes() const {
    HidInterfaceInfo info;
    info.vendorId = vendorId_;
    info.productId = productId_;
    info.versionNumber = kVersionNumber;
    info.featureReportLength = featureReportLength_;
    return info;
}

void EmulatedKey::setAttributes(uint16_t vendorId, uint16_t productId,
                                uint16_t featureReportLength) {
    vendorId_ = vendorId;
    productId_ = productId;
    featureReportLength_ = featureReportLength;
}

bool EmulatedKey::setFeature(const uint8_t* report, size_t length) {
    if (pulled_ || !carriesFrame(length) || report[0] != 0)
        return false;
    pendingAnswer_.reset();
    pendingStallMs_.reset();
    Frame wire{};
    std::copy_n(report + 1, kFrameSize, wire.begin());
    const std::optional<FrameKey> key = frameKeyFor(wire[0]);
    const std::optional<Frame> request = key ? decodeRequest(wire, *key) : std::nullopt;
    if (!request) {
        refuseFrame(wire[0]);
        return true;
    }
    const std::optional<Fault> fault = takeFault((*request)[1]);
    if (fault && fault->kind == FaultKind::Unplug) {
        pull();
        return false;
    }
    FrameRecord record = recordOf(*request);
    const Reply reply = replyTo(*request, fault);
    record.answeredStatus = reply.status;
    logFrame(std::move(record));
    queueAnswer(*request, reply, *key, fault);
    return true;
}

EmulatedKey::Reply EmulatedKey::replyTo(const Frame& request, const std::optional<Fault>& fault) {
    if (fault && fault->kind == FaultKind::Status)
        return {fault->status, {}};
    if (fault && fault->kind == FaultKind::CorruptWrite)
        return executeAndStore(withCorruptedData(request));
    return executeAndStore(request);
}

EmulatedKey::Reply EmulatedKey::executeAndStore(const Frame& request) {
    if (!flashWriter_)
        return execute(request);
    const KeyState before = state_;
    Reply reply = execute(request);
    if (state_ != before && !flashWriter_(state_)) {
        state_ = before;
        return {status::kFlashWriteFailed, {}};
    }
    return reply;
}

// Drops the older half when full, so that logging stays cheap per frame.
void EmulatedKey::logFrame(FrameRecord record) {
    if (log_.size() == kLogLimit)
        log_.erase(log_.begin(), log_.begin() + kLogLimit / 2);
    log_.push_back(std::move(record));
    ++frameCount_;
}

bool EmulatedKey::getFeature(uint8_t* report, size_t length) {
    if (pulled_ || !carriesFrame(length))
        return false;
    if (pendingStallMs_) {
        if (clock_)
            clock_->sleep(*pendingStallMs_);
        pendingStallMs_.reset();
        return false;
    }
    if (!pendingAnswer_)
        return false;
    report[0] = 0;
    const auto frameEnd = std::copy(pendingAnswer_->begin(), pendingAnswer_->end(), report + 1);
    std::fill(frameEnd, report + length, 0);
    pendingAnswer_.reset();
    return true;
}

void EmulatedKey::addFault(const Fault& fault) {
    faults_.push_back({fault});
}

void EmulatedKey::clearFaults() {
    faults_.clear();
}

void EmulatedKey::pull() {
    pulled_ = true;
    loggedIn_ = false;
    // Losing power loses everything the key keeps in RAM.
    channelKey_.reset();
    pendingAnswer_.reset();
    pendingStallMs_.reset();
}

void EmulatedKey::replug() {
    pulled_ = false;
}

bool EmulatedKey::carriesFrame(size_t length) const {
    return length == featureReportLength_ && length > kFrameSize;
}

std::optional<FrameKey> EmulatedKey::frameKeyFor(uint8_t marker) const {
    if (marker == kMarkerFixedKey)
        return kFixedFrameKey;
    if (marker == kMarkerChannel)
        return channelKey_;
    return std::nullopt;
}

// The key cannot answer what it could not read: the host gets an all-zero
// frame, which fails its checks.
void EmulatedKey::refuseFrame(uint8_t marker) {
    FrameRecord record;
    record.marker = marker;
    logFrame(std::move(record));
    pendingAnswer_ = Frame{};
}

std::optional<Fault> EmulatedKey::takeFault(uint8_t command) {
    std::optional<Fault> applying;
    for (ArmedFault& armed : faults_) {
        const Fault& fault = armed.fault;
        if (fault.command != 0 && fault.command != command)
            continue;
        if (fault.kind == FaultKind::CorruptWrite && !storesBytes(command))
            continue;
        const int match = armed.matches++;
        if (!applying && match >= fault.skip && match - fault.skip < fault.count)
            applying = fault;
    }
    return applying;
}

EmulatedKey::Reply EmulatedKey::execute(const Frame& request) {
    const uint8_t code = request[1];
    if (needsLogin(code) && !loggedIn_)
        return {status::kNotLoggedIn, {}};
    switch (code) {
    case command::kChannelKey:
        return handOutChannelKey();
    case command::kReadDeviceType:
        return {kStatusSuccess, littleEndian(state_.deviceType)};
    case command::kReadIdCode:
        return {kStatusSuccess, bytesOf(state_.identificationCode)};
    case command::kWriteIdCode:
        storeData(request, state_.identificationCode);
        return {};
    case command::kReadSerial:
        return {kStatusSuccess, serialAnswer(state_)};
    case command::kReadInfo:
        return {kStatusSuccess, bytesOf(state_.infoBlock)};
    case command::kLogin:
        return login(request);
    case command::kSetManagementDigest:
        storeData(request, state_.managementDigest);
        return {};
    case command::kSetManagementDigest2:
        storeData(request, state_.managementDigest2);
        return {};
    case command::kSetLoginDigest:
        storeData(request, state_.loginDigest);
        return {};
    case command::kWriteTdesKey:
        storeData(request, state_.tdesKey);
        return {};
    case command::kReadTdesKey:
        return {kStatusSuccess, bytesOf(state_.tdesKey)};
    case command::kLogout:
        loggedIn_ = false;
        return {};
    default:
        return accessZone(request);
    }
}

EmulatedKey::Reply EmulatedKey::login(const Frame& request) {
    const auto& expected = state_.managementDigest;
    loggedIn_ = std::equal(expected.begin(), expected.end(), requestData(request));
    return {loggedIn_ ? kStatusSuccess : status::kWrongPassword, {}};
}

// The answer still goes out under the old key; the new one holds from the next frame.
EmulatedKey::Reply EmulatedKey::handOutChannelKey() {
    FrameKey key{};
    std::generate(key.begin(), key.end(), [this] { return randomByte(); });
    channelKey_ = key;
    return {kStatusSuccess, {key.begin(), key.end()}};
}

EmulatedKey::Reply EmulatedKey::accessZone(const Frame& request) {
    const int readIndex = zoneIndexIn(command::kReadZone, request[1]);
    const int writeIndex = zoneIndexIn(command::kWriteZone, request[1]);
    if (readIndex < 0 && writeIndex < 0)
        return {status::kUnknownCommand, {}};
    const std::span<uint8_t> bytes = zone(static_cast<size_t>(std::max(readIndex, writeIndex)));
    const size_t count = request[2];
    const size_t address = addressOf(request);
    if (count == 0 || count > kFrameDataMax || address + count > bytes.size())
        return {status::kBadParameter, {}};
    const std::span<uint8_t> range = bytes.subspan(address, count);
    if (readIndex >= 0)
        return {kStatusSuccess, {range.begin(), range.end()}};
    std::copy_n(requestData(request), count, range.begin());
    return {};
}

std::span<uint8_t> EmulatedKey::zone(size_t index) {
    switch (index) {
    case 0:
        return state_.zone0;
    case 1:
        return state_.zone1;
    default:
        return state_.zone2;
    }
}

void EmulatedKey::queueAnswer(const Frame& request, const Reply& reply, const FrameKey& key,
                              const std::optional<Fault>& fault) {
    if (fault && fault->kind == FaultKind::DropAnswer)
        return;
    if (fault && fault->kind == FaultKind::Stall) {
        pendingStallMs_ = fault->stallMs;
        return;
    }
    Frame answer = buildAnswer(request, reply);
    if (fault)
        spoilAnswer(answer, fault->kind);
    scrambleFrame(answer, key);
    pendingAnswer_ = answer;
}

Frame EmulatedKey::buildAnswer(const Frame& request, const Reply& reply) {
    Frame answer{};
    std::generate(answer.begin(), answer.end(), [this] { return randomByte(); });
    answer[0] = request[0];
    answer[1] = request[1];
    answer[2] = reply.status;
    answer[5] = request[5];
    answer[6] = request[6];
    std::copy(reply.data.begin(), reply.data.end(), answer.begin() + kFrameDataOffset);
    answer[kFrameChecksumIndex] = frameChecksum(answer);
    return answer;
}

uint8_t EmulatedKey::randomByte() {
    return static_cast<uint8_t>(random_());
}

} // namespace lx730::keysim
