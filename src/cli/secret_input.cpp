/*
 * Reads one secret line at a time, either from a stream (LineSecretInput) or from a byte source
 * supplied by the terminal code (readTypedLine). Both stop at "\n", drop one trailing "\r", and
 * throw InputError once a line passes kMaxSecretLineLength bytes.
 */
#include "cli/secret_input.h"

#include "cli/key_text.h"

namespace lx730::cli {

namespace {

InputError longStandardInputLine() {
    return InputError(message("a line of standard input is longer than %1 bytes",
                              {std::to_string(kMaxSecretLineLength)}));
}

} // namespace

std::optional<std::string> LineSecretInput::read(std::string_view) {
    std::string line;
    char c = 0;
    bool ended = false;
    // ended records whether a get failed. The "\n" itself is never added to the line.
    while (!(ended = !in_.get(c)) && c != '\n') {
        if (line.size() == kMaxSecretLineLength)
            throw longStandardInputLine();
        line += c;
    }
    // End of input with nothing read gives no secret, while a last line without "\n" is still
    // returned.
    if (ended && line.empty())
        return std::nullopt;
    // Only a line that had its "\n" may end in "\r\n".
    if (!ended && line.ends_with('\r'))
        line.pop_back();
    return line;
}

std::optional<std::string> readTypedLine(const std::function<bool(char&)>& nextByte) {
    std::string line;
    char c = 0;
    for (;;) {
        // A failed read gives no line at all, even when some bytes were already read.
        if (!nextByte(c))
            return std::nullopt;
        if (c == '\n')
            break;
        if (line.size() == kMaxSecretLineLength)
            throw InputError(message("a typed line is longer than %1 bytes",
                                     {std::to_string(kMaxSecretLineLength)}));
        line += c;
    }
    if (line.ends_with('\r'))
        line.pop_back();
    return line;
}

} // namespace lx730::cli
