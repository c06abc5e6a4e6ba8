// The values on the command line that name a key, a zone or a file, each
// checked here for every command that takes one.
#pragma once

#include "cli/message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lx730::cli {

// A malformed command line; the tool prints the usage and exits with 125.
class UsageError : public ToolError {
  public:
    using ToolError::ToolError;
};

// --key: plain decimal digits, no sign, no blanks.
[[nodiscard]] int parseKeyIndex(std::string_view text);
// 32 hexadecimal digits, either case, made lowercase: a serial as lx730 list
// prints them (--serial), a batch as the journal records it; `what` names it
// in the refusal.
[[nodiscard]] std::string parseHexName(std::string_view text, const Message& what);
// --batch-size: how many keys a batch holds, from 1 up.
[[nodiscard]] int parseBatchSize(std::string_view text);
// A zone: 0, 1 or 2.
[[nodiscard]] int parseZone(std::string_view text);
// The file holding a zone's contents: exactly the zone's size. Read only as far
// as the zone takes and one byte more, so that a longer file (or an endless one
// such as /dev/zero) shows without being read whole. Throws InputError.
[[nodiscard]] std::vector<uint8_t> readZoneFile(const std::string& path, int zone);

} // namespace lx730::cli
