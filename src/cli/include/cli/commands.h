// Running a request on a key: one key search, then the command's operations.
#pragma once

#include "cli/cli.h"
#include "cli/json.h"
#include "cli/message.h"
#include "cli/request.h"

#include <string>

namespace lx730::cli {

struct Outcome {
    int result = 0;     // result code of the first operation that failed
    Message error{""};  // what failed, when result is not 0
    JsonObject fields;  // what the command found out, for --json
    std::string output; // the same for a person (or the raw zone bytes)
};

// encoding: the terminal's, for texts read from the key. Not for journal,
// which writes as it reads (showJournal).
Outcome execute(const Request& request, const CliContext& context);

} // namespace lx730::cli
