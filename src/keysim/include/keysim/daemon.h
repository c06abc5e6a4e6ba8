// The key simulator daemon: keys whose flash lives in a state directory, one
// file per key named after it, served on the bus and run by control requests.
//
// Control protocol, on the stream socket <bus directory>/.keysim-control: the
// client sends one line, the subcommand and its arguments as given to
// lx730-keysim, separated by single spaces. The daemon answers with a line
// "ok" or "error <message>", then the command's output lines, and closes.
#pragma once

#include "base/user_folders.h"
#include "keysim/bus_server.h"
#include "keysim/emulated_key.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::keysim {

inline constexpr char kControlSocketName[] = ".keysim-control";
inline constexpr int kMaxServedKeys = 64;

struct DaemonOptions {
    std::string busDirectory;
    std::filesystem::path stateDirectory;
    int keys = 1; // plugged in at start: key0, key1, ...
    uint32_t answerDelayMs = 0;
};

// The options of `serve` (--keys, --state-dir, --delay-ms); the bus and
// state directories are left for the caller when not given.
[[nodiscard]] DaemonOptions parseServeArguments(const std::vector<std::string>& arguments);
// lx730-keysim in the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state). Throws std::runtime_error when there is no absolute one.
[[nodiscard]] std::filesystem::path
defaultStateDirectory(const EnvironmentLookup& lookUp = processEnvironment);
// An option's value in the given base (16 also takes a 0x prefix), at most max.
// Throws std::runtime_error naming the option.
[[nodiscard]] uint64_t parseNumber(std::string_view option, std::string_view text, int base,
                                   uint64_t max);

class KeySimDaemon {
  public:
    // Throws std::runtime_error when a key cannot be loaded or plugged in.
    explicit KeySimDaemon(const DaemonOptions& options);

    // Carries out one control request and returns the whole reply.
    [[nodiscard]] std::string execute(const std::string& request);

  private:
    using Arguments = std::vector<std::string>;

    [[nodiscard]] std::string run(const Arguments& words);
    [[nodiscard]] std::string list();
    void plug(const std::string& name);
    void unplug(const std::string& name);
    void addFault(const Arguments& words);
    [[nodiscard]] EmulatedKey& knownKey(const std::string& name) const;

    std::filesystem::path stateDirectory_;
    std::mt19937 random_{std::random_device{}()};
    // Only touched on the serving thread.
    std::map<std::string, std::shared_ptr<EmulatedKey>> keys_;
    BusServer bus_;
};

} // namespace lx730::keysim
