/*
 * Runs one command of the lx730 command-line tool and turns it into output and an exit status. The
 * outer runCli chooses how secrets are read, drops the program name, sets the language and
 * terminal encoding, then passes a CliContext to the inner runCli. That one parses the options,
 * answers help and version, prepares the request and either shows the journal or executes a key
 * command and prints its Outcome as text or JSON. Every exception ends as kUsageExit with a
 * message, and a failed final flush turns success into kUsageExit.
 */
#include "cli/cli.h"

#include "cli/commands.h"
#include "cli/journal_command.h"
#include "cli/message.h"
#include "cli/request.h"
#include "cli/terminal.h"
#include "lx730/lx730.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace lx730::cli {

namespace {

// Passed to TerminalSecretInput when standard input is a terminal.
constexpr int kStandardInput = 0; // file descriptor

// Prints what the key library noticed to the tool's error stream while in scope.
class DiagnosticsPrinter {
  public:
    // Registers itself as the library's diagnostics callback, with this as the context handed back
    // to print.
    DiagnosticsPrinter(std::ostream& err, std::string encoding)
        : err_(err), encoding_(std::move(encoding)) {
        KeySetDiagnosticsCallback(&DiagnosticsPrinter::print, this);
    }
    // Unregistering on destruction keeps the library from calling into a printer that no longer
    // exists; copies are deleted, as a copy's destructor would unregister too.
    ~DiagnosticsPrinter() { KeySetDiagnosticsCallback(nullptr, nullptr); }
    DiagnosticsPrinter(const DiagnosticsPrinter&) = delete;
    DiagnosticsPrinter& operator=(const DiagnosticsPrinter&) = delete;

  private:
    static void print(const char* message, void* context) {
        auto* printer = static_cast<DiagnosticsPrinter*>(context);
        // Each diagnostic carries the tool's prefix and is converted to the terminal's encoding.
        printer->err_ << "lx730: " << terminalMessage(message, printer->encoding_) << '\n';
    }

    std::ostream& err_;
    std::string encoding_;
};

Message usage() {
    return message(R"(usage: lx730 [--key N | --serial S] [--json] COMMAND [ARGS]
  list                       every key found: index, serial, identification code
  info                       model, storage size, production date, serial, identification code
  verify                     management login
  set-management-password    logs in, then sets the new management password
  set-login-password SEED    logs in, derives and programs the login password, prints its
                             32 characters
  set-id CODE                logs in, writes the identification code
  read-zone [--raw] Z        logs in, prints zone Z (0, 1 or 2) as lowercase hex, 16 bytes
                             (32 digits) a line, no offsets; --raw: the bytes themselves
  write-zone Z FILE          logs in, writes FILE, which must hold exactly the zone's size
                             (zone 0: 1024 bytes, zones 1 and 2: 512), to zone Z
  set-3des-key               writes the 24-byte 3DES key, read as 48 hex digits like a
                             password
  encrypt IV DATA            3DES-CBC with the key's stored key; IV (8 bytes) and DATA
  decrypt IV DATA            (whole 8-byte blocks) in hex, DATA "-" for standard input
                             (line ends and blanks between digits ignored); prints
                             lowercase hex
  produce [--verify] [--station NAME] [--batch-size N] PROFILE
                             writes a production profile's parameters into every key, as
                             the console's single-key production does; prints a line a
                             key (index, serial, steps done of 8, then "ok" or the first
                             failing step's result code, with "resumed" and the station
                             and time of the run a crash interrupted; or
                             "already-produced" or "held-by" with the station and time
                             of the row that says so; "spooled" when the key's row waits
                             in the spool), the count produced and any keys left
                             untouched or held by another run
                             Every key is recorded in the production journal as started
                             before its first write and completed after its last; a key
                             left started is resumed, a key another run is producing is
                             left to it. A journal that cannot take a row stops it before
                             the next key. SIGINT, SIGTERM or SIGHUP finish the key in
                             progress, then stop it (121); a second signal stops at once.
                             --verify: after the eight steps, log in with the new password
                             and read back the identification code, the zones and (by
                             encrypting a block) the 3DES key; a key that differs fails
                             with 120 (also on when the production window's check box is)
                             --station NAME: the station in the journal (default: the
                             setting [production] station, else the host name)
                             --batch-size N: at most N keys of this batch, across every
                             station sharing the journal; stops when the batch is full
  journal [FILTERS] [--last N] [--newest-first] [--csv]
                             the production journal's records, oldest first, written
                             as they are read: time (UTC), serial, result, result code,
                             steps, verification, station, operator, batch; --json: an
                             array of objects; --csv: CSV with a header (a text starting
                             with = + - @ gets a leading '); --last N: the newest N only;
                             says on standard error when no record matches
  journal --stats [FILTERS]  the matching records counted by batch, station and result,
                             keys produced per hour and station, failures by result code
                             FILTERS: --serial S, --batch B (32 hex digits, either
                             case), --station NAME, --result produced|resumed|
                             failed|already-produced|started|interrupted, --since
                             TIME, --until TIME (both ends included); TIME:
                             YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS, local
                             time unless it ends in Z or an offset such as +08:00
  journal sync               forwards the rows produce had to keep in the spool
                             ($XDG_DATA_HOME/lx730/spool.sqlite) to the journal; a row
                             forwarded twice is stored once
options:
  -h, --help
            print this help and stop
  --version print the version and stop
  --key N   work on key N of the search, counted from 0 (default 0)
  --serial S
            work on the key with serial S (32 hex digits as list prints them, either
            case); for journal: only that key's records
  --journal URL
            the journal of produce and journal: a file, sqlite:///PATH or
            postgresql://HOST/DB (credentials from ~/.pgpass or a service file);
            default: the console's setting, else $XDG_DATA_HOME/lx730/journal.sqlite
  --json    print one JSON object: "result", the command's fields, "error" on failure
Passwords and the 3DES key are read from the terminal without echo, or one a line
from standard input when it is not a terminal; never from the command line. Texts go to the key in GBK, at most 32 bytes each.
Exit status: 0; the result code of the first key operation that failed (1 when key N
does not exist); 120 when produce --verify read back other than it wrote; 121 when
produce stopped on a signal; 122 when no
key with serial S is attached; 123 when the journal cannot be opened, read or written;
124 when produce left attached keys untouched (more than 8, or silent at the search);
125 for a command line or text refused before any key is touched.
)");
}

// The usage in the language the tool speaks, for a terminal in `encoding`.
std::string shownUsage(const std::string& encoding) {
    // usage() builds the English text, and its shown form is converted to the terminal's encoding.
    return terminalMessage(usage().shown, encoding);
}

} // namespace

// Every line the tool says about a failure starts with its name, as other tools' do.
void tellNow(const CliContext& context, const std::string& utf8) {
    // The text is UTF-8 and is converted to the terminal's encoding before printing.
    context.err << "lx730: " << terminalMessage(utf8, context.encoding) << '\n';
}

namespace {

void printError(const CliContext& context, const Message& error) {
    // Split into lines so that every line of a longer message carries the prefix: "a\nb" prints as
    // two prefixed lines.
    std::istringstream lines(error.shown);
    for (std::string line; std::getline(lines, line);)
        tellNow(context, line);
}

// JSON keeps the English a script may look for; the person reads the translation.
void printFailure(const CliContext& context, bool json, const Message& error, int result) {
    // In JSON mode the object goes to standard output while the translated message still goes to
    // the error stream.
    if (json) {
        JsonObject object;
        object.add("result", int64_t{result});
        object.add("error", error.source);
        context.out << toJson(object) << '\n';
    }
    printError(context, error);
}

// After a refused command line: where the usage is, rather than all of it.
void printUsageHint(const CliContext& context) {
    context.err << terminalMessage(message("Try 'lx730 --help' for more information.").shown,
                                   context.encoding)
                << '\n';
}

void printOutcome(const CliContext& context, bool json, const Outcome& outcome) {
    if (!json) {
        // Plain mode prints the command's output before any error, and prints the error only for a
        // nonzero result.
        context.out << outcome.output;
        if (outcome.result != 0)
            printError(context, outcome.error);
        return;
    }
    JsonObject object;
    object.add("result", int64_t{outcome.result});
    if (outcome.result != 0)
        object.add("error", outcome.error.source);
    // The command's fields come after "result" and "error" in the printed object.
    object.members.insert(object.members.end(), outcome.fields.members.begin(),
                          outcome.fields.members.end());
    context.out << toJson(object) << '\n';
}

// A full disk or a closed file must not pass for output delivered.
bool outputDelivered(std::ostream& out, std::ostream& err, const std::string& encoding) {
    // Cleared so that a zero errno after a failed flush means the failure left no cause.
    errno = 0;
    if (out.flush())
        return true;
    // A write that failed earlier may have left no cause to tell.
    const Message failed = errno != 0
                               ? message("cannot write the output: %1", {std::strerror(errno)})
                               : message("cannot write the output");
    err << "lx730: " << terminalMessage(failed.shown, encoding) << '\n';
    return false;
}

} // namespace

int runCli(const std::vector<std::string>& arguments, const CliContext& context) {
    // Known before the options are checked, so that refusing them can answer in JSON.
    const bool json = std::ranges::find(arguments, "--json") != arguments.end();
    // Declared before the try, so diagnostics are printed through the handlers as well, and
    // unregistered only when runCli returns.
    const DiagnosticsPrinter diagnostics(context.err, context.encoding);
    try {
        const Options options = parseOptions(arguments);
        if (options.help) {
            context.out << shownUsage(context.encoding);
            return 0;
        }
        if (options.version) {
            context.out << "lx730 " LX730_VERSION "\n";
            return 0;
        }
        // Secrets are read here, from the terminal or standard input, before any key command runs.
        const Request request =
            prepareRequest(options, context.secrets, context.encoding, context.input);
        if (request.command == Command::Journal)
            return showJournal(request, context, json);
        const Outcome outcome = execute(request, context);
        printOutcome(context, json, outcome);
        // The result of the command becomes the exit status, 0 on success.
        return outcome.result;
    } catch (const UsageError& error) {
        printFailure(context, json, error.message(), kUsageExit);
        // Only a refused command line adds the pointer to --help.
        printUsageHint(context);
    } catch (const ToolError& error) {
        printFailure(context, json, error.message(), kUsageExit);
    } catch (const std::exception& error) {
        // Whatever else goes wrong (memory, a file) ends in a message, never an abort.
        printFailure(context, json, Message(error.what()), kUsageExit);
    }
    // Reached only through one of the handlers, since each path in the try returns.
    return kUsageExit;
}

int runCli(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err,
           bool stdinIsTerminal) {
    // A terminal is read without echo; otherwise each secret is one line of the input stream.
    std::unique_ptr<SecretInput> secrets;
    if (stdinIsTerminal)
        secrets = std::make_unique<TerminalSecretInput>(kStandardInput, err);
    else
        secrets = std::make_unique<LineSecretInput>(in);
    // argv[0] is skipped when it exists: with argc 3 the arguments are argv[1] and argv[2], and
    // with argc 0 the list is empty.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    // The language is set before the encoding is read and any message is built.
    speakConfiguredLanguage();
    const std::string encoding = terminalEncoding();
    const int status = runCli(arguments, {out, err, *secrets, encoding, &in});
    // A command that succeeded but whose output could not be flushed ends with kUsageExit; a
    // nonzero status is kept as it is.
    if (outputDelivered(out, err, encoding) || status != 0)
        return status;
    return kUsageExit;
}

} // namespace lx730::cli
