// The lx730 tool run in process against emulated keys: what it prints, what
// the key holds afterwards, and that refused command lines send no frame at all.
#include "base/hex.h"
#include "cli/cli.h"
#include "support/fake_platform.h"
#include "support/test_bytes.h"
#include "typed_secrets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <unistd.h>

namespace lx730::cli {
namespace {

using Bytes = std::vector<uint8_t>;
using keysim::EmulatedKey;
using keysim::FaultKind;
using keysim::KeyState;

// Whole output lines are compared against these two serials, so they must match the serials the
// fake platform gives keys 1 and 2.
constexpr char kSerial1[] = "101112131415161718191a1b1c1d1e1f"; // plugKey(1)
constexpr char kSerial2[] = "202122232425262728292a2b2c2d2e2f"; // plugKey(2)
// An untouched emulated key reports this code. It fills all 32 bytes of the field, so
// textField(kFactoryIdCode) is the full field with no padding. Tests use it to show that a key was
// left alone.
const std::string kFactoryIdCode(32, 'F');
const Bytes kJiaMiSuoGbk{0xBC, 0xD3, 0xC3, 0xDC, 0xCB, 0xF8}; // 加密锁

// Holds one in-process run: the exit code and everything written to each stream. The -1 stays only
// until run() stores runCli's return value.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

using lx730::testing::TypedSecrets;

// Brings bytes to the 32-byte width of the identification code field. Shorter input is padded with
// zeros and longer input is cut. For example, "SECOND" becomes its 6 bytes followed by 26 zero
// bytes.
Bytes field32(const Bytes& bytes) {
    Bytes field = bytes;
    field.resize(32, 0);
    return field;
}

Bytes textField(const std::string& text) {
    return field32(Bytes(text.begin(), text.end()));
}

using ::lx730::testing::bytesOf;

using ::lx730::testing::pattern;

// Counts the frames in the key's log that carry this command byte. The log keeps growing until
// clearLog, so a loop that runs several commands must clear it before each count.
size_t countFrames(const EmulatedKey& key, uint8_t command) {
    return static_cast<size_t>(
        std::count_if(key.log().begin(), key.log().end(),
                      [&](const auto& frame) { return frame.command == command; }));
}

// Every test gets a new FakePlatform with one key already plugged in. platform is declared before
// key, so it exists when the member initializer calls plugKey.
class CliTest : public ::testing::Test {
  protected:
    // Deletes every file writeFile made, whether the test passed or failed.
    void TearDown() override {
        for (const auto& path : files_)
            std::filesystem::remove(path);
    }

    // Secrets, or data given as "-", as lines of standard input.
    RunResult run(const std::vector<std::string>& arguments, const std::string& input = "") {
        // One stream feeds both the line-based secret reader and the "-" data input. A test's
        // input string therefore lists lines in the order the tool asks for them, for example
        // "kavol\nkavol\n" for the old and then the new management password.
        std::istringstream in(input);
        LineSecretInput secrets(in);
        return run(arguments, secrets, &in);
    }

    // Takes secrets from a scripted terminal such as TypedSecrets. The output encoding is fixed at
    // UTF-8, so expected text can be written as UTF-8 literals.
    RunResult run(const std::vector<std::string>& arguments, SecretInput& secrets,
                  std::istream* input = nullptr) {
        std::ostringstream out, err;
        RunResult result;
        result.status = runCli(arguments, {out, err, secrets, "UTF-8", input});
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The process id and the count of files made so far give each file its own name. This keeps
    // parallel test processes and several files in one test from colliding.
    std::string writeFile(const Bytes& bytes) {
        const auto path =
            std::filesystem::temp_directory_path() /
            ("lx730_cli_test_" + std::to_string(getpid()) + "_" + std::to_string(files_.size()));
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // file is complete before the tool reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        files_.push_back(path);
        return path.string();
    }

    testing::FakePlatform platform;
    // Plugged in first, so it is index 0 in the search and has serial kSerial1. Tests plug in a
    // second key to get index 1.
    std::shared_ptr<EmulatedKey> key = platform.plugKey(1);

  private:
    std::vector<std::filesystem::path> files_;
};

TEST_F(CliTest, InfoShowsTheMainWindowsTexts) {
    const RunResult human = run({"info"});
    EXPECT_EQ(human.status, 0) << human.err;
    // The human form puts one "name: value" line per field. The storage size keeps its unit, here
    // and in JSON.
    EXPECT_EQ(human.out, "model: LX730\nstorage size: 2048 Bytes\nproduction date: 2012-5-3\n"
                         "serial number: " +
                             std::string(kSerial1) + "\nidentification code: " + kFactoryIdCode + "\n");
    EXPECT_EQ(human.err, "");

    const RunResult json = run({"--json", "info"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, R"({"result":0,"model":"LX730","storageSize":"2048 Bytes",)"
                        R"("productionDate":"2012-5-3","serial":")" +
                            std::string(kSerial1) + R"(","idCode":")" + kFactoryIdCode + "\"}\n");
}

TEST_F(CliTest, ListShowsEveryKeyWithItsIdentificationCodeInUtf8) {
    auto second = platform.plugKey(2);
    // The whole field is zeroed first so the copied GBK bytes end the code. list must decode them
    // to UTF-8 for the terminal.
    second->state().identificationCode.fill(0);
    std::copy(kJiaMiSuoGbk.begin(), kJiaMiSuoGbk.end(), second->state().identificationCode.begin());

    const RunResult human = run({"list"});
    EXPECT_EQ(human.status, 0) << human.err;
    EXPECT_EQ(human.out, "0 " + std::string(kSerial1) + " " + kFactoryIdCode + "\n1 " + kSerial2 +
                             " 加密锁\n");

    // --json is accepted after the command as well as before it.
    const RunResult json = run({"list", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, R"({"result":0,"keys":[{"index":0,"serial":")" + std::string(kSerial1) +
                            R"(","idCode":")" + kFactoryIdCode + R"("},{"index":1,"serial":")" +
                            kSerial2 + R"(","idCode":"加密锁"}]})" + "\n");
}

TEST_F(CliTest, IdentificationCodesThatAreNotPlainTextStayReadableAndValidJson) {
    struct Case {
        Bytes code;
        std::string json;
        std::string shown;
    };
    // The first case mixes a quote, a backslash and control bytes. JSON uses its standard escapes,
    // while the human form writes \xNN and doubles the backslash. The second case holds bytes that
    // are not GBK, which still give valid UTF-8 JSON and \xNN escapes on screen.
    const Case cases[] = {
        {{'Q', '"', '\\', 0x01, '\t'}, R"("Q\"\\\u0001\t")", "Q\"\\\\x01\\x09"},
        // Not GBK: each byte stands for U+0000..U+00FF.
        {{'A', 0xFF, 0x80}, "\"A\xC3\xBF\xC2\x80\"", "A\\xff\\x80"},
    };
    for (const Case& c : cases) {
        // Zeroing the field first keeps leftovers from the previous case out of the code.
        key->state().identificationCode.fill(0);
        std::copy(c.code.begin(), c.code.end(), key->state().identificationCode.begin());
        const RunResult json = run({"--json", "list"});
        // The closing brace in the search text shows that idCode is the last member of the key's
        // object.
        EXPECT_NE(json.out.find(R"("idCode":)" + c.json + "}"), std::string::npos) << json.out;
        const RunResult human = run({"list"});
        EXPECT_EQ(human.out, "0 " + std::string(kSerial1) + " " + c.shown + "\n");
    }
}

TEST_F(CliTest, VerifyLogsInAndLogsOutAgain) {
    const RunResult result = run({"verify"}, "kavol\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // Exactly one login, and the last frame is a logout, so verify never leaves the key logged in.
    EXPECT_EQ(countFrames(*key, command::kLogin), 1u);
    ASSERT_FALSE(key->log().empty());
    EXPECT_EQ(key->log().back().command, command::kLogout);
    EXPECT_FALSE(key->loggedIn());
}

TEST_F(CliTest, WrongPasswordIsTheKeysRefusalAndChangesNothing) {
    const KeyState before = key->state();
    const RunResult human = run({"set-id", "NEW"}, "wrong\n");
    EXPECT_EQ(human.status, 79);
    EXPECT_EQ(human.out, "");
    EXPECT_EQ(human.err, "lx730: management login failed: the key refused the command with "
                         "status 0x05 (result code 79)\n");
    // The whole state is compared, so the refused login changed nothing on the key.
    EXPECT_EQ(key->state(), before);

    // The trailing space is kept, and the otherwise correct password is refused with 79.
    const RunResult json = run({"--json", "verify"}, "kavol \n");
    EXPECT_EQ(json.status, 79) << "no trimming of secrets";
    EXPECT_EQ(json.out,
              R"json({"result":79,"error":"management login failed: the key refused the )json"
              R"json(command with status 0x05 (result code 79)"})json"
              "\n");
}

TEST_F(CliTest, NewManagementPasswordFromStandardInputGoesToTheKeyInGbk) {
    // The CR before the first LF is dropped, so "kavol" still logs in. The second line is the new
    // password.
    const RunResult result = run({"set-management-password"}, "kavol\r\n新密码\n");
    EXPECT_EQ(result.status, 0) << result.err;

    const auto handles = testing::findKeys();
    ASSERT_EQ(handles.size(), 1u);
    // The library is given raw bytes directly, bypassing the tool's conversion, so this checks
    // what the key actually stored.
    EXPECT_EQ(KeyVerifyManagementPassword(handles[0], "\xD0\xC2\xC3\xDC\xC2\xEB"), 0);
    EXPECT_EQ(run({"verify"}, "新密码").status, 0) << "last line without a line end";
    EXPECT_EQ(run({"verify"}, "kavol\n").status, 79);
}

TEST_F(CliTest, NewManagementPasswordGoesTrimmedAndIsVerifiedAsTyped) {
    // Leading and trailing blanks of the new password are cut when it is set. Verify then uses its
    // input exactly as typed, so only the unpadded form logs in.
    EXPECT_EQ(run({"set-management-password"}, "kavol\n \t new pw \n").status, 0);
    EXPECT_EQ(run({"verify"}, "new pw\n").status, 0);
    EXPECT_EQ(run({"verify"}, " \t new pw \n").status, 79);
}

TEST_F(CliTest, OnATerminalTheNewPasswordIsTypedTwice) {
    TypedSecrets mistyped({"kavol", "new-one", "new-0ne"});
    const KeyState before = key->state();
    // The two new entries differ, so the command is refused before any frame is sent: frameCount
    // is 0 and the state is unchanged.
    const RunResult refused = run({"set-management-password"}, mistyped);
    EXPECT_EQ(refused.status, kUsageExit);
    EXPECT_NE(refused.err.find("differ"), std::string::npos);
    EXPECT_EQ(key->frameCount(), 0u);
    EXPECT_EQ(key->state(), before);

    TypedSecrets typed({"kavol", "new-one", "new-one"});
    EXPECT_EQ(run({"set-management-password"}, typed).status, 0);
    // The prompts come in this exact order, one for each secret TypedSecrets supplies.
    EXPECT_EQ(typed.prompts,
              (std::vector<std::string>{"management password: ", "new management password: ",
                                        "new management password again: "}));
    EXPECT_EQ(run({"verify"}, "new-one\n").status, 0);
}

TEST_F(CliTest, LoginPasswordIsTheLibrarysForTheTrimmedSeed) {
    // The seed is trimmed of blanks, tab and CR/LF before use. The printed login password is 32
    // characters plus a newline, which is the 33 checked next.
    const RunResult human = run({"set-login-password", " \t5F3C9A0E-seed \r\n"}, "kavol\n");
    ASSERT_EQ(human.status, 0) << human.err;
    ASSERT_EQ(human.out.size(), 33u);
    const auto programmed = key->state().loginDigest;

    const auto handles = testing::findKeys();
    ASSERT_EQ(KeyVerifyManagementPassword(handles[0], "kavol"), 0);
    char expected[33] = {};
    // The library computes the password for the trimmed seed. Because this call programs the key
    // again, the unchanged loginDigest shows that the tool and the library agree.
    ASSERT_EQ(KeySetLoginPassword(handles[0], "kavol", "5F3C9A0E-seed", expected), 0);
    EXPECT_EQ(human.out, std::string(expected) + "\n");
    EXPECT_EQ(key->state().loginDigest, programmed);

    const RunResult json = run({"set-login-password", "5F3C9A0E-seed", "--json"}, "kavol\n");
    EXPECT_EQ(json.out, R"({"result":0,"loginPassword":")" + std::string(expected) + "\"}\n");
}

TEST_F(CliTest, ChineseIdentificationCodeIsStoredAsGbk) {
    const RunResult result = run({"set-id", "加密锁"}, "kavol\n");
    EXPECT_EQ(result.status, 0) << result.err;
    // Chinese text is stored as GBK bytes, zero-padded to 32. info turns them back into UTF-8.
    EXPECT_EQ(bytesOf(key->state().identificationCode), field32(kJiaMiSuoGbk));

    const RunResult info = run({"info"});
    EXPECT_NE(info.out.find("\nidentification code: 加密锁\n"), std::string::npos) << info.out;
}

TEST_F(CliTest, KeyOptionPicksTheNthKeyOfTheSearch) {
    auto second = platform.plugKey(2);
    const RunResult result = run({"--key", "1", "set-id", "SECOND"}, "kavol\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(bytesOf(second->state().identificationCode), textField("SECOND"));
    EXPECT_EQ(bytesOf(key->state().identificationCode), textField(kFactoryIdCode));
    // --key 1 picks the second key in search order. The first key gets no login frame at all.
    EXPECT_EQ(countFrames(*key, command::kLogin), 0u);

    EXPECT_NE(run({"info", "--key", "1"}).out.find(kSerial2), std::string::npos);

    const RunResult missing = run({"--key", "2", "info"});
    // With two keys found, index 2 is out of range, counted from 0. This is reported as
    // LX730_E_UNKNOWN with the count in the message.
    EXPECT_EQ(missing.status, LX730_E_UNKNOWN);
    EXPECT_EQ(missing.err, "lx730: no key 2: 2 found (counted from 0)\n");
}

// Every command on one key takes the key by serial, in either case, whatever
// its place in the search; a serial that is not attached exits 122 and touches
// no key beyond reading serials.
TEST_F(CliTest, SerialOptionPicksTheKeyWithThatSerialForEveryOneKeyCommand) {
    auto second = platform.plugKey(2);
    // Exactly zone 1's size, so the write-zone entry passes the size check and reaches the key.
    const std::string zoneFile = writeFile(Bytes(LX730_ZONE1_SIZE, 0x5A));
    std::string upper = kSerial2;
    // An upper-case copy of the serial shows that the match ignores case.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const struct {
        std::vector<std::string> command;
        std::string input;
        uint8_t sent; // a command only the chosen key receives
    } commands[] = {
        {{"info"}, "", command::kReadInfo},
        {{"verify"}, "kavol\n", command::kLogin},
        {{"set-management-password"}, "kavol\nkavol\n", command::kSetManagementDigest},
        {{"set-login-password", "seed"}, "kavol\n", command::kSetLoginDigest},
        {{"set-id", "BY-SERIAL"}, "kavol\n", command::kWriteIdCode},
        {{"read-zone", "2"}, "kavol\n", command::kReadZone[2]},
        {{"write-zone", "1", zoneFile}, "kavol\n", command::kWriteZone[1]},
        {{"set-3des-key"}, std::string(48, 'a') + "\n", command::kWriteTdesKey},
        {{"encrypt", "0011223344556677", "0011223344556677"}, "", command::kReadTdesKey},
        {{"decrypt", "0011223344556677", "0011223344556677"}, "", command::kReadTdesKey},
    };
    for (const auto& c : commands) {
        const std::string shown = ::testing::PrintToString(c.command);
        for (const std::string& serial : {std::string(kSerial2), upper}) {
            // Logs are cleared before each run so the counts cover only this command.
            key->clearLog();
            second->clearLog();
            std::vector<std::string> arguments = {"--serial", serial};
            arguments.insert(arguments.end(), c.command.begin(), c.command.end());
            const RunResult result = run(arguments, c.input);
            EXPECT_EQ(result.status, 0) << shown << result.err;
            EXPECT_EQ(countFrames(*key, c.sent), 0u) << shown;
            EXPECT_GE(countFrames(*second, c.sent), 1u) << shown;
        }
        key->clearLog();
        second->clearLog();
        // A serial that neither emulated key has. Both keys may still be read for their serials,
        // but neither may receive the command's own frame.
        std::vector<std::string> absent = {"--serial", std::string(32, '0')};
        absent.insert(absent.end(), c.command.begin(), c.command.end());
        const RunResult missing = run(absent, c.input);
        // A serial that is not attached exits with kNoSuchSerialExit, and the message gives how
        // many keys were found.
        EXPECT_EQ(missing.status, kNoSuchSerialExit) << shown;
        EXPECT_EQ(missing.err,
                  "lx730: no key with serial " + std::string(32, '0') + " is attached (2 found)\n")
            << shown;
        EXPECT_EQ(countFrames(*key, c.sent) + countFrames(*second, c.sent), 0u) << shown;
    }
    // After the loop, only the second key holds the set-id text.
    EXPECT_EQ(bytesOf(second->state().identificationCode), textField("BY-SERIAL"));
    EXPECT_EQ(bytesOf(key->state().identificationCode), textField(kFactoryIdCode));
}

TEST_F(CliTest, KeyOperationFailuresExitWithTheirResultCode) {
    // Makes the zone-0 read answer with status 0x03. The tool reports this as result code 77 and
    // exits with it.
    key->addFault({FaultKind::Status, command::kReadZone[0], 1, 1, 0x03});
    const RunResult failed = run({"read-zone", "0"}, "kavol\n");
    EXPECT_EQ(failed.status, 77);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "lx730: zone read failed: the key refused the command with status 0x03 "
                          "(result code 77)\n");
    // The logout is still sent after the failed read.
    EXPECT_EQ(key->log().back().command, command::kLogout) << "logged out after a failure too";

    // Each code says what it means, the number as detail.
    platform.unplug(key);
    const RunResult none = run({"--json", "list"});
    EXPECT_EQ(none.status, LX730_E_NO_DEVICE);
    EXPECT_EQ(
        none.out,
        R"json({"result":20,"error":"key search failed: no key is attached (result code 20)"})json"
        "\n");
    const RunResult noneInfo = run({"info"});
    EXPECT_EQ(noneInfo.status, LX730_E_NO_DEVICE);
    EXPECT_EQ(noneInfo.err, "lx730: key search failed: no key is attached (result code 20)\n");
}

TEST_F(CliTest, ZonesRoundTripThroughFiles) {
    // Zone sizes in order: zone 0 takes 1024 bytes, zones 1 and 2 take 512 each.
    const size_t sizes[] = {1024, 512, 512};
    for (size_t zone = 0; zone < 3; ++zone) {
        SCOPED_TRACE(zone);
        const std::string name = std::to_string(zone);
        const Bytes written = pattern(sizes[zone], static_cast<uint8_t>(zone + 5));
        const std::string path = writeFile(written);
        ASSERT_EQ(run({"write-zone", name, path}, "kavol\n").status, 0);

        const RunResult hex = run({"read-zone", name}, "kavol\n");
        ASSERT_EQ(hex.status, 0) << hex.err;
        std::istringstream lines(hex.out);
        std::string line, joined;
        size_t count = 0;
        // Each hex line has 32 digits, which is 16 bytes. Zone 0 therefore prints 1024 / 16 = 64
        // lines.
        while (std::getline(lines, line)) {
            EXPECT_EQ(line.size(), 32u);
            joined += line;
            ++count;
        }
        EXPECT_EQ(count, sizes[zone] / 16);
        const RunResult json = run({"--json", "read-zone", name}, "kavol\n");
        // The JSON hex is the same digits with the line breaks left out.
        EXPECT_EQ(json.out, R"({"result":0,"hex":")" + joined + "\"}\n");

        const RunResult raw = run({"read-zone", "--raw", name}, "kavol\n");
        // --raw writes the zone's bytes unchanged, so they equal what was written.
        EXPECT_EQ(raw.out, std::string(written.begin(), written.end()));
    }
    EXPECT_EQ(bytesOf(key->state().zone0), pattern(1024, 5));
    EXPECT_EQ(bytesOf(key->state().zone1), pattern(512, 6));
    EXPECT_EQ(bytesOf(key->state().zone2), pattern(512, 7));
    // Zone 2 was written with pattern(512, 7), so its first line starts at 07 and counts up.
    EXPECT_EQ(run({"read-zone", "2"}, "kavol\n").out.substr(0, 33),
              "0708090a0b0c0d0e0f10111213141516\n");
}

TEST_F(CliTest, TripleDesKeyThenEncryptAndDecryptRightAfterTheSearch) {
    const std::string tdesKey = "0123456789ABCDEFFEDCBA98765432100011223344556677";
    const std::string iv = "1122334455667788";
    const std::string plain = "000102030405060708090a0b0c0d0e0f";
    ASSERT_EQ(run({"set-3des-key"}, tdesKey + "\n").status, 0);
    // The 48 hex digits become 24 key bytes in the same order.
    EXPECT_EQ(bytesOf(key->state().tdesKey),
              (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98,
                     0x76, 0x54, 0x32, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));

    // No management password is given here, and encryption still succeeds.
    const RunResult encrypted = run({"encrypt", iv, plain});
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    // The library, run directly, gives the same cipher text.
    const auto handles = testing::findKeys();
    char serial[33];
    ASSERT_EQ(KeyGetSerialNumber(handles[0], serial), 0);
    const Bytes ivBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // pattern(16, 0) gives the bytes 00..0f, the same as the plain hex above.
    Bytes data = pattern(16, 0);
    ASSERT_EQ(Key3DesEncrypt(handles[0], ivBytes.data(), data.data(), 16), 0);
    const std::string expected = toHex(data);
    // The cipher text must differ from the plain text, which rules out data simply passing
    // through.
    EXPECT_NE(expected, plain);
    EXPECT_EQ(encrypted.out, expected + "\n");

    const RunResult decrypted = run({"--json", "decrypt", iv, expected});
    EXPECT_EQ(decrypted.out, R"({"result":0,"hex":")" + plain + "\"}\n");

    // Data from standard input, line ends and blanks between digits left out.
    const RunResult fromInput =
        run({"encrypt", iv, "-"}, "0001 0203 0405 0607\r\n08090a0b0c0d0e0f\n");
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, encrypted.out);
}

TEST_F(CliTest, OnATerminalTheTripleDesKeyIsTypedTwice) {
    const std::string tdesKey(48, 'a');
    TypedSecrets typed({tdesKey, tdesKey});
    ASSERT_EQ(run({"set-3des-key"}, typed).status, 0);
    EXPECT_EQ(typed.prompts, (std::vector<std::string>{"3DES key: ", "3DES key again: "}));
    // 48 'a' digits give 24 bytes of 0xAA.
    EXPECT_EQ(bytesOf(key->state().tdesKey), Bytes(24, 0xAA));

    TypedSecrets differing({std::string(48, 'b'), std::string(48, 'c')});
    const RunResult refused = run({"set-3des-key"}, differing);
    EXPECT_EQ(refused.status, kUsageExit);
    EXPECT_EQ(refused.err, "lx730: the two 3DES keys differ\n");
    // When the two entries differ, the key keeps its previous 3DES key.
    EXPECT_EQ(bytesOf(key->state().tdesKey), Bytes(24, 0xAA));
}

TEST_F(CliTest, UsageErrorsExit125BeforeAnyFrameIsSent) {
    // Each line is refused before the key is reached: unknown commands or options, missing or
    // extra arguments, bad indexes and zones, secrets on the command line, wrong hex lengths, a
    // 31-digit serial, a non-hex serial, --serial together with --key, and --serial or --key with
    // commands that do not act on one key.
    const std::vector<std::vector<std::string>> commandLines = {
        {},
        {"frob"},
        {"--frob", "info"},
        {"info", "extra"},
        {"set-id"},
        {"--key"},
        {"--key", "x", "info"},
        {"--key", "-1", "info"},
        {"--key", "1x", "info"},
        {"--key", "0", "list"},
        {"read-zone", "3"},
        {"read-zone", "z"},
        {"read-zone", "0x1"},
        {"--raw", "info"},
        {"write-zone", "1"},
        // Secrets never come from the command line, where every user sees them.
        {"set-3des-key", std::string(48, 'a')},
        {"encrypt", "00112233445566", "0011223344556677"},
        {"encrypt", "0011223344556677", "00112233445566"},
        {"decrypt", "0011223344556677", ""},
        {"decrypt", "0011223344556677", "001122334455667"},
        {"--serial", "101112131415161718191a1b1c1d1e1", "info"},
        {"--serial", "101112131415161718191a1b1c1d1e1g", "info"},
        {"--serial", kSerial1, "--key", "0", "info"},
        {"--serial", kSerial1, "list"},
        {"--serial"},
        {"--journal", "mysql://x/y", "journal"},
        {"--key", "0", "journal"},
        {"journal", "sync", "--key", "1"},
        {"--serial", kSerial1, "journal", "sync"},
    };
    for (const auto& commandLine : commandLines) {
        const RunResult result = run(commandLine, "kavol\n");
        const std::string shown = ::testing::PrintToString(commandLine);
        EXPECT_EQ(result.status, kUsageExit) << shown;
        // One line naming the fault, then where the usage is.
        EXPECT_TRUE(result.err.starts_with("lx730: ")) << shown;
        EXPECT_TRUE(result.err.ends_with("\nTry 'lx730 --help' for more information.\n")) << shown;
        // Two newlines mean exactly one message line followed by the help hint.
        EXPECT_EQ(std::ranges::count(result.err, '\n'), 2) << shown << result.err;
        EXPECT_EQ(result.out, "") << shown;
        EXPECT_EQ(key->frameCount(), 0u) << shown;
    }
    const RunResult json = run({"--json", "read-zone", "9"});
    // In JSON mode the usage error goes to standard output as the error member.
    EXPECT_EQ(json.out, R"({"result":125,"error":"zone '9' is not 0, 1 or 2"})"
                        "\n");
    const RunResult rawJson = run({"--raw", "--json", "read-zone", "0"});
    EXPECT_EQ(rawJson.status, kUsageExit);
    // --raw and --json together are refused, even though each is allowed alone.
    EXPECT_EQ(rawJson.out, R"({"result":125,"error":"--raw and --json cannot go together"})"
                           "\n");
    EXPECT_EQ(key->frameCount(), 0u);
}

TEST_F(CliTest, InputTheKeyCannotTakeWholeIsRefusedBeforeAnyFrameIsSent) {
    const std::string shortFile = writeFile(Bytes(511, 0));
    const std::string longFile = writeFile(Bytes(1025, 0));
    struct Case {
        std::vector<std::string> commandLine;
        std::string input;
        std::string message;
    };
    // Chinese characters take two GBK bytes each. So 17 ASCII characters plus eight Chinese ones
    // make 17 + 16 = 33 bytes, and sixteen Chinese characters plus '!' make 32 + 1 = 33. Both are
    // one byte over the 32-byte limit.
    const Case cases[] = {
        {{"set-id", "key 😀"}, "kavol\n", "identification code holds a character GBK cannot hold"},
        {{"set-id", "𠀀"}, "kavol\n", "GBK cannot hold"},
        {{"set-id", "한"}, "kavol\n", "GBK cannot hold"},
        {{"set-id", std::string(33, 'c')}, "kavol\n", "takes 33 bytes"},
        {{"set-id", "一二三四五六七八九十百千万亿兆京!"}, "kavol\n", "takes 33 bytes"},
        {{"set-login-password", " \t "}, "kavol\n", "seed code is empty"},
        {{"verify"}, "pass😀\n", "management password holds a character GBK cannot hold"},
        {{"verify"}, std::string(33, 'p') + "\n", "management password takes 33 bytes"},
        {{"verify"}, std::string("ka\0vol\n", 7), "management password holds a zero byte"},
        {{"verify"}, "", "no management password was given"},
        {{"set-management-password"}, "kavol\n", "no new management password was given"},
        {{"set-management-password"}, "kavol\n \t \n", "new management password is empty"},
        {{"set-management-password"},
         "kavol\n" + std::string(17, 'n') + "一二三四五六七八\n",
         "new management password takes 33 bytes"},
        {{"verify"}, std::string(5000, 'p') + "\n", "longer than 1024 bytes"},
        {{"set-3des-key"}, std::string(46, 'a') + "\n", "3DES key must be 24 bytes"},
        {{"set-3des-key"}, std::string(50, 'a') + "\n", "3DES key must be 24 bytes"},
        {{"set-3des-key"}, std::string(47, 'a') + "g\n", "3DES key is not hexadecimal"},
        {{"set-3des-key"}, "", "no 3DES key was given"},
        // Read no further than the zone's size and one byte more.
        {{"write-zone", "1", shortFile}, "kavol\n", "holds 511 bytes; zone 1 takes exactly 512"},
        {{"write-zone", "0", longFile}, "kavol\n", "holds more than 1024 bytes"},
        {{"write-zone", "1", "/nonexistent/zone"}, "kavol\n", "cannot open '/nonexistent/zone'"},
#ifndef _WIN32
        {{"write-zone", "0", "/dev/zero"}, "kavol\n", "holds more than 1024 bytes"},
        {{"write-zone", "1", "/tmp"}, "kavol\n", "'/tmp' is a folder, not a file"},
#endif
    };
    // Each case is matched by a fragment of its message. No frame may reach the key.
    for (const Case& c : cases) {
        const RunResult result = run(c.commandLine, c.input);
        EXPECT_EQ(result.status, kUsageExit) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(key->frameCount(), 0u) << c.message;
    }
    // None of the refused set-id runs changed the identification code.
    EXPECT_EQ(bytesOf(key->state().identificationCode), textField(kFactoryIdCode));
}

TEST_F(CliTest, ProcessEntryReadsSecretsFromStandardInputAndPrintsHelp) {
    std::string program = "lx730", command = "verify", help = "--help";
    char* verify[] = {program.data(), command.data()};
    std::istringstream in("kavol\n");
    std::ostringstream out, err;
    // The process entry reads the secret from the given stream and logs out at the end, just like
    // the in-process runs.
    EXPECT_EQ(runCli(2, verify, in, out, err, false), 0) << err.str();
    EXPECT_TRUE(key->log().size() > 0 && key->log().back().command == command::kLogout);

    char* helpLine[] = {program.data(), help.data()};
    EXPECT_EQ(runCli(2, helpLine, in, out, err, false), 0);
    // rfind with position 0 checks that the output starts with the usage line.
    EXPECT_EQ(out.str().rfind("usage: lx730 [--key N | --serial S] [--json] COMMAND [ARGS]\n", 0),
              0u);
}

TEST_F(CliTest, VersionIsPrintedWithoutTouchingAKey) {
    const RunResult result = run({"--version"}, "");
    EXPECT_EQ(result.status, 0);
    // The version string comes from LX730_VERSION. No frame is sent to print it.
    EXPECT_EQ(result.out, "lx730 " LX730_VERSION "\n");
    EXPECT_EQ(key->frameCount(), 0u);
}

} // namespace
} // namespace lx730::cli
