// `lx730 produce PROFILE`: the production window's run over every attached key,
// with the parameters of a production profile.
#pragma once

#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/request.h"
#include "production/run.h"

#include <string>

namespace lx730::cli {

// The profile's parameters, texts in UTF-8. Refuses (InputError) a file that is
// missing, unreadable, not a profile or has a bad line, with the console's texts.
production::ProductionParameters readProfile(const std::string& path);

// One line a key: index, serial, steps that succeeded ("n/8"), "ok" or the
// first failing step's result code; then the count of keys produced.
// Says on context.err, as it happens, why the run waits.
Outcome produce(const Request& request, const CliContext& context);

} // namespace lx730::cli
