// The built lx730 tool run as a process against keys that the built
// lx730-keysim daemon serves on a bus directory of the test's own: secrets as
// lines of standard input, texts in a UTF-8 locale, exit statuses as a script
// sees them, and what the keys hold read back from the daemon's state files.
#include "base/hex.h"
#include "keysim/key_state_file.h"
#include "lx730/lx730.h"
#include "support/child_process.h"
#include "support/temporary_directory.h"
#include "support/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <regex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sys/stat.h>

namespace lx730 {
namespace {

using Bytes = std::vector<uint8_t>;
using keysim::KeyState;
using testing::ProcessResult;

// Ends in a newline because the tool reads the password as one line of standard input.
const std::string kFactoryPassword = "kavol\n"; // as a line of standard input
// A fresh key's identification code: LX730_ID_CODE_SIZE letters F, as list and info print it.
const std::string kFactoryIdCode(LX730_ID_CODE_SIZE, 'F');
constexpr int kWrongPasswordExit = 79; // the key's refusal (status 0x05) of the login
// The exit status for every usage error, which is given before any frame reaches a key.
constexpr int kUsageExit = 125;
// Indexed by zone number: the sizes of zones 0, 1 and 2.
constexpr size_t kZoneSizes[] = {LX730_ZONE0_SIZE, LX730_ZONE1_SIZE, LX730_ZONE2_SIZE};
// read-zone prints this many bytes per hex line.
constexpr size_t kHexLineBytes = 16;

// Just enough JSON to check the tool's: objects, arrays, strings and integers.
struct Json;
using JsonMembers = std::vector<std::pair<std::string, Json>>;

struct Json {
    // Holds an integer, a string, an array, or an object kept as name and value pairs in their
    // order. True, false, null and fractions have no alternative here.
    std::variant<int64_t, std::string, std::vector<Json>, JsonMembers> value;

    // The object's member of that name; null when there is none or this is no object.
    const Json* member(std::string_view name) const {
        // Duplicate names are kept, and the first one wins.
        if (const auto* members = std::get_if<JsonMembers>(&value))
            for (const auto& [key, found] : *members)
                if (key == name)
                    return &found;
        return nullptr;
    }
    // Empty both when the member is missing and when it holds another alternative;
    // memberAs<int64_t>("error") on a string member gives nullopt.
    template <typename T> std::optional<T> memberAs(std::string_view name) const {
        const Json* found = member(name);
        if (const T* typed = found ? std::get_if<T>(&found->value) : nullptr)
            return *typed;
        return std::nullopt;
    }
};

// Reads one JSON value that fills the whole text but for blanks around it.
class JsonReader {
  public:
    static std::optional<Json> read(std::string_view text) {
        JsonReader reader(text);
        std::optional<Json> value = reader.value();
        reader.skipBlanks();
        // Anything but blanks after the value, such as a second object, makes the whole read fail,
        // so the tool's output must be exactly one value.
        return reader.rest_.empty() ? value : std::nullopt;
    }

  private:
    explicit JsonReader(std::string_view text) : rest_(text) {}

    std::optional<Json> value() {
        skipBlanks();
        if (take('{'))
            return object();
        if (take('['))
            return array();
        if (take('"')) {
            std::optional<std::string> text = string();
            return text ? std::optional<Json>(Json{std::move(*text)}) : std::nullopt;
        }
        // Whatever does not start with a brace, bracket or quote is tried as an integer, so the
        // literals true, false and null are refused there.
        return integer();
    }

    // After the opening brace.
    std::optional<Json> object() {
        JsonMembers members;
        skipBlanks();
        if (take('}'))
            return Json{std::move(members)};
        do {
            skipBlanks();
            // Member names must be quoted strings. A comma before the closing brace fails here,
            // because the next pass finds no quote.
            std::optional<std::string> name = take('"') ? string() : std::nullopt;
            skipBlanks();
            if (!name || !take(':'))
                return std::nullopt;
            std::optional<Json> found = value();
            if (!found)
                return std::nullopt;
            members.emplace_back(std::move(*name), std::move(*found));
            skipBlanks();
        } while (take(','));
        // The loop ends at the first member not followed by a comma, and the closing brace must
        // come next.
        return take('}') ? std::optional<Json>(Json{std::move(members)}) : std::nullopt;
    }

    // After the opening bracket.
    std::optional<Json> array() {
        std::vector<Json> elements;
        skipBlanks();
        if (take(']'))
            return Json{std::move(elements)};
        do {
            // value() skips the blanks before each element itself.
            std::optional<Json> element = value();
            if (!element)
                return std::nullopt;
            elements.push_back(std::move(*element));
            skipBlanks();
        } while (take(','));
        return take(']') ? std::optional<Json>(Json{std::move(elements)}) : std::nullopt;
    }

    // After the opening quote.
    std::optional<std::string> string() {
        std::string text;
        while (!rest_.empty()) {
            const char c = next();
            if (c == '"')
                return text;
            // Raw control bytes are refused as JSON demands. Bytes from 0x80 up pass through
            // unchanged, so UTF-8 text arrives as it was sent. A backslash hands over to escape,
            // which appends the decoded character.
            if (static_cast<uint8_t>(c) < 0x20 || (c == '\\' && !escape(text)))
                return std::nullopt;
            // The backslash itself is never copied.
            if (c != '\\')
                text += c;
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    // After the backslash. Surrogates (never among the tool's escapes) are refused.
    bool escape(std::string& text) {
        static constexpr std::string_view kEscapes = "\"\\/bfnrt";
        static constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
        if (rest_.empty())
            return false;
        const char c = next();
        // The escape letter's index in kEscapes picks the character at the same index in
        // kMeanings: 'n' sits at index 5 in both, giving a newline.
        if (const size_t at = kEscapes.find(c); at != std::string_view::npos) {
            text += kMeanings[at];
            return true;
        }
        uint16_t code = 0;
        if (c != 'u' || rest_.size() < 4 ||
            std::from_chars(rest_.data(), rest_.data() + 4, code, 16).ptr != rest_.data() + 4 ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        rest_.remove_prefix(4);
        appendUtf8(text, code);
        return true;
    }

    // Encodes one code point below 0x10000 as UTF-8 in one to three bytes. For example, 0xE9 takes
    // the two-byte branch: 0xC0 | 0x03 gives 0xC3, and 0x80 | 0x29 gives 0xA9.
    static void appendUtf8(std::string& text, uint16_t code) {
        const auto byte = [](int value) { return static_cast<char>(value); };
        if (code < 0x80) {
            text += byte(code);
        } else if (code < 0x800) {
            text += byte(0xC0 | code >> 6);
            text += byte(0x80 | (code & 0x3F));
        } else {
            text += byte(0xE0 | code >> 12);
            text += byte(0x80 | (code >> 6 & 0x3F));
            text += byte(0x80 | (code & 0x3F));
        }
    }

    std::optional<Json> integer() {
        int64_t number = 0;
        // from_chars takes an optional minus but no plus, and stops at the first non-digit, which
        // is left for the caller. A number out of range, or no digits at all, gives nullopt.
        const auto [end, error] =
            std::from_chars(rest_.data(), rest_.data() + rest_.size(), number);
        if (error != std::errc() || end == rest_.data())
            return std::nullopt;
        rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
        return Json{number};
    }

    void skipBlanks() {
        // The four blanks JSON allows between tokens.
        while (!rest_.empty() && std::string_view(" \t\r\n").find(rest_.front()) != rest_.npos)
            rest_.remove_prefix(1);
    }
    bool take(char c) {
        if (rest_.empty() || rest_.front() != c)
            return false;
        rest_.remove_prefix(1);
        return true;
    }
    char next() {
        const char c = rest_.front();
        rest_.remove_prefix(1);
        return c;
    }

    std::string_view rest_;
};

using ::lx730::testing::pattern;

std::string textOf(const Bytes& bytes) {
    // The bytes unchanged, for comparison with read-zone --raw output.
    return {bytes.begin(), bytes.end()};
}

// As read-zone prints a zone.
std::string hexLines(const Bytes& bytes) {
    std::string lines;
    // One line per 16 bytes, and the last may be shorter: 20 bytes give a line of 32 hex digits
    // and one of 8.
    for (size_t at = 0; at < bytes.size(); at += kHexLineBytes)
        lines +=
            toHex(std::span(bytes).subspan(at, std::min(kHexLineBytes, bytes.size() - at))) + "\n";
    return lines;
}

// As the key holds an identification code: GBK, padded with zero bytes.
std::string idCodeField(std::string gbk) {
    // resize fills with zero bytes up to the field size.
    gbk.resize(LX730_ID_CODE_SIZE, '\0');
    return gbk;
}

std::string idCodeFieldOf(const KeyState& state) {
    return {state.identificationCode.begin(), state.identificationCode.end()};
}

Bytes zoneOf(const KeyState& state, size_t zone) {
    // The valid zone indices are 0, 1 and 2 only.
    const std::span<const uint8_t> zones[] = {state.zone0, state.zone1, state.zone2};
    return {zones[zone].begin(), zones[zone].end()};
}

std::string listLine(int index, const std::string& serial, const std::string& idCode) {
    // list prints the index, serial and identification code separated by single spaces.
    return std::to_string(index) + " " + serial + " " + idCode + "\n";
}

class CliDaemonTest : public ::testing::Test {
  protected:
    // Every test starts with a daemon serving two keys, whose state files are key0 and key1.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(daemon.start({"--keys", "2"})); }
    void TearDown() override {
        // Only a daemon that is still running is stopped, and its exit status must be 0.
        if (daemon.running()) {
            EXPECT_EQ(daemon.stop(), 0);
        }
    }

    // lx730 on this test's bus, in a UTF-8 locale, speaking English (the texts
    // these tests expect) whatever the locale would choose.
    ProcessResult lx730(const std::vector<std::string>& arguments,
                        const std::string& input = "") const {
        // LX730_VBUS_DIR points the tool at this test's bus alone. LC_ALL gives the UTF-8 locale
        // in which identification codes are printed.
        const std::vector<std::string> environment = testing::environmentWith(
            {"LX730_VBUS_DIR=" + bus.path(), "LC_ALL=C.UTF-8", "LANGUAGE=en"});
        return testing::runProgram(LX730_TOOL_PATH, arguments, environment, input);
    }

    // What the daemon keeps of a key; it saves after every change, before answering.
    KeyState keyState(const std::string& name) const {
        // Read from the daemon's state folder rather than through the tool, so these checks do not
        // depend on the tool's own reading.
        const std::optional<KeyState> saved = keysim::loadKeyState(state / name);
        if (!saved)
            throw std::runtime_error("the daemon keeps no state for " + name);
        return *saved;
    }

    // Serials are compared in the hex form that list prints.
    std::string serialOf(const std::string& name) const { return toHex(keyState(name).serial); }

    std::string writeFile(const std::string& name, const Bytes& bytes) const {
        const std::string path = files / name;
        // The path is returned for use on a command line.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    testing::TemporaryDirectory bus;
    testing::TemporaryDirectory state;
    testing::TemporaryDirectory files;
    // Declared after the three folders. Members are built in declaration order, so the paths exist
    // when the daemon is given them, and the daemon is destroyed before the folders are.
    testing::KeysimDaemonProcess daemon{LX730_KEYSIM_PATH, bus.path(), state.path()};
};

TEST_F(CliDaemonTest, ListShowsEveryKeyWithItsSerialAndIdentificationCode) {
    // Without --json the tool prints one line per key in index order and nothing on standard
    // error.
    const ProcessResult listed = lx730({"list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, listLine(0, serialOf("key0"), kFactoryIdCode) +
                              listLine(1, serialOf("key1"), kFactoryIdCode));
    EXPECT_EQ(listed.err, "");

    const ProcessResult json = lx730({"--json", "list"});
    const std::optional<Json> parsed = JsonReader::read(json.out);
    ASSERT_TRUE(parsed) << json.out;
    // The JSON form holds the same keys in an array named "keys".
    const auto keys = parsed->memberAs<std::vector<Json>>("keys");
    ASSERT_TRUE(keys && keys->size() == 2) << json.out;
    for (int index = 0; index < 2; ++index) {
        const Json& key = (*keys)[static_cast<size_t>(index)];
        EXPECT_EQ(key.memberAs<int64_t>("index"), index);
        EXPECT_EQ(key.memberAs<std::string>("serial"), serialOf("key" + std::to_string(index)));
        EXPECT_EQ(key.memberAs<std::string>("idCode"), kFactoryIdCode);
    }
}

TEST_F(CliDaemonTest, InfoShowsModelStorageSizeProductionDateSerialAndIdentificationCode) {
    const KeyState key = keyState("key0");
    // Month and day are expected without zero padding, as std::to_string gives them.
    const auto& date = key.productionDate; // year - 2000, month, day
    const ProcessResult info = lx730({"info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out, "model: LX730\n"
                        "storage size: 2048 Bytes\n"
                        "production date: 20" +
                            std::to_string(date[0]) + "-" + std::to_string(date[1]) + "-" +
                            std::to_string(date[2]) + "\nserial number: " + toHex(key.serial) +
                            "\nidentification code: " + kFactoryIdCode + "\n");
}

TEST_F(CliDaemonTest, NewManagementPasswordFollowsTheCurrentOneOnStandardInput) {
    // verify prints nothing on success; the exit status alone tells the result.
    const ProcessResult verified = lx730({"verify"}, kFactoryPassword);
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_EQ(verified.out, "");

    // Standard input is no terminal: the new password comes once, not twice.
    const std::string newPassword = "新 password";
    const ProcessResult changed =
        lx730({"set-management-password"}, kFactoryPassword + newPassword + "\n");
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(changed.out, "");

    // A line ending in CRLF gives the same password: the carriage return is not part of it.
    EXPECT_EQ(lx730({"verify"}, newPassword + "\n").exitCode, 0);
    EXPECT_EQ(lx730({"verify"}, newPassword + "\r\n").exitCode, 0);
    // The factory password no longer works on key 0 but still does on key 1.
    EXPECT_EQ(lx730({"verify"}, kFactoryPassword).exitCode, kWrongPasswordExit);
    EXPECT_EQ(lx730({"--key", "1", "verify"}, kFactoryPassword).exitCode, 0);
}

TEST_F(CliDaemonTest, WrongPasswordExitsWithTheKeysRefusalAndChangesNothing) {
    const std::string zoneFile = writeFile("zone1", pattern(LX730_ZONE1_SIZE, 1));
    const std::vector<std::string> commandLines[] = {
        {"verify"},
        {"set-management-password"},
        {"set-login-password", "seed"},
        {"set-id", "CHANGED"},
        {"read-zone", "1"},
        {"write-zone", "1", zoneFile},
    };
    // Taken once; after each refused command, the key must still equal it field for field.
    const KeyState before = keyState("key0");
    for (const auto& commandLine : commandLines) {
        const std::string shown = ::testing::PrintToString(commandLine);
        // The second line would be the new password for set-management-password. The first line is
        // wrong, which stops every command at the login.
        const ProcessResult refused = lx730(commandLine, "not kavol\nnew password\n");
        EXPECT_EQ(refused.exitCode, kWrongPasswordExit) << shown;
        EXPECT_EQ(refused.out, "") << shown;
        EXPECT_NE(refused.err.find("management login failed: the key refused the command with "
                                   "status 0x05 (result code " +
                                   std::to_string(kWrongPasswordExit) + ")"),
                  std::string::npos)
            << shown << ": " << refused.err;
        EXPECT_EQ(keyState("key0"), before) << shown;
    }
}

TEST_F(CliDaemonTest, LoginPasswordIsThirtyTwoHexDigitsAndTheSameForTheSameSeed) {
    const ProcessResult first = lx730({"set-login-password", "LX-2026"}, kFactoryPassword);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The login password printed is 32 lowercase hex digits, and the key now holds a digest other
    // than a default KeyState's.
    EXPECT_TRUE(std::regex_match(first.out, std::regex("[0-9a-f]{32}\n"))) << first.out;
    const KeyState programmed = keyState("key0");
    EXPECT_NE(programmed.loginDigest, KeyState{}.loginDigest);

    const ProcessResult again = lx730({"set-login-password", "LX-2026"}, kFactoryPassword);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // The same seed gives the same password and the same stored digest again.
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(keyState("key0").loginDigest, programmed.loginDigest);

    const ProcessResult otherSeed = lx730({"set-login-password", "LX-2027"}, kFactoryPassword);
    EXPECT_EQ(otherSeed.exitCode, 0) << otherSeed.err;
    EXPECT_NE(otherSeed.out, first.out);
}

TEST_F(CliDaemonTest, IdentificationCodeGoesToTheKeyInGbkAndComesBackInTheLocale) {
    struct Case {
        std::string code;
        std::string gbk;
    };
    const Case cases[] = {
        {"ACME-0042", "ACME-0042"},
        {"加密锁", "\xBC\xD3\xC3\xDC\xCB\xF8"},
        {"锁 No.7", "\xCB\xF8 No.7"},
    };
    const std::string serial = serialOf("key0");
    for (const Case& c : cases) {
        const ProcessResult set = lx730({"set-id", c.code}, kFactoryPassword);
        EXPECT_EQ(set.exitCode, 0) << c.code << ": " << set.err;
        // The key holds the GBK bytes padded with zeros, while info, list and --json info give the
        // code back in UTF-8.
        EXPECT_EQ(idCodeFieldOf(keyState("key0")), idCodeField(c.gbk)) << c.code;

        const std::string info = lx730({"info"}).out;
        EXPECT_TRUE(info.ends_with("\nidentification code: " + c.code + "\n")) << info;
        EXPECT_EQ(lx730({"list"}).out,
                  listLine(0, serial, c.code) + listLine(1, serialOf("key1"), kFactoryIdCode));
        const std::optional<Json> json = JsonReader::read(lx730({"--json", "info"}).out);
        ASSERT_TRUE(json) << c.code;
        EXPECT_EQ(json->memberAs<std::string>("idCode"), c.code);
    }
}

TEST_F(CliDaemonTest, ZonesWrittenFromFilesReadBackAsHexLinesAndAsTheFile) {
    std::vector<Bytes> contents;
    for (size_t zone = 0; zone < std::size(kZoneSizes); ++zone) {
        // The seed is 0x40 * zone + 1, which gives 1, 0x41 and 0x81 for zones 0, 1 and 2.
        contents.push_back(pattern(kZoneSizes[zone], static_cast<uint8_t>(0x40 * zone + 1)));
        const std::string file = writeFile("zone" + std::to_string(zone), contents.back());
        const ProcessResult written =
            lx730({"write-zone", std::to_string(zone), file}, kFactoryPassword);
        EXPECT_EQ(written.exitCode, 0) << zone << ": " << written.err;
        EXPECT_EQ(written.out, "") << zone;
    }
    // Read back only once all are written, so that a write into the wrong zone shows.
    for (size_t zone = 0; zone < std::size(kZoneSizes); ++zone) {
        const std::string z = std::to_string(zone);
        const ProcessResult hex = lx730({"read-zone", z}, kFactoryPassword);
        EXPECT_EQ(hex.exitCode, 0) << z << ": " << hex.err;
        // Without --raw, the output is hex lines of 16 bytes, as hexLines builds them.
        EXPECT_EQ(hex.out, hexLines(contents[zone])) << z;
        const ProcessResult raw = lx730({"read-zone", "--raw", z}, kFactoryPassword);
        EXPECT_EQ(raw.exitCode, 0) << z << ": " << raw.err;
        // --raw writes the zone's bytes unchanged to standard output.
        EXPECT_EQ(raw.out, textOf(contents[zone])) << z;
    }
    const KeyState key = keyState("key0");
    // The daemon's state confirms that each zone landed where it was meant to.
    EXPECT_EQ(zoneOf(key, 0), contents[0]);
    EXPECT_EQ(zoneOf(key, 1), contents[1]);
    EXPECT_EQ(zoneOf(key, 2), contents[2]);
}

TEST_F(CliDaemonTest, EncryptAndDecryptUseTheTripleDesKeySetOnThatKey) {
    const std::string iv = "0102030405060708";
    const std::string plain = "00112233445566778899aabbccddeeff";
    // Encryption under the key's factory 3DES key is the baseline for the checks below.
    const ProcessResult underFactoryKey = lx730({"encrypt", iv, plain});
    ASSERT_EQ(underFactoryKey.exitCode, 0) << underFactoryKey.err;

    const std::string tdesKey = "0123456789ABCDEFFEDCBA98765432100011223344556677";
    // The 3DES key is read as a line of standard input, not from the command line.
    const ProcessResult set = lx730({"set-3des-key"}, tdesKey + "\n");
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "");
    // 48 hex digits make 24 bytes. Upper-case input is accepted, and toHex shows the stored key in
    // lower case.
    EXPECT_EQ(toHex(keyState("key0").tdesKey), "0123456789abcdeffedcba98765432100011223344556677");

    const ProcessResult encrypted = lx730({"encrypt", iv, plain});
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    // 16 bytes in give 32 hex digits out: no padding block is added.
    ASSERT_TRUE(std::regex_match(encrypted.out, std::regex("[0-9a-f]{32}\n"))) << encrypted.out;
    EXPECT_NE(encrypted.out, underFactoryKey.out);
    const std::string cipher = encrypted.out.substr(0, 32);
    EXPECT_NE(cipher, plain);

    // A DATA argument of "-" reads the cipher text from standard input.
    const ProcessResult decrypted = lx730({"decrypt", iv, "-"}, cipher + "\n");
    EXPECT_EQ(decrypted.exitCode, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, plain + "\n");
    // Key 1 still has the factory key.
    EXPECT_EQ(lx730({"--key", "1", "encrypt", iv, plain}).out, underFactoryKey.out);
}

TEST_F(CliDaemonTest, JsonOutputIsOneObjectWithTheResultAndTheCommandsFields) {
    struct Case {
        std::vector<std::string> commandLine;
        std::string input;
        int result;
        std::vector<std::pair<std::string, std::string>> texts;
    };
    // --json may stand before or after the command. A fresh zone 2 reads as 1024 hex zeros, that
    // is 512 zero bytes. A failing case still prints an object, with an error member.
    const Case cases[] = {
        {{"--json", "info"},
         "",
         0,
         {{"model", "LX730"}, {"storageSize", "2048 Bytes"}, {"serial", serialOf("key0")}}},
        {{"--json", "verify"}, kFactoryPassword, 0, {}},
        {{"read-zone", "2", "--json"}, kFactoryPassword, 0, {{"hex", std::string(1024, '0')}}},
        {{"--json", "verify"}, "wrong\n", kWrongPasswordExit, {}},
        {{"--json", "--key", "2", "info"}, "", LX730_E_UNKNOWN, {}},
        {{"--json", "read-zone", "9"}, "", kUsageExit, {{"error", "zone '9' is not 0, 1 or 2"}}},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.commandLine);
        const ProcessResult run = lx730(c.commandLine, c.input);
        EXPECT_EQ(run.exitCode, c.result) << shown;
        const std::optional<Json> json = JsonReader::read(run.out);
        ASSERT_TRUE(json && std::holds_alternative<JsonMembers>(json->value))
            << shown << ": " << run.out;
        EXPECT_EQ(json->memberAs<int64_t>("result"), c.result) << shown;
        // An error member is present exactly when the result is non-zero.
        EXPECT_EQ(json->memberAs<std::string>("error").has_value(), c.result != 0) << shown;
        for (const auto& [name, text] : c.texts)
            EXPECT_EQ(json->memberAs<std::string>(name), text) << shown << " " << name;
    }
}

TEST_F(CliDaemonTest, KeyPulledOutDuringAZoneWriteEndsTheToolWithTheTransportCode) {
    const Bytes contents = pattern(LX730_ZONE0_SIZE, 7);
    const std::string file = writeFile("zone0", contents);
    const std::string serial0 = serialOf("key0");
    const std::string serial1 = serialOf("key1");
    // 0x67 writes zone 0: the fourth chunk finds the key gone.
    const ProcessResult armed =
        daemon.run({"fault", "key0", "unplug", "--command", "67", "--skip", "3"});
    ASSERT_EQ(armed.exitCode, 0) << armed.err;

    const ProcessResult cut = lx730({"write-zone", "0", file}, kFactoryPassword);
    // A removed key ends the write with the transport error, not with a refusal by the key.
    EXPECT_EQ(cut.exitCode, LX730_E_SET_FEATURE);
    EXPECT_NE(cut.err.find("zone write failed: the request could not be sent to the key (key "
                           "removed?) (result code 16)"),
              std::string::npos)
        << cut.err;
    // The daemon still knows key0, now unplugged, beside key1.
    EXPECT_EQ(daemon.run({"list"}).out,
              "key0 unplugged " + serial0 + "\nkey1 plugged " + serial1 + "\n");

    // The library moves zones in 40-byte chunks, and those moved stay moved.
    constexpr size_t kMoved = 3 * 40;
    const KeyState key0 = keyState("key0");
    EXPECT_TRUE(std::equal(contents.begin(), contents.begin() + kMoved, key0.zone0.begin()));
    EXPECT_TRUE(std::all_of(key0.zone0.begin() + kMoved, key0.zone0.end(),
                            [](uint8_t byte) { return byte == 0; }));

    // The daemon still serves key 1, now the only key.
    EXPECT_EQ(lx730({"list"}).out, listLine(0, serial1, kFactoryIdCode));
    EXPECT_EQ(lx730({"verify"}, kFactoryPassword).exitCode, 0);
}

// The library says why it ignored the bus; the tool prints it.
TEST_F(CliDaemonTest, BusFolderOthersMayWriteIsIgnoredWithTheLibrarysReason) {
    // The bus is opened to everyone only for the one run, and is put back to 0700 straight after
    // it.
    ASSERT_EQ(::chmod(bus.path().c_str(), 0777), 0);
    const ProcessResult listed = lx730({"list"});
    ASSERT_EQ(::chmod(bus.path().c_str(), 0700), 0);
    EXPECT_EQ(listed.exitCode, LX730_E_NO_DEVICE);
    EXPECT_EQ(listed.out, "");
    // find returning 0 means standard error begins with this line.
    EXPECT_EQ(listed.err.find("lx730: ignoring the virtual key bus " + bus.path() +
                              ": other users may write it (mode 0777)\n"),
              0u)
        << listed.err;
}

TEST_F(CliDaemonTest, KeyOptionWorksOnThatKeyAlone) {
    const KeyState key0 = keyState("key0");
    const std::string serial1 = serialOf("key1");
    const ProcessResult set = lx730({"--key", "1", "set-id", "SECOND"}, kFactoryPassword);
    EXPECT_EQ(set.exitCode, 0) << set.err;

    EXPECT_EQ(lx730({"list"}).out,
              listLine(0, toHex(key0.serial), kFactoryIdCode) + listLine(1, serial1, "SECOND"));
    // A command aimed at key 1 leaves key 0's state untouched.
    EXPECT_EQ(keyState("key0"), key0);
    // --key also works after the command.
    EXPECT_TRUE(
        lx730({"info", "--key", "1"}).out.ends_with("serial number: " + serial1 + "\nidentification code: SECOND\n"));

    const ProcessResult missing = lx730({"--key", "2", "info"});
    EXPECT_EQ(missing.exitCode, LX730_E_UNKNOWN);
    EXPECT_EQ(missing.out, "");
    // With only keys 0 and 1, index 2 fails with LX730_E_UNKNOWN, and the message says how many
    // keys were found.
    EXPECT_NE(missing.err.find("no key 2: 2 found"), std::string::npos) << missing.err;
}

// A script addresses the same key by the serial list gave it, in either case;
// one that is not attached exits 122.
TEST_F(CliDaemonTest, SerialOptionWorksOnTheKeyWithThatSerialAlone) {
    const KeyState key0 = keyState("key0");
    std::string serial1 = serialOf("key1");
    // The upper-cased serial that list printed still addresses key1, so serials are matched
    // without regard to case.
    std::transform(serial1.begin(), serial1.end(), serial1.begin(), ::toupper);
    const ProcessResult set = lx730({"--serial", serial1, "set-id", "BY-SERIAL"}, kFactoryPassword);
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(keyState("key0"), key0);
    EXPECT_EQ(idCodeFieldOf(keyState("key1")), idCodeField("BY-SERIAL"));

    // A serial neither key has gives exit 122, nothing on standard output, and a message naming
    // the serial.
    const ProcessResult missing = lx730({"--serial", std::string(32, 'e'), "info"});
    EXPECT_EQ(missing.exitCode, 122);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("no key with serial " + std::string(32, 'e') + " is attached"),
              std::string::npos)
        << missing.err;
}

TEST_F(CliDaemonTest, KeysKeepWhatWasWrittenAcrossADaemonRestart) {
    const Bytes contents = pattern(LX730_ZONE2_SIZE, 0x30);
    ASSERT_EQ(lx730({"write-zone", "2", writeFile("zone2", contents)}, kFactoryPassword).exitCode,
              0);
    ASSERT_EQ(lx730({"set-id", "加密锁"}, kFactoryPassword).exitCode, 0);
    const ProcessResult infoBefore = lx730({"info"});

    ASSERT_EQ(daemon.stop(), 0);
    // The stopped daemon leaves nothing on the bus.
    EXPECT_TRUE(std::filesystem::is_empty(bus.path()));
    // The new daemon is given the same state folder, so it must load what the first one saved.
    ASSERT_NO_FATAL_FAILURE(daemon.start({"--keys", "2"}));

    const ProcessResult zone = lx730({"read-zone", "--raw", "2"}, kFactoryPassword);
    EXPECT_EQ(zone.exitCode, 0) << zone.err;
    EXPECT_EQ(zone.out, textOf(contents));
    const ProcessResult infoAfter = lx730({"info"});
    EXPECT_EQ(infoAfter.out, infoBefore.out);
    EXPECT_TRUE(infoAfter.out.ends_with("\nidentification code: 加密锁\n")) << infoAfter.out;
}

TEST_F(CliDaemonTest, UsageErrorsExit125BeforeAnyFrameReachesAKey) {
    // Any frame pulls a key out, so a key still plugged in afterwards got none.
    for (const char* key : {"key0", "key1"})
        ASSERT_EQ(daemon.run({"fault", key, "unplug"}).exitCode, 0);
    // One byte short of zone 1, which the message reports as 511 bytes.
    const std::string shortFile = writeFile("short", Bytes(LX730_ZONE1_SIZE - 1, 0));
    struct Case {
        std::vector<std::string> commandLine;
        std::string input;
        std::string message;
    };
    // Each case is caught by the tool before it uses any key: bad arguments, unreadable or
    // wrong-sized zone files, a bad 3DES key or data length, a code GBK cannot hold, and a missing
    // password.
    const Case cases[] = {
        {{}, "", "no command given"},
        {{"frob"}, "", "unknown command 'frob'"},
        {{"--key", "x", "info"}, "", "key index 'x' is not a number"},
        {{"read-zone", "3"}, kFactoryPassword, "zone '3' is not 0, 1 or 2"},
        {{"write-zone", "0", files / "missing"}, kFactoryPassword, "cannot open"},
        {{"write-zone", "1", shortFile}, kFactoryPassword, "holds 511 bytes"},
        {{"set-3des-key"}, "0011\n", "3DES key must be 24 bytes"},
        {{"set-3des-key", std::string(48, 'a')}, "", "set-3des-key takes 0 argument(s), not 1"},
        {{"write-zone", "0", "/dev/zero"}, kFactoryPassword, "holds more than 1024 bytes"},
        {{"write-zone", "0", files.path()}, kFactoryPassword, "is a folder, not a file"},
        {{"encrypt", "0102030405060708", "0011"}, "", "DATA must be a whole number"},
        {{"set-id", "锁😀"}, kFactoryPassword, "GBK cannot hold"},
        {{"verify"}, "", "no management password was given"},
        {{"set-management-password"}, kFactoryPassword, "no new management password"},
    };
    // Compared after all cases, since no usage error may change key 0.
    const KeyState before = keyState("key0");
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.commandLine);
        const ProcessResult refused = lx730(c.commandLine, c.input);
        EXPECT_EQ(refused.exitCode, kUsageExit) << shown;
        EXPECT_EQ(refused.out, "") << shown;
        EXPECT_TRUE(refused.err.starts_with("lx730: ")) << shown << ": " << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << shown << ": " << refused.err;
    }
    // Both keys still being plugged means no case sent a single frame.
    EXPECT_EQ(daemon.run({"list"}).out,
              "key0 plugged " + toHex(before.serial) + "\nkey1 plugged " + serialOf("key1") + "\n");
    EXPECT_EQ(keyState("key0"), before);

    // The trap springs on a command line that does reach the keys.
    lx730({"list"});
    // key0 is unplugged now, which proves the trap was armed all along.
    EXPECT_NE(daemon.run({"list"}).out.find("key0 unplugged"), std::string::npos);
}

// Without HOME and the XDG folders the journal has no place: refused with a
// message, and nothing is made in the working folder.
TEST(CliJournalFolder, WithoutHomeIsRefusedAndNothingLandsInTheWorkingFolder) {
    std::vector<std::string> environment =
        testing::environmentWith({"LC_ALL=C.UTF-8", "LANGUAGE=en"});
    // HOME and the XDG data and config variables are removed from the child's environment.
    std::erase_if(environment, [](const std::string& variable) {
        return variable.starts_with("HOME=") || variable.starts_with("XDG_DATA_HOME=") ||
               variable.starts_with("XDG_CONFIG_HOME=");
    });
    const testing::TemporaryDirectory working;
    const std::filesystem::path before = std::filesystem::current_path();
    // The child inherits the test process's working folder, which is set back straight after the
    // run so later tests are unaffected.
    std::filesystem::current_path(working.path());
    const ProcessResult journal = testing::runProgram(LX730_TOOL_PATH, {"journal"}, environment);
    std::filesystem::current_path(before);
    // 123 is the exit status for this refusal, and the message is the UserFolderError text with
    // the tool's prefix.
    EXPECT_EQ(journal.exitCode, 123);
    EXPECT_EQ(journal.err, "lx730: no folder for this user's files: set HOME (or XDG_DATA_HOME) "
                           "to an absolute path\n");
    // The working folder stays empty, so no journal was made relative to it.
    EXPECT_TRUE(std::filesystem::is_empty(working.path()));
}

} // namespace
} // namespace lx730
