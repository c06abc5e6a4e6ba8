#include "cli/secret_input.h"

namespace lx730::cli {

std::optional<std::string> LineSecretInput::read(std::string_view) {
    std::string line;
    if (!std::getline(in_, line))
        return std::nullopt;
    // getline took the "\n"; a line that had one may still end in "\r".
    if (!in_.eof() && line.ends_with('\r'))
        line.pop_back();
    return line;
}

std::optional<std::string> readTypedLine(const std::function<bool(char&)>& nextByte) {
    std::string line;
    char c = 0;
    for (;;) {
        if (!nextByte(c))
            return std::nullopt;
        if (c == '\n')
            break;
        line += c;
    }
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

} // namespace lx730::cli
