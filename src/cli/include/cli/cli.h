// The lx730 command-line tool, as a function so that tests can run it in process.
#pragma once

#include "cli/secret_input.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace lx730::cli {

// Exit status for a command line the tool refuses before touching a key.
inline constexpr int kUsageExit = 125;
// produce: every key it reached was produced, but attached keys were left
// untouched (more than one search takes, or silent at the search).
inline constexpr int kKeysLeftExit = 124;
// produce: stopped by a signal before the next key; the key in progress was finished.
inline constexpr int kStoppedExit = 121;
// --serial named a key that is not attached (or not among the keys one search lists).
inline constexpr int kNoSuchSerialExit = 122;

struct CliContext {
    std::ostream& out;
    std::ostream& err;
    SecretInput& secrets;
    std::string encoding;          // the terminal's: arguments and secrets come in it
    std::istream* input = nullptr; // standard input, for data given as "-"
};

// Runs one command line (program name excluded) and returns the exit status:
// 0, the result code of the first key operation that failed, or kUsageExit.
// Its texts are in the language last chosen (English until then).
int runCli(const std::vector<std::string>& arguments, const CliContext& context);

// One line on context.err, after the tool's name, as every word on a failure is.
void tellNow(const CliContext& context, const std::string& utf8);

// The same on this process's terminal: secrets from it when standard input is
// one, otherwise one a line from `in`; texts in the current locale's character
// set, in the language the settings file or else the locale chooses.
int runCli(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err,
           bool stdinIsTerminal);

} // namespace lx730::cli
