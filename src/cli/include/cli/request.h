// The command line, checked and turned into a request before any key is touched.
#pragma once

#include "cli/message.h"
#include "cli/option_values.h"
#include "cli/secret_input.h"
#include "production/journal.h"
#include "production/run.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace lx730::cli {

enum class Command {
    List,
    Info,
    Verify,
    SetManagementPassword,
    SetLoginPassword,
    SetIdCode,
    ReadZone,
    WriteZone,
    Set3DesKey,
    Encrypt,
    Decrypt,
    Produce,
    Journal,
    JournalSync,
};

struct Options {
    bool help = false;
    bool version = false;
    bool json = false;
    bool raw = false;
    bool csv = false;
    bool verify = false;
    bool stats = false;
    bool newestFirst = false;
    std::optional<int> keyIndex;
    std::optional<std::string> journal; // where the journal is: a path or URL
    std::optional<std::string> serial;
    std::optional<std::string> batch;
    std::optional<std::string> station;
    std::optional<std::string> result;
    std::optional<std::string> since;
    std::optional<std::string> until;
    std::optional<std::string> last;
    std::optional<int> batchSize;
    std::vector<std::string> words; // the command and its arguments
};

// Texts and secrets are GBK here, checked to fit the key.
struct Request {
    Command command = Command::List;
    int keyIndex = 0;
    std::optional<std::string> serial; // the key with this serial instead, lowercase
    bool raw = false;
    std::string managementPassword;
    std::string newManagementPassword;
    std::string text; // seed code or identification code
    int zone = 0;
    std::vector<uint8_t> data; // zone contents, 3DES key, or what to encrypt or decrypt
    std::vector<uint8_t> iv;
    production::ProductionParameters production; // from the profile; texts in UTF-8
    std::string journal; // empty: the console's setting, else the default file
    bool csv = false;
    bool stats = false; // journal: counts instead of records
    production::JournalQuery journalQuery;
};

// Options may stand anywhere among the arguments (program name excluded).
Options parseOptions(const std::vector<std::string>& arguments);

// Checks the command's arguments, converts its texts from `encoding` and reads
// the secrets it needs, and data given as "-" from input. Throws UsageError or InputError.
Request prepareRequest(const Options& options, SecretInput& secrets, const std::string& encoding,
                       std::istream* input);

bool logsIn(Command command);

} // namespace lx730::cli
