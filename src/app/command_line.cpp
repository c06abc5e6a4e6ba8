/*
 * Turns the arguments left after the program name into a start decision: none open the window, a
 * lone help or version option prints text with exit code 0, and anything else is refused with exit
 * code 2, naming its first argument. answerWithoutDisplay acts on that decision only for help and
 * version, while missingDisplay checks the environment on Linux.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>

namespace lx730::app {

namespace {

constexpr std::string_view usageText =
    "Usage: lx730-console [OPTION]\n"
    "The desktop console for LX730 USB hardware keys. One copy runs per user:\n"
    "starting another brings the running one to the front.\n"
    "\n"
    "  -h, --help     print this help and stop\n"
    "      --version  print the version and stop\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are accepted too.\n";

#if defined(__linux__)
bool isSet(const char* name) {
    // A variable set to the empty string counts as unset, as if absent.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
#endif

} // namespace

StartDecision decideStart(const std::vector<std::string_view>& arguments) {
    if (arguments.empty())
        return {StartAction::OpenWindow, "", 0};
    const std::string_view first = arguments.front();
    // Help or version followed by more arguments is refused: for example, --help -x reports
    // unknown option '--help'.
    if (arguments.size() == 1 && (first == "-h" || first == "--help"))
        return {StartAction::PrintUsage, std::string(usageText), 0};
    if (arguments.size() == 1 && first == "--version")
        return {StartAction::PrintVersion, "lx730-console " LX730_VERSION "\n", 0};
    // The refusal names only the first argument; a leading dash marks it as an option.
    const std::string refusal = first.starts_with('-')
                                    ? "unknown option '" + std::string(first) + "'"
                                    : "unexpected argument '" + std::string(first) + "'";
    return {StartAction::RefuseUsage,
            "lx730-console: " + refusal + "\nTry 'lx730-console --help' for more information.\n", 2};
}

std::optional<StartDecision> answerWithoutDisplay(const std::vector<std::string_view>& arguments) {
    StartDecision decision = decideStart(arguments);
    if (decision.action == StartAction::PrintUsage || decision.action == StartAction::PrintVersion)
        return decision;
    return std::nullopt;
}

std::optional<std::string> missingDisplay(const std::vector<std::string_view>& arguments) {
#if defined(__linux__)
    // A chosen platform may need no display, so the check is skipped; only an exact -platform
    // argument counts.
    const bool platformChosen = isSet("QT_QPA_PLATFORM") ||
                                std::find(arguments.begin(), arguments.end(), "-platform") !=
                                    arguments.end();
    if (!platformChosen && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return "lx730-console: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
#else
    (void)arguments;
#endif
    return std::nullopt;
}

} // namespace lx730::app
