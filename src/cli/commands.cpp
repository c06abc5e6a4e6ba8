#include "cli/commands.h"

#include "base/hex.h"
#include "cli/cli.h"
#include "cli/journal_command.h"
#include "cli/key_text.h"
#include "cli/produce.h"
#include "device/exchange_lock_trouble.h"
#include "device/key_summary.h"
#include "device/zones.h"
#include "lx730/lx730.h"

#include <algorithm>
#include <cstring>

namespace lx730::cli {

namespace {

constexpr size_t kHexLineBytes = 16;

// The calls of message() stand in free functions that return no std:: type:
// lupdate would file them under the class's or "std" as their context, and
// the tool looks its texts up under lx730::cli (cli_translations_complete checks).
// The lock is named where it stood in the way, whatever code the operation
// returns: a search that lists no key for it returns its own 1.
Message failure(const Message& operation, int32_t result) {
    const LockTrouble trouble = lastOperationLockTrouble();
    const Message cause = trouble == LockTrouble::None
                              ? resultCodeMessage(result)
                              : libraryMessage([trouble](int32_t language) {
                                    return lockTroubleMessage(trouble, language);
                                });
    return message("%1 failed: %2 (result code %3)", {operation, cause, std::to_string(result)});
}

std::string labelled(const Message& label, const std::string& text, const std::string& encoding) {
    return terminalMessage(colonAfter(label).shown, encoding) + text + "\n";
}

// One command on one key, collecting its outcome.
class Run {
  public:
    Run(const Request& what, KeyHandle on, const std::string& encoding, Outcome& into)
        : request(what), handle(on), encoding_(encoding), outcome_(into) {}

    // Whether the operation succeeded; only the first failure is kept.
    bool step(int32_t result, const Message& operation) {
        if (result != 0 && outcome_.result == 0) {
            outcome_.result = result;
            outcome_.error = failure(operation, result);
        }
        return result == 0;
    }

    // A field that a person reads as "label: text"; name is its JSON name.
    void show(const std::string& name, const Message& label, const std::string& text) {
        outcome_.fields.add(name, text);
        outcome_.output += labelled(label, text, encoding_);
    }

    // A text the key holds, as GBK bytes.
    void showKeyText(const std::string& name, const Message& label, std::string_view gbk) {
        outcome_.fields.add(name, utf8Text(gbk));
        outcome_.output += labelled(label, terminalText(gbk, encoding_), encoding_);
    }

    // A field that a person gets bare, on a line of its own.
    void print(const std::string& name, const std::string& text) {
        outcome_.fields.add(name, text);
        outcome_.output += text + "\n";
    }

    Outcome& outcome() { return outcome_; }
    const std::string& encoding() const { return encoding_; }

    const Request& request;
    const KeyHandle handle;

  private:
    const std::string& encoding_;
    Outcome& outcome_;
};

// Up to the first zero byte: shorter codes are padded with zeros.
std::string_view idCodeText(const char (&code)[LX730_ID_CODE_SIZE]) {
    return {code, strnlen(code, sizeof code)};
}

std::string hexLines(const std::vector<uint8_t>& bytes) {
    std::string lines;
    for (size_t at = 0; at < bytes.size(); at += kHexLineBytes) {
        const size_t count = std::min(kHexLineBytes, bytes.size() - at);
        lines += toHex({bytes.data() + at, count}) + "\n";
    }
    return lines;
}

bool readSerial(Run& run, KeyHandle handle, char (&serial)[33]) {
    return run.step(KeyGetSerialNumber(handle, serial), message("serial number read"));
}

bool readIdCode(Run& run, KeyHandle handle, char (&code)[LX730_ID_CODE_SIZE]) {
    return run.step(KeyGetIdentificationCode(handle, code), message("identification code read"));
}

// A key search leaves every key closed, and the 3DES operations only use a
// channel that an earlier operation opened; reading the serial number opens one.
bool openChannel(Run& run) {
    char serial[33];
    return readSerial(run, run.handle, serial);
}

void listKeys(Run& run, const KeyHandle* handles, int32_t count) {
    std::vector<JsonObject> keys;
    for (int32_t index = 0; index < count; ++index) {
        char serial[33];
        char code[LX730_ID_CODE_SIZE];
        if (!readSerial(run, handles[index], serial) || !readIdCode(run, handles[index], code))
            break;
        JsonObject key;
        key.add("index", int64_t{index});
        key.add("serial", serial);
        key.add("idCode", utf8Text(idCodeText(code)));
        keys.push_back(std::move(key));
        run.outcome().output += std::to_string(index) + " " + serial + " " +
                                terminalText(idCodeText(code), run.encoding()) + "\n";
    }
    run.outcome().fields.add("keys", std::move(keys));
}

Message readName(SummaryRead read) {
    switch (read) {
    case SummaryRead::Info:
        return message("information read");
    case SummaryRead::Serial:
        return message("serial number read");
    case SummaryRead::IdCode:
        return message("identification code read");
    }
    return Message("");
}

void showInfo(Run& run) {
    const KeySummary summary = readKeySummary(run.handle, OnReadFailure::Stop);
    if (!run.step(summary.result, readName(summary.failedRead)))
        return;
    run.show("model", message("model"), summary.model);
    run.show("storageSize", message("storage size"), summary.storageSize);
    run.show("productionDate", message("production date"), summary.productionDate);
    run.show("serial", message("serial number"), summary.serial);
    run.showKeyText("idCode", message("identification code"), summary.idCode);
}

void setManagementPassword(Run& run) {
    run.step(KeySetManagementPassword(run.handle, run.request.newManagementPassword.c_str()),
             message("management password change"));
}

void setLoginPassword(Run& run) {
    char loginPassword[33] = {};
    if (run.step(KeySetLoginPassword(run.handle, run.request.managementPassword.c_str(),
                                     run.request.text.c_str(), loginPassword),
                 message("login password programming")))
        run.print("loginPassword", loginPassword);
}

void setIdCode(Run& run) {
    run.step(KeySetIdentificationCode(run.handle, run.request.text.c_str()),
             message("identification code write"));
}

void readZone(Run& run) {
    const ZoneAccess& zone = kZones[static_cast<size_t>(run.request.zone)];
    std::vector<uint8_t> bytes(static_cast<size_t>(zone.size));
    if (!run.step(zone.read(run.handle, 0, zone.size, bytes.data()), message("zone read")))
        return;
    run.outcome().fields.add("hex", toHex(bytes));
    run.outcome().output +=
        run.request.raw ? std::string(bytes.begin(), bytes.end()) : hexLines(bytes);
}

void writeZone(Run& run) {
    const std::vector<uint8_t>& bytes = run.request.data;
    run.step(kZones[static_cast<size_t>(run.request.zone)].write(
                 run.handle, 0, static_cast<int32_t>(bytes.size()), bytes.data()),
             message("zone write"));
}

void set3DesKey(Run& run) {
    if (openChannel(run))
        run.step(KeySet3DesKey(run.handle, run.request.data.data()), message("3DES key write"));
}

void runTripleDes(Run& run) {
    const bool encrypt = run.request.command == Command::Encrypt;
    std::vector<uint8_t> data = run.request.data;
    const auto length = static_cast<int32_t>(data.size());
    const uint8_t* iv = run.request.iv.data();
    if (!openChannel(run) ||
        !run.step(encrypt ? Key3DesEncrypt(run.handle, iv, data.data(), length)
                          : Key3DesDecrypt(run.handle, iv, data.data(), length),
                  encrypt ? message("encryption") : message("decryption")))
        return;
    run.print("hex", toHex(data));
}

void runCommand(Run& run) {
    switch (run.request.command) {
    case Command::Info:
        return showInfo(run);
    case Command::SetManagementPassword:
        return setManagementPassword(run);
    case Command::SetLoginPassword:
        return setLoginPassword(run);
    case Command::SetIdCode:
        return setIdCode(run);
    case Command::ReadZone:
        return readZone(run);
    case Command::WriteZone:
        return writeZone(run);
    case Command::Set3DesKey:
        return set3DesKey(run);
    case Command::Encrypt:
    case Command::Decrypt:
        return runTripleDes(run);
    case Command::List:
    case Command::Verify:
    case Command::Produce: // searches by itself: see produce()
    case Command::Journal: // touches no key
    case Command::JournalSync:
        return;
    }
}

// The key the request names by serial or by place; nothing, with the outcome
// saying why, when there is no such key.
std::optional<KeyHandle> chosenKey(const Request& request, const KeyHandle* handles, int32_t count,
                                   Outcome& outcome) {
    if (request.serial) {
        for (int32_t index = 0; index < count; ++index) {
            char serial[33] = {};
            if (KeyGetSerialNumber(handles[index], serial) == 0 && *request.serial == serial)
                return handles[index];
        }
        outcome.result = kNoSuchSerialExit;
        outcome.error = message("no key with serial %1 is attached (%2 found)",
                                {*request.serial, std::to_string(count)});
        return std::nullopt;
    }
    if (request.keyIndex >= count) {
        // The same code as a search that finds no key: there is no such key.
        outcome.result = LX730_E_UNKNOWN;
        outcome.error = message("no key %1: %2 found (counted from 0)",
                                {std::to_string(request.keyIndex), std::to_string(count)});
        return std::nullopt;
    }
    return handles[request.keyIndex];
}

// The key keeps a login until it is logged out or unplugged, so a command that
// logs in logs out again rather than leaving the key open to the next program.
void runLoggedIn(Run& run) {
    if (!run.step(KeyVerifyManagementPassword(run.handle, run.request.managementPassword.c_str()),
                  message("management login")))
        return;
    runCommand(run);
    run.step(KeyLogout(run.handle), message("logout"));
}

} // namespace

Outcome execute(const Request& request, const CliContext& context) {
    if (request.command == Command::Produce)
        return produce(request, context);
    if (request.command == Command::JournalSync)
        return syncJournal(request, context);
    const std::string& encoding = context.encoding;
    Outcome outcome;
    KeyHandle handles[LX730_MAX_KEYS] = {};
    int32_t count = 0;
    Run search(request, 0, encoding, outcome);
    if (!search.step(KeyFind(handles, &count), message("key search")))
        return outcome;
    if (request.command == Command::List) {
        listKeys(search, handles, count);
        return outcome;
    }
    const std::optional<KeyHandle> handle = chosenKey(request, handles, count, outcome);
    if (!handle)
        return outcome;
    Run run(request, *handle, encoding, outcome);
    if (logsIn(request.command))
        runLoggedIn(run);
    else
        runCommand(run);
    return outcome;
}

} // namespace lx730::cli
