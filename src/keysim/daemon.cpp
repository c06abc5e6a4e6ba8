/*
 * Turns text commands into actions on emulated keys served on the bus, and parses the daemon's
 * command-line options. Each key has a name, a state file in a private folder, and an object
 * shared with the bus server. Plugging a key loads or creates its state, and the key's flash
 * writes save that file. execute runs each request through the bus's call and turns any
 * std::exception into an error reply instead of letting it escape.
 */
#include "keysim/daemon.h"

#include "base/hex.h"
#include "base/private_files.h"
#include "base/user_folders.h"
#include "keysim/key_state_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace lx730::keysim {

namespace {

constexpr size_t kMaxNameLength = 64;

struct FaultKindName {
    const char* name;
    FaultKind kind;
};

// Maps the word after fault NAME to a fault kind; faultKindNamed also builds its error text from
// this table, so a new entry shows up in both.
constexpr FaultKindName kFaultKinds[] = {
    {"drop-answer", FaultKind::DropAnswer},
    {"corrupt-checksum", FaultKind::CorruptChecksum},
    {"wrong-marker", FaultKind::WrongMarker},
    {"wrong-command", FaultKind::WrongCommand},
    {"wrong-nonce", FaultKind::WrongNonce},
    {"status", FaultKind::Status},
    {"stall", FaultKind::Stall},
    {"unplug", FaultKind::Unplug},
    {"corrupt-write", FaultKind::CorruptWrite},
};

// The key answers the host with a failed flash write; the reason goes to the daemon's log.
bool saveOrReport(const std::filesystem::path& file, const KeyState& state) {
    try {
        saveKeyState(file, state);
        return true;
    } catch (const std::exception& error) {
        std::cerr << "lx730-keysim: " << error.what() << '\n';
        return false;
    }
}

bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Names become file and socket names.
void checkName(const std::string& name) {
    // Example: key-0 and 7_a pass, while -x, a.b and a/b fail, so a name cannot point outside the
    // state or socket folder.
    if (name.empty() || name.size() > kMaxNameLength ||
        !std::isalnum(static_cast<unsigned char>(name[0])) ||
        !std::all_of(name.begin(), name.end(), isNameCharacter))
        throw std::runtime_error("invalid key name '" + name +
                                 "': letters, digits, - and _, starting with a letter or digit");
}

// Splits on any run of whitespace, so extra spaces and a trailing newline vanish and an empty line
// gives no words.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(std::move(word));
    return words;
}

void expectWords(const std::vector<std::string>& words, size_t count, const char* usage) {
    if (words.size() != count)
        throw std::runtime_error(std::string("usage: ") + usage);
}

// Exact, case-sensitive match; on failure the message lists every known kind, separated by commas.
FaultKind faultKindNamed(const std::string& name) {
    for (const FaultKindName& entry : kFaultKinds)
        if (name == entry.name)
            return entry.kind;
    std::string known;
    for (const FaultKindName& entry : kFaultKinds)
        known += std::string(known.empty() ? "" : ", ") + entry.name;
    throw std::runtime_error("unknown fault kind '" + name + "' (" + known + ")");
}

// Expects fault NAME KIND followed by option and value pairs, hence an odd count of at least
// three: fault key0 stall --stall-ms 500 has five words. Options not given keep Fault's defaults,
// and a repeated option keeps its last value.
Fault parseFault(const std::vector<std::string>& words) {
    if (words.size() < 3 || words.size() % 2 == 0)
        throw std::runtime_error("usage: fault NAME KIND [--command HEX] [--skip N] [--count K] "
                                 "[--status HEX] [--stall-ms N]");
    Fault fault;
    fault.kind = faultKindNamed(words[2]);
    for (size_t i = 3; i < words.size(); i += 2) {
        const std::string& option = words[i];
        const std::string& value = words[i + 1];
        if (option == "--command")
            fault.command = static_cast<uint8_t>(parseNumber(option, value, 16, UINT8_MAX));
        else if (option == "--skip")
            fault.skip = static_cast<int>(parseNumber(option, value, 10, INT_MAX));
        else if (option == "--count")
            fault.count = static_cast<int>(parseNumber(option, value, 10, INT_MAX));
        else if (option == "--status")
            fault.status = static_cast<uint8_t>(parseNumber(option, value, 16, UINT8_MAX));
        else if (option == "--stall-ms")
            fault.stallMs = static_cast<uint32_t>(parseNumber(option, value, 10, UINT32_MAX));
        else
            throw std::runtime_error("unknown option " + option);
    }
    return fault;
}

} // namespace

// The whole text must be digits in the base, with an optional 0x or 0X only in base 16, and no
// more than max. Example: 0x1F in base 16 gives 31, while 12ab in base 10, a lone 0x, or 300 with
// a max of 255 throws, naming the option and the text as given.
uint64_t parseNumber(std::string_view option, std::string_view text, int base, uint64_t max) {
    std::string_view digits = text;
    if (base == 16 && (digits.starts_with("0x") || digits.starts_with("0X")))
        digits.remove_prefix(2);
    uint64_t value = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || error != std::errc{} || stop != end || value > max)
        throw std::runtime_error(std::string(option) + ": invalid value '" + std::string(text) +
                                 "'");
    return value;
}

// Arguments come in option and value pairs; a final option without a value throws, as does an
// unknown option. Options not given keep DaemonOptions' defaults.
DaemonOptions parseServeArguments(const std::vector<std::string>& arguments) {
    DaemonOptions options;
    for (size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        if (i + 1 == arguments.size())
            throw std::runtime_error(option + " needs a value");
        const std::string& value = arguments[i + 1];
        if (option == "--keys")
            options.keys = static_cast<int>(parseNumber(option, value, 10, kMaxServedKeys));
        else if (option == "--state-dir")
            options.stateDirectory = value;
        else if (option == "--delay-ms")
            options.answerDelayMs =
                static_cast<uint32_t>(parseNumber(option, value, 10, UINT32_MAX));
        else
            throw std::runtime_error("unknown option " + option);
    }
    return options;
}

// A missing user state folder is rethrown as a runtime_error that points to --state-dir.
std::filesystem::path defaultStateDirectory(const EnvironmentLookup& lookUp) {
    try {
        return userFolder(UserFolder::State, lookUp) / "lx730-keysim";
    } catch (const UserFolderError& error) {
        throw std::runtime_error(std::string(error.what()) + ", or pass --state-dir");
    }
}

// The state folder is created before any key is plugged, since plug loads and writes files in it;
// the first keys are named key0, key1 and so on, options.keys of them.
KeySimDaemon::KeySimDaemon(const DaemonOptions& options)
    : stateDirectory_(options.stateDirectory), bus_({options.busDirectory, options.answerDelayMs}) {
    makePrivateFolder(stateDirectory_.string());
    bus_.call([&] {
        for (int i = 0; i < options.keys; ++i)
            plug("key" + std::to_string(i));
    });
}

// Example: list with two keys returns ok, a newline, then one line per key; a failing command
// returns error followed by the message on one line.
std::string KeySimDaemon::execute(const std::string& request) {
    return bus_.call([&] {
        try {
            return "ok\n" + run(wordsOf(request));
        } catch (const std::exception& error) {
            return std::string("error ") + error.what() + '\n';
        }
    });
}

std::string KeySimDaemon::run(const Arguments& words) {
    // An empty request leaves command empty and ends in the unknown-command error.
    const std::string command = words.empty() ? std::string() : words[0];
    if (command == "list") {
        expectWords(words, 1, "list");
        return list();
    }
    if (command == "plug") {
        expectWords(words, 2, "plug NAME");
        plug(words[1]);
    } else if (command == "unplug") {
        expectWords(words, 2, "unplug NAME");
        unplug(words[1]);
    } else if (command == "fault") {
        // parseFault has already required at least three words, so words[1] exists.
        const Fault fault = parseFault(words);
        knownKey(words[1]).addFault(fault);
    } else if (command == "clear-faults") {
        expectWords(words, 2, "clear-faults NAME");
        knownKey(words[1]).clearFaults();
    } else {
        throw std::runtime_error("unknown command '" + command + "'");
    }
    // Commands other than list reply with ok alone.
    return {};
}

// Covers every key the daemon knows, plugged or not, each with its serial in hex.
std::string KeySimDaemon::list() {
    std::string text;
    for (const auto& [name, key] : keys_)
        text += name + (bus_.plugged(name) ? " plugged " : " unplugged ") +
                toHex(key->state().serial) + '\n';
    return text;
}

void KeySimDaemon::plug(const std::string& name) {
    checkName(name);
    // A key known from before is plugged again as the same object, keeping its state and flash
    // writer; the bus refuses it if it is already plugged.
    if (const auto known = keys_.find(name); known != keys_.end()) {
        bus_.plug(name, known->second);
        return;
    }
    const std::filesystem::path file = stateDirectory_ / name;
    // A saved state is reused; otherwise a fresh factory state is drawn from random_.
    const std::optional<KeyState> saved = loadKeyState(file);
    auto key = std::make_shared<EmulatedKey>(saved ? *saved : factoryState(random_));
    // A new key's file is written once it is on the bus, so that a refused
    // plug leaves nothing behind.
    bus_.plug(name, key);
    if (!saved) {
        try {
            saveKeyState(file, key->state());
        } catch (const std::runtime_error&) {
            // Only the bus plug is undone, since the key has not reached keys_ yet; the error then
            // goes on to the caller.
            bus_.unplug(name);
            throw;
        }
    }
    // Every later flash write saves to the same file; a failed save is logged and passed back to
    // the key as false.
    key->setFlashWriter([file](const KeyState& changed) { return saveOrReport(file, changed); });
    keys_.emplace(name, std::move(key));
}

void KeySimDaemon::unplug(const std::string& name) {
    // The bus only knows plugged keys, so the message tells apart a known key that is unplugged
    // from a name never seen.
    if (!bus_.unplug(name))
        throw std::runtime_error(keys_.contains(name) ? name + " is not plugged in"
                                                      : "no key named '" + name + "'");
}

// Finds unplugged keys as well, since keys_ keeps every key the daemon has created.
EmulatedKey& KeySimDaemon::knownKey(const std::string& name) const {
    const auto found = keys_.find(name);
    if (found == keys_.end())
        throw std::runtime_error("no key named '" + name + "'");
    return *found->second;
}

} // namespace lx730::keysim
