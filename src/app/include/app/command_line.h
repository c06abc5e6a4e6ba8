// What lx730-console makes of its command line before any window exists:
// usage and version on the terminal, a one-line refusal of anything else, and a
// one-line message instead of Qt's abort when there is no display to open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::app {

enum class StartAction { OpenWindow, PrintUsage, PrintVersion, RefuseUsage };

struct StartDecision {
    StartAction action;
    std::string text; // what to print: usage, version, or the refusal with its hint
    int exitCode;
};

// The decision for the arguments after the program name, left over once Qt
// has taken its own options (-platform, -style, ...).
[[nodiscard]] StartDecision decideStart(const std::vector<std::string_view>& arguments);

// Whether the command line asks for usage or version only: those are answered
// before Qt starts, so that they work without a display.
[[nodiscard]] std::optional<StartDecision> answerWithoutDisplay(
    const std::vector<std::string_view>& arguments);

// Unset when a window can be opened; otherwise the message saying why not.
// Only Linux desktops are checked: the display is named in the environment
// unless a Qt platform is chosen (QT_QPA_PLATFORM or -platform).
[[nodiscard]] std::optional<std::string> missingDisplay(
    const std::vector<std::string_view>& arguments);

} // namespace lx730::app
