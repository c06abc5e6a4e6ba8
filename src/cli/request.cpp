/*
 * Turns command-line words into a Request. parseOptions sorts each argument into flags, option
 * values and plain words. prepareRequest then finds the command by its first word, or by the two
 * words "journal sync", in kCommands, and checks the argument count and option combinations. It
 * fills the Request from the arguments, the options and, last of all, the secrets, so a
 * command-line mistake is reported before any prompt appears. Command-line mistakes throw
 * UsageError; bad text read from standard input or typed at a prompt throws InputError.
 */
#include "cli/request.h"

#include "base/hex.h"
#include "cli/key_text.h"
#include "cli/option_values.h"
#include "cli/produce.h"
#include "lx730/lx730.h"
#include "production/journal_time.h"
#include "production/journal_url.h"
#include "production/production_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lx730::cli {

namespace {

// One row per command: the word or words that name it, the exact number of positional arguments it
// takes, and whether takeSecrets must ask for the management password.
struct CommandSyntax {
    std::string_view name;
    Command command;
    size_t argumentCount;
    bool logsIn;
};

// Both syntaxOf overloads return the first matching row. The name "journal sync" can only match
// when prepareRequest joins its two words, because a single word split from the command line holds
// no space.
constexpr CommandSyntax kCommands[] = {
    {"list", Command::List, 0, false},
    {"info", Command::Info, 0, false},
    {"verify", Command::Verify, 0, true},
    {"set-management-password", Command::SetManagementPassword, 0, true},
    {"set-login-password", Command::SetLoginPassword, 1, true},
    {"set-id", Command::SetIdCode, 1, true},
    {"read-zone", Command::ReadZone, 1, true},
    {"write-zone", Command::WriteZone, 2, true},
    {"set-3des-key", Command::Set3DesKey, 0, false},
    {"encrypt", Command::Encrypt, 2, false},
    {"decrypt", Command::Decrypt, 2, false},
    {"produce", Command::Produce, 1, true},
    {"journal", Command::Journal, 0, false},
    {"journal sync", Command::JournalSync, 0, false},
};

// DATA must be a non-empty multiple of this size: 16 bytes (32 hex digits) passes, while 12 bytes
// fails.
constexpr size_t kTdesBlockSize = 8;
// The most DATA taken from standard input: far beyond any use, short of the memory.
constexpr size_t kMaxTdesDataSize = 16 * 1024 * 1024;
// A DATA argument of exactly "-" makes the hex digits come from the input stream instead of the
// command line.
constexpr char kFromStandardInput[] = "-";

// Linear search by name; a word with no row throws UsageError that quotes the word.
const CommandSyntax& syntaxOf(std::string_view name) {
    const auto* found =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [&](const CommandSyntax& syntax) { return syntax.name == name; });
    if (found == std::end(kCommands))
        throw UsageError(message("unknown command '%1'", {name}));
    return *found;
}

// Expects the command to have a row in kCommands, because the result of find_if is dereferenced
// without comparing it to the end.
const CommandSyntax& syntaxOf(Command command) {
    return *std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const CommandSyntax& syntax) { return syntax.command == command; });
}

// at is already the caller's ++i, so a value past the end means "--key" was the last argument.
int keyIndexOption(const std::vector<std::string>& arguments, size_t at) {
    if (at >= arguments.size())
        throw UsageError(message("--key needs a key index"));
    return parseKeyIndex(arguments[at]);
}

void checkHasValue(const std::vector<std::string>& arguments, size_t at, std::string_view option) {
    if (at >= arguments.size())
        throw UsageError(message("%1 needs a value", {option}));
}

// The caller's ++i moves past the value it returns, so a value that starts with "-" is still taken
// as the value and not as an option.
std::string optionValue(const std::vector<std::string>& arguments, size_t at,
                        std::string_view option) {
    checkHasValue(arguments, at, option);
    return arguments[at];
}

// Only the scheme is repeated, since the rest of a URL may hold a password.
UsageError unknownScheme(const std::string& scheme) {
    return UsageError(message(
        "--journal takes a file, sqlite:///PATH or postgresql://HOST/DB; '%1://' is none of them",
        {scheme}));
}

// A journal is a file, sqlite:///PATH or a PostgreSQL URL: another scheme is a
// mistake, not a file name to create.
std::string journalLocation(const std::vector<std::string>& arguments, size_t at) {
    std::string location = optionValue(arguments, at, "--journal");
    // A scheme returned here is one the journal cannot open; the location is then rejected before
    // anything is opened or created.
    if (const auto scheme = production::unknownJournalScheme(location))
        throw unknownScheme(*scheme);
    return location;
}

// Only emptiness is checked: "--station ''" fails, and any other text is kept exactly as typed.
void checkStation(const std::string& text) {
    if (text.empty())
        throw UsageError(message("--station needs a name"));
}

// what names the value in the error message, such as IV, DATA or 3DES key.
std::vector<uint8_t> parseHexBytes(const std::string& digits, const Message& what) {
    auto bytes = parseHex(digits);
    if (!bytes)
        throw UsageError(message("%1 is not hexadecimal bytes (two digits each)", {what}));
    return *bytes;
}

// The byte count is checked after the hex parse, so size 8 needs exactly 16 hex digits; 14 digits
// fails here with a message giving both counts.
std::vector<uint8_t> parseHexOfSize(const std::string& digits, const Message& what, size_t size) {
    auto bytes = parseHexBytes(digits, what);
    if (bytes.size() != size)
        throw UsageError(message("%1 must be %2 bytes (%3 hex digits)",
                                 {what, std::to_string(size), std::to_string(2 * size)}));
    return bytes;
}

std::vector<uint8_t> parseBlocks(const std::string& digits) {
    auto bytes = parseHexBytes(digits, Message("DATA"));
    if (bytes.empty() || bytes.size() % kTdesBlockSize != 0)
        throw UsageError(message("DATA must be a whole number of 8-byte blocks, at least one"));
    return bytes;
}

UsageError noStandardInput() {
    return UsageError(message("DATA cannot come from standard input here"));
}

InputError tooLongInput(size_t maxBytes) {
    return InputError(
        message("DATA on standard input is longer than %1 bytes", {std::to_string(maxBytes)}));
}

// The hex digits of standard input, blanks and line ends left out; at most
// maxDigits and one more, so that too long an input shows without being read whole.
std::string hexDigitsOf(std::istream* input, size_t maxDigits) {
    if (input == nullptr)
        throw noStandardInput();
    std::string digits;
    // Blanks and line ends between digits are skipped, so "0011 2233\n" gives "00112233". Reading
    // stops once one digit more than maxDigits is held, so an overlong input is never read to its
    // end.
    for (char c = 0; digits.size() <= maxDigits && input->get(c);)
        if (!std::isspace(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() > maxDigits)
        throw tooLongInput(maxDigits / 2);
    return digits;
}

// input is null when standard input is not available for DATA; "-" then throws noStandardInput.
std::vector<uint8_t> dataArgument(const std::string& argument, std::istream* input) {
    if (argument == kFromStandardInput)
        return parseBlocks(hexDigitsOf(input, 2 * kMaxTdesDataSize));
    return parseBlocks(argument);
}

// prepareRequest has already checked the argument count against kCommands, so arguments[0] and
// arguments[1] exist for each command that reads them. Commands without arguments fall to the
// default branch.
void takeArguments(Request& request, const std::vector<std::string>& arguments,
                   const std::string& encoding, std::istream* input) {
    switch (request.command) {
    case Command::SetLoginPassword:
        request.text = keyText(arguments[0], encoding, message("seed code"), KeyTextUse::Required);
        break;
    case Command::SetIdCode:
        request.text =
            keyText(arguments[0], encoding, message("identification code"), KeyTextUse::Required);
        break;
    case Command::ReadZone:
        request.zone = parseZone(arguments[0]);
        break;
    case Command::WriteZone:
        request.zone = parseZone(arguments[0]);
        // readZoneFile is given the parsed zone, so the zone must be set before the file is read.
        request.data = readZoneFile(arguments[1], request.zone);
        break;
    case Command::Encrypt:
    case Command::Decrypt:
        request.iv = parseHexOfSize(arguments[0], Message("IV"), LX730_IV_SIZE);
        request.data = dataArgument(arguments[1], input);
        break;
    case Command::Produce:
        request.production = readProfile(arguments[0]);
        break;
    default:
        break;
    }
}

InputError missingSecret(const Message& what) {
    return InputError(message("no %1 was given", {what}));
}

// The prompt names `what` in the language the tool speaks, in the terminal's characters.
std::string readSecret(SecretInput& secrets, const Message& what, const std::string& encoding) {
    auto secret = secrets.read(terminalMessage(colonAfter(what).shown, encoding));
    if (!secret)
        throw missingSecret(what);
    return *secret;
}

// Each command that logs in asks for the current management password first, kept as typed. Only
// SetManagementPassword goes on to ask for a new one.
void takeSecrets(Request& request, SecretInput& secrets, const std::string& encoding) {
    const Message current = message("management password");
    request.managementPassword =
        keyText(readSecret(secrets, current, encoding), encoding, current, KeyTextUse::AsTyped);
    if (request.command != Command::SetManagementPassword)
        return;
    const Message newPassword = message("new management password");
    const std::string typed = readSecret(secrets, newPassword, encoding);
    // The second prompt appears only when the input confirms new secrets. The two answers are
    // compared as raw typed text, before keyText changes them.
    if (secrets.confirmsNewSecrets() &&
        readSecret(secrets, message("new management password again"), encoding) != typed)
        throw InputError(message("the two new management passwords differ"));
    // Trimmed as the console's dialog sends it, so that neither tool sets a
    // password the other cannot log in with; verification sends it as typed.
    request.newManagementPassword = keyText(typed, encoding, newPassword, KeyTextUse::Required);
}

// Typed unseen like a password, so that it shows neither on the command line
// nor on the screen; asked twice when the one typing it cannot see it.
std::vector<uint8_t> readTdesKey(SecretInput& secrets, const std::string& encoding) {
    // The key comes from a prompt and not from the command line, so its format errors are rethrown
    // below as InputError.
    const Message what = message("3DES key");
    const std::string typed = readSecret(secrets, what, encoding);
    if (secrets.confirmsNewSecrets() &&
        readSecret(secrets, message("3DES key again"), encoding) != typed)
        throw InputError(message("the two 3DES keys differ"));
    try {
        return parseHexOfSize(typed, what, LX730_TDES_KEY_SIZE);
    } catch (const UsageError& error) {
        throw InputError(error.message());
    }
}

// The first option given that only journal takes.
std::optional<std::string_view> journalOnlyOption(const Options& options) {
    // The order of this table decides which option is named when several are given: --csv together
    // with --last reports "--csv is for journal only".
    const std::pair<bool, std::string_view> given[] = {
        {options.csv, "--csv"},
        {options.stats, "--stats"},
        {options.newestFirst, "--newest-first"},
        {options.batch.has_value(), "--batch"},
        {options.result.has_value(), "--result"},
        {options.since.has_value(), "--since"},
        {options.until.has_value(), "--until"},
        {options.last.has_value(), "--last"},
    };
    for (const auto& [isGiven, name] : given)
        if (isGiven)
            return name;
    return std::nullopt;
}

UsageError notATime(const std::string& text, std::string_view option) {
    return UsageError(message("%1 takes YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, "
                              "local time or ending in Z or an offset such as +08:00, not '%2'",
                              {option, text}));
}

// The text is converted through journalTime, with From used for --since and To for --until. The
// option name only goes into the error message.
std::string parseTime(const std::string& text, production::TimeBound bound,
                      std::string_view option) {
    const auto time = production::journalTime(text, bound);
    if (!time)
        throw notATime(text, option);
    return *time;
}

UsageError notAResult(const std::string& text) {
    return UsageError(
        message("--result takes produced, resumed, failed, already-produced, started or "
                "interrupted, not '%1'",
                {text}));
}

// The result as the journal records it; "already-produced" as produce prints it.
std::string parseResult(const std::string& text) {
    // A recorded result "a b" matches the input "a b" or "a-b", and the recorded spelling is what
    // is returned.
    for (const char* result : production::kJournalResults) {
        std::string hyphenated = result;
        std::replace(hyphenated.begin(), hyphenated.end(), ' ', '-');
        if (text == result || text == hyphenated)
            return result;
    }
    throw notAResult(text);
}

int64_t parseCount(const std::string& text) {
    int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // from_chars rejects a leading "+" or blank. The end check rejects "12x", count < 1 rejects
    // "0" and "-3", and a value too large for int64_t sets error. "10" gives 10.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || count < 1)
        throw UsageError(message("--last takes a number of records from 1 up, not '%1'", {text}));
    return count;
}

// Only the options given set filter fields, except station, which is copied even when absent. For
// journal, --serial becomes this filter and not request.serial.
void takeJournalQuery(Request& request, const Options& options) {
    production::JournalQuery& query = request.journalQuery;
    production::JournalFilter& filter = query.filter;
    const Message serialName = message("serial");
    const Message batchName = message("batch");
    if (options.serial)
        filter.serial = parseHexName(*options.serial, serialName);
    if (options.batch)
        filter.batch = parseHexName(*options.batch, batchName);
    filter.station = options.station;
    if (options.result)
        filter.result = parseResult(*options.result);
    if (options.since)
        filter.since = parseTime(*options.since, production::TimeBound::From, "--since");
    if (options.until)
        filter.until = parseTime(*options.until, production::TimeBound::To, "--until");
    if (options.last)
        query.last = parseCount(*options.last);
    query.newestFirst = options.newestFirst;
}

// The checks run in this order and the first one that fails is reported: --raw with list fails on
// "--raw is for read-zone only" before any other check.
void checkOptions(const Options& options, Command command) {
    if (options.raw && command != Command::ReadZone)
        throw UsageError(message("--raw is for read-zone only"));
    if (options.raw && options.json)
        throw UsageError(message("--raw and --json cannot go together"));
    if (options.keyIndex && command == Command::List)
        throw UsageError(message("list shows every key; --key does not apply"));
    if (options.keyIndex && command == Command::Produce)
        throw UsageError(message("produce works on every key; --key does not apply"));
    if (options.keyIndex && (command == Command::Journal || command == Command::JournalSync))
        throw UsageError(message("journal works on no key; --key does not apply"));
    if (options.serial && command == Command::JournalSync)
        throw UsageError(message("journal sync forwards every row; --serial does not apply"));
    const bool journalCommand = command == Command::Journal;
    // Journal-only options are refused for every other command, journal sync included.
    if (!journalCommand)
        if (const auto option = journalOnlyOption(options))
            throw UsageError(message("%1 is for journal only", {*option}));
    if (options.csv && options.json)
        throw UsageError(message("--csv and --json cannot go together"));
    // --stats only counts records, so the options that shape a list of records are refused next to
    // it.
    if (options.stats && (options.csv || options.last || options.newestFirst))
        throw UsageError(message("--stats counts; --csv, --last and --newest-first do not apply"));
    if (options.journal && !journalCommand && command != Command::Produce &&
        command != Command::JournalSync)
        throw UsageError(message("--journal is for produce and journal only"));
    if (options.serial && (command == Command::List || command == Command::Produce))
        throw UsageError(message("--serial names one key; list and produce work on every key"));
    if (options.serial && options.keyIndex)
        throw UsageError(message("--key and --serial cannot go together"));
    if ((options.verify || options.batchSize) && command != Command::Produce)
        throw UsageError(message("--verify and --batch-size are for produce only"));
    // The station a journal's records come from, or the one produce records.
    if (options.station && command != Command::Produce && !journalCommand)
        throw UsageError(message("--station is for produce and journal only"));
}

} // namespace

// Options may appear anywhere among the words, and the words keep their order. A value option
// takes the next argument, and when it is repeated the last one wins. A lone "-" is kept as a
// word, since only a dash followed by more text is an option.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument == "--json")
            options.json = true;
        else if (argument == "--raw")
            options.raw = true;
        else if (argument == "--csv")
            options.csv = true;
        else if (argument == "--verify")
            options.verify = true;
        else if (argument == "--key")
            options.keyIndex = keyIndexOption(arguments, ++i);
        else if (argument == "--journal")
            options.journal = journalLocation(arguments, ++i);
        else if (argument == "--serial")
            options.serial = optionValue(arguments, ++i, argument);
        else if (argument == "--stats")
            options.stats = true;
        else if (argument == "--newest-first")
            options.newestFirst = true;
        else if (argument == "--batch")
            options.batch = optionValue(arguments, ++i, argument);
        else if (argument == "--station") {
            options.station = optionValue(arguments, ++i, argument);
            // The station is checked as soon as it is read, so an empty name fails even before the
            // command is known.
            checkStation(*options.station);
        } else if (argument == "--batch-size")
            options.batchSize = parseBatchSize(optionValue(arguments, ++i, argument));
        else if (argument == "--result")
            options.result = optionValue(arguments, ++i, argument);
        else if (argument == "--since")
            options.since = optionValue(arguments, ++i, argument);
        else if (argument == "--until")
            options.until = optionValue(arguments, ++i, argument);
        else if (argument == "--last")
            options.last = optionValue(arguments, ++i, argument);
        else if (argument.starts_with("-") && argument.size() > 1)
            throw UsageError(message("unknown option '%1'", {argument}));
        else
            options.words.push_back(argument);
    }
    return options;
}

Request prepareRequest(const Options& options, SecretInput& secrets, const std::string& encoding,
                       std::istream* input) {
    if (options.words.empty())
        throw UsageError(message("no command given"));
    // "journal sync" is a command of two words.
    const bool sync = options.words.size() > 1 && options.words[0] == "journal" &&
                      options.words[1] == "sync";
    // ["journal", "sync"] selects the "journal sync" row, with arguments starting at index 2.
    // ["journal", "x"] selects "journal" with one argument, which then fails the count check
    // because journal takes 0.
    const CommandSyntax& syntax = syntaxOf(sync ? "journal sync" : options.words[0]);
    const std::vector<std::string> arguments(options.words.begin() + (sync ? 2 : 1),
                                             options.words.end());
    // A wrong argument count is reported before any option check or prompt.
    if (arguments.size() != syntax.argumentCount)
        throw UsageError(message(
            "%1 takes %2 argument(s), not %3",
            {syntax.name, std::to_string(syntax.argumentCount), std::to_string(arguments.size())}));
    checkOptions(options, syntax.command);

    Request request;
    request.command = syntax.command;
    // Without --key the key index is 0.
    request.keyIndex = options.keyIndex.value_or(0);
    // The journal command takes --serial as a filter in takeJournalQuery, so it is not parsed here
    // for journal.
    if (options.serial && syntax.command != Command::Journal)
        request.serial = parseHexName(*options.serial, message("serial"));
    request.raw = options.raw;
    request.csv = options.csv;
    // An empty string stands for no --journal option.
    request.journal = options.journal.value_or("");
    request.stats = options.stats;
    if (syntax.command == Command::Journal)
        takeJournalQuery(request, options);
    takeArguments(request, arguments, encoding, input);
    // The window's check box, remembered in the console's settings, holds for the tool too.
    if (syntax.command == Command::Produce) {
        // Verification is on if either --verify or the stored setting asks for it, so the command
        // line cannot turn the stored setting off. A batch size of 0 means --batch-size was not
        // given.
        request.production.verify = options.verify || production::verifySetting();
        request.production.station = options.station.value_or("");
        request.production.batchSize = options.batchSize.value_or(0);
    }
    if (syntax.logsIn)
        takeSecrets(request, secrets, encoding);
    // set-3des-key does not log in, yet it still reads its key through the same SecretInput.
    if (request.command == Command::Set3DesKey)
        request.data = readTdesKey(secrets, encoding);
    return request;
}

// Tells a caller whether the command needs the management password, from the same table
// prepareRequest uses.
bool logsIn(Command command) {
    return syntaxOf(command).logsIn;
}

} // namespace lx730::cli
