/*
 * Tests the profile file: a first line that must equal the key's MD5 check line, then seven field
 * lines, each a little-endian 32-bit length in hex followed by the field's bytes zero-padded to
 * 16-byte blocks and encrypted with AES-128 ECB, in hex. The AES key is the profile key's first 16
 * GBK bytes. Expected lines are worked out separately with OpenSSL through OpenSslFieldLine and
 * compared with EncodeProfileField, DecodeProfileField and profileText. The ProfileFile fixture
 * gives each test its own temporary directory for saveProfile and loadProfile, covering round
 * trips, liberal reading and each status a load can end with. FileSizeLimit and FailedSave force
 * write, rename and path failures and check what a failed save leaves behind.
 */
#include "production/profile.h"

#include "device/gbk.h"
#include "device/md5.h"
#include "support/openssl_aes.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lx730::production {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::Direction;
using testing::opensslAes128Ecb;

// "kq" followed by 14 zero bytes.
constexpr Aes128Key kProfileAesKey = {'k', 'q'};
// MD5("kq"), as md5sum prints it.
constexpr char kCheckLine[] = "c34944a296bfb04b60666c31429815c7";
// Where line 2 starts: after the check line and its CR LF.
constexpr size_t kFieldLinesStart = 34;

Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// Two uppercase hex digits per byte, the digit case the encoder writes: {0x03, 0xA9} gives "03A9".
std::string UpperHex(const Bytes& bytes) {
    std::string hex;
    for (const uint8_t byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
    }
    return hex;
}

// A field line worked out with OpenSSL: length little-endian, then the bytes
// zero-padded to whole blocks and encrypted block by block.
std::string OpenSslFieldLine(const Bytes& plain, const Aes128Key& key = kProfileAesKey) {
    const auto length = static_cast<uint32_t>(plain.size());
    // Least significant byte first: a size of 3 gives "03000000", 1024 gives "00040000".
    const Bytes lengthBytes = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length >> 16),
                               static_cast<uint8_t>(length >> 24)};
    Bytes padded = plain;
    // Rounds up to whole 16-byte blocks with zeros: 17 bytes become 32, and 0 stays 0, so an empty
    // field is its length alone.
    padded.resize((plain.size() + 15) / 16 * 16);
    return UpperHex(lengthBytes) + UpperHex(opensslAes128Ecb(Direction::kEncrypt, key, padded));
}

// Byte i is i * step + 1 modulo 256, e.g. Pattern(3, 3) is {1, 4, 7}; each step gives a field its
// own contents.
Bytes Pattern(size_t size, unsigned step) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * step + 1);
    return bytes;
}

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Uppercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Gbk(std::string_view utf8) {
    // utf8ToGbk gives an optional; value() throws when the text has no GBK form, failing the test
    // at once.
    return utf8ToGbk(utf8).value();
}

// Every line of a text that ends each of them with CR LF.
std::vector<std::string> CrLfLines(const std::string& text) {
    // Lines come back without their CR LF; text after the last CR LF is reported as a failure and
    // dropped.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
    std::string text;
    // Every line, the last included, ends in CR LF, as profileText writes them.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

ProfileFields SampleFields() {
    ProfileFields fields;
    // The trailing blank must survive the round trip unchanged.
    fields.newManagementPassword = "new pass ";
    fields.seedCode = Gbk("种子码 seed");
    fields.identificationCode = "0123456789abcdef0123456789ABCDEF";
    const Bytes zone0 = Pattern(fields.zone0.size(), 7);
    std::copy(zone0.begin(), zone0.end(), fields.zone0.begin());
    const Bytes zone1 = Pattern(fields.zone1.size(), 11);
    std::copy(zone1.begin(), zone1.end(), fields.zone1.begin());
    // All 0xFF, so this zone cannot be mistaken for zero padding.
    fields.zone2.fill(0xFF);
    const Bytes tdesKey = Pattern(fields.tdesKey.size(), 13);
    std::copy(tdesKey.begin(), tdesKey.end(), fields.tdesKey.begin());
    return fields;
}

// The fields as loadProfile lists them for lines 2 to 8.
std::vector<Bytes> LoadedFieldsOf(const ProfileFields& fields) {
    // Texts become their bytes unpadded; the fixed-size arrays are listed whole.
    return {BytesOf(fields.newManagementPassword),
            BytesOf(fields.seedCode),
            BytesOf(fields.identificationCode),
            {fields.zone0.begin(), fields.zone0.end()},
            {fields.zone1.begin(), fields.zone1.end()},
            {fields.zone2.begin(), fields.zone2.end()},
            {fields.tdesKey.begin(), fields.tdesKey.end()}};
}

TEST(ProfileCheckLine, IsTheMd5TextOfTheKey) {
    EXPECT_EQ(profileCheckLine(kDefaultProfileKey), kCheckLine);
    // A non-ASCII key's check line must match Md5HexOfText of the same key.
    EXPECT_EQ(profileCheckLine("加密锁"), Md5HexOfText("加密锁"));
}

// Sizes around the block boundaries, and those of the zones and the 3DES key.
TEST(EncodeProfileField, LengthThenEncryptedBlocks) {
    // Sizes on both sides of one and two blocks, the 24 bytes of the 3DES key, and the 512 and
    // 1024 of the zones.
    for (const size_t size : {0, 1, 15, 16, 17, 24, 31, 32, 33, 512, 1024}) {
        SCOPED_TRACE(size);
        const Bytes plain = Pattern(size, 3);
        const std::string line = EncodeProfileField(plain, kDefaultProfileKey);
        // Eight length digits plus 32 per block: 17 bytes take two blocks, 8 + 64 = 72.
        EXPECT_EQ(line.size(), 8 + 32 * ((size + 15) / 16));
        EXPECT_EQ(line, OpenSslFieldLine(plain));
    }
    EXPECT_EQ(EncodeProfileField({}, kDefaultProfileKey), "00000000");
    EXPECT_EQ(EncodeProfileField(BytesOf("abc"), kDefaultProfileKey),
              "03000000A934EF5CA50C2F5935B8DFD222ABA704");
}

TEST(EncodeProfileField, AesKeyIsTheKeysFirst16GbkBytesZeroPadded) {
    struct KeyCase {
        const char* key;
        Aes128Key aesKey;
    };
    // The AES key is the key's GBK bytes cut to 16 and zero-padded: an empty key gives all zeros,
    // the 19-character key loses "XYZ", and the Chinese key's GBK bytes fill the first four.
    const KeyCase cases[] = {
        {"", {}},
        {"kq", kProfileAesKey},
        {"0123456789abcdef",
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}},
        {"0123456789abcdefXYZ",
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}},
        {"密钥", {0xC3, 0xDC, 0xD4, 0xBF}},
    };
    const Bytes plain = Pattern(20, 5);
    for (const KeyCase& entry : cases) {
        SCOPED_TRACE(entry.key);
        const std::string line = EncodeProfileField(plain, entry.key);
        EXPECT_EQ(line, OpenSslFieldLine(plain, entry.aesKey));
        Bytes padded = plain;
        // Decoding returns whole blocks: 20 plain bytes come back as 32, the last 12 zero.
        padded.resize(32);
        EXPECT_EQ(DecodeProfileField(line, entry.key), padded);
    }
}

TEST(ProfileKey, TextGbkCannotHoldIsRejected) {
    // A UTF-8 character GBK has no code for; each call that needs the key's GBK form throws.
    const char* key = "\xF0\x9F\x98\x80";
    EXPECT_THROW((void)profileCheckLine(key), std::invalid_argument);
    EXPECT_THROW((void)EncodeProfileField(BytesOf("x"), key), std::invalid_argument);
    EXPECT_THROW((void)DecodeProfileField("00000000", key), std::invalid_argument);
}

TEST(DecodeProfileField, ReadsLinesAsTheFormatAllows) {
    const Bytes cipher = Pattern(16, 9);
    Bytes lowCipher = cipher;
    // Ending the cipher in 0x0A makes its hex end in "0A", whose leading zero the odd-digit case
    // drops.
    lowCipher.back() = 0x0A;
    const std::string lowLine = "00000000" + UpperHex(lowCipher);
    ASSERT_EQ(lowLine.substr(lowLine.size() - 2), "0A");
    const std::string line = "10000000" + UpperHex(cipher);
    const Bytes plain = opensslAes128Ecb(Direction::kDecrypt, kProfileAesKey, cipher);

    struct DecodeCase {
        const char* what;
        std::string line;
        std::optional<Bytes> expected;
    };
    // Under four length bytes fails; a lone last digit is a whole byte, so "0000000" has four; the
    // stored length is unused, so "FFFFFFFF" gives nothing; the bytes after the length must be
    // whole blocks, so 15, 17 and 33 fail; either digit case passes, but blanks, signs, 0x or a CR
    // do not.
    const DecodeCase cases[] = {
        {"no bytes", "", std::nullopt},
        {"three bytes", "000000", std::nullopt},
        {"the odd last digit is the fourth byte", "0000000", Bytes{}},
        {"length alone", "00000000", Bytes{}},
        {"stored length not used", "FFFFFFFF", Bytes{}},
        {"one block", line, plain},
        {"lowercase digits", "10000000" + Lowercase(UpperHex(cipher)), plain},
        {"odd last digit", lowLine.substr(0, lowLine.size() - 2) + "A",
         opensslAes128Ecb(Direction::kDecrypt, kProfileAesKey, lowCipher)},
        {"15 bytes after the length", line.substr(0, line.size() - 2), std::nullopt},
        {"17 bytes after the length", line + "00", std::nullopt},
        {"two blocks and a byte", line + UpperHex(cipher) + "00", std::nullopt},
        {"letter past F", "0000000G", std::nullopt},
        {"leading blank", " 0000000", std::nullopt},
        {"sign", "+1000000", std::nullopt},
        {"0x prefix", "0x000000", std::nullopt},
        {"trailing blank", "00000000 ", std::nullopt},
        {"trailing CR", "00000000\r", std::nullopt},
    };
    for (const DecodeCase& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(DecodeProfileField(entry.line, kDefaultProfileKey), entry.expected);
    }
}

TEST(ProfileText, EightCrLfLinesOfTheFieldsLengths) {
    ProfileFields fields = SampleFields();
    fields.newManagementPassword = "";
    fields.seedCode = "0123456789ABCDEF";
    const std::string text = profileText(fields, kDefaultProfileKey);
    // One LF per line, the last line included, so eight in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    const std::vector<std::string> lines = CrLfLines(text);
    ASSERT_EQ(lines.size(), kProfileLines);

    struct LineShape {
        size_t length;
        const char* start;
    };
    // Worked: an empty password is "00000000" alone, 8; the 16-byte seed code "10000000" and one
    // block, 40; the 32-character code "20000000", 72; the 1024-byte zone0 "00040000" and 64
    // blocks, 2056; the 512-byte zones "00020000", 1032; the 24-byte 3DES key "18000000" and two
    // blocks, 72.
    const LineShape shapes[] = {
        {32, kCheckLine},   {8, "00000000"},    {40, "10000000"},   {72, "20000000"},
        {2056, "00040000"}, {1032, "00020000"}, {1032, "00020000"}, {72, "18000000"},
    };
    for (size_t i = 0; i < kProfileLines; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(lines[i].size(), shapes[i].length);
        EXPECT_TRUE(lines[i].starts_with(shapes[i].start));
    }

    // The 3DES key comes back padded to whole blocks.
    Bytes tdesKey(fields.tdesKey.begin(), fields.tdesKey.end());
    // 24 bytes come back as 32, the last 8 zero.
    tdesKey.resize(32);
    EXPECT_EQ(DecodeProfileField(lines[7], kDefaultProfileKey), tdesKey);
}

TEST(ProfileText, ChineseTextIsStoredAsItsGbkBytes) {
    ProfileFields fields;
    // Three Chinese characters take six GBK bytes, so the line starts "06000000" and holds one
    // block.
    fields.seedCode = Gbk("加密锁");
    const std::string line = CrLfLines(profileText(fields, kDefaultProfileKey)).at(2);
    EXPECT_EQ(line, "060000007C583C799E736AF544C0E54B0A31C891");

    Bytes cipher;
    // Hex pairs after the eight length digits, turned back into cipher bytes.
    for (size_t i = 8; i < line.size(); i += 2)
        cipher.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    // The six GBK bytes followed by ten zeros of padding.
    Bytes expected = {0xBC, 0xD3, 0xC3, 0xDC, 0xCB, 0xF8};
    expected.resize(16);
    EXPECT_EQ(opensslAes128Ecb(Direction::kDecrypt, kProfileAesKey, cipher), expected);
}

// Pins the file for every other copy of the console: small fields, each line
// worked out with OpenSSL.
TEST(ProfileText, KnownAnswerFile) {
    ProfileFields fields;
    fields.newManagementPassword = "abc";
    fields.identificationCode = "ABCDEFGHIJKLMNOP";
    fields.zone0[0] = 0x01;
    fields.zone1[511] = 0x80;
    fields.zone2.fill(0x5A);
    for (size_t i = 0; i < fields.tdesKey.size(); ++i)
        fields.tdesKey[i] = static_cast<uint8_t>(i);

    const std::string expected =
        JoinCrLf({kCheckLine, "03000000A934EF5CA50C2F5935B8DFD222ABA704", "00000000",
                  OpenSslFieldLine(BytesOf("ABCDEFGHIJKLMNOP")),
                  OpenSslFieldLine({fields.zone0.begin(), fields.zone0.end()}),
                  OpenSslFieldLine({fields.zone1.begin(), fields.zone1.end()}),
                  OpenSslFieldLine({fields.zone2.begin(), fields.zone2.end()}),
                  OpenSslFieldLine({fields.tdesKey.begin(), fields.tdesKey.end()})});
    EXPECT_EQ(profileText(fields, kDefaultProfileKey), expected);
}

// Each test gets its own temporary directory; every file is named relative to it.
class ProfileFile : public ::testing::Test {
  protected:
    std::filesystem::path pathOf(const std::string& name) const { return directory_ / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(pathOf(name), std::ios::binary) << text;
    }

    std::string read(const std::string& name) const {
        std::ifstream file(pathOf(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Every text is written to the same file name and loaded with the default key.
    LoadedProfile loadText(const std::string& text) const {
        write("loaded.dat", text);
        return loadProfile(pathOf("loaded.dat"), kDefaultProfileKey);
    }

    // The sample fields' text, against which saves and altered files are compared.
    const std::string sampleText_ = profileText(SampleFields(), kDefaultProfileKey);

  private:
    lx730::testing::TemporaryDirectory directory_;
};

TEST_F(ProfileFile, SaveThenLoadGivesTheSameFields) {
    const ProfileFields fields = SampleFields();
    ASSERT_TRUE(saveProfile(pathOf("batch1.dat"), fields, kDefaultProfileKey).ok());
    EXPECT_EQ(read("batch1.dat"), sampleText_);
    // The save leaves only the file it was asked for, no temporary file beside it.
    EXPECT_EQ(entries(), std::vector<std::string>{"batch1.dat"});

    const LoadedProfile loaded = loadProfile(pathOf("batch1.dat"), kDefaultProfileKey);
    EXPECT_EQ(loaded.status, LoadedProfile::Status::Complete);
    EXPECT_EQ(loaded.fields, LoadedFieldsOf(fields));
    // fieldsOf turns the loaded bytes back into fields equal to those saved, and the seed code's
    // GBK converts back to the original UTF-8.
    EXPECT_EQ(fieldsOf(loaded), fields);
    EXPECT_EQ(gbkToUtf8(fieldsOf(loaded).seedCode), "种子码 seed");
}

TEST_F(ProfileFile, SavesOfTheSameFieldsAreByteIdentical) {
    ASSERT_TRUE(saveProfile(pathOf("a.dat"), SampleFields(), kDefaultProfileKey).ok());
    ASSERT_TRUE(saveProfile(pathOf("b.dat"), SampleFields(), kDefaultProfileKey).ok());
    EXPECT_EQ(read("a.dat"), read("b.dat"));
    // Overwriting an existing file also gives byte-identical contents.
    ASSERT_TRUE(saveProfile(pathOf("a.dat"), SampleFields(), kDefaultProfileKey).ok());
    EXPECT_EQ(read("a.dat"), read("b.dat"));
}

TEST_F(ProfileFile, TextsEndAtTheirFirstZeroByte) {
    ProfileFields fields;
    // On load a text ends at its first zero byte: "ab\0cd" reads as "ab" and "\0x" as empty.
    fields.newManagementPassword = std::string("ab\0cd", 5);
    fields.seedCode = std::string(16, 'S'); // a whole block, no padding to cut
    fields.identificationCode = std::string("\0x", 2);
    ASSERT_TRUE(saveProfile(pathOf("texts.dat"), fields, kDefaultProfileKey).ok());

    const ProfileFields loaded = fieldsOf(loadProfile(pathOf("texts.dat"), kDefaultProfileKey));
    EXPECT_EQ(loaded.newManagementPassword, "ab");
    EXPECT_EQ(loaded.seedCode, fields.seedCode);
    EXPECT_EQ(loaded.identificationCode, "");
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    // Searching resumes after the inserted text, so it is never matched again, as when "\r\n"
    // becomes "\n".
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Files changed by other tools still load: line ends, digit case, trailing lines.
TEST_F(ProfileFile, LiberalReading) {
    // The check line keeps its lowercase; only the field lines from byte 34 on are lowercased.
    const std::string lowercaseFields =
        sampleText_.substr(0, kFieldLinesStart) + Lowercase(sampleText_.substr(kFieldLinesStart));
    struct Variant {
        const char* what;
        std::string text;
    };
    const Variant variants[] = {
        {"bare LF line ends", Replaced(sampleText_, "\r\n", "\n")},
        {"no end after the last line", sampleText_.substr(0, sampleText_.size() - 2)},
        {"mixed line ends", Replaced(sampleText_, "\r\n0002", "\n0002")},
        {"lowercase field digits", lowercaseFields},
        {"lines after the eighth", sampleText_ + "not a field\r\n\r\nmore"},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.what);
        // Makes sure each variant really differs from the sample text.
        ASSERT_NE(variant.text, sampleText_);
        const LoadedProfile loaded = loadText(variant.text);
        EXPECT_EQ(loaded.status, LoadedProfile::Status::Complete);
        EXPECT_EQ(loaded.fields, LoadedFieldsOf(SampleFields()));
    }
}

TEST_F(ProfileFile, NotAProfileUnlessLineOneIsTheCheckLine) {
    const std::string fieldLines = sampleText_.substr(kFieldLinesStart);
    const std::string upperCheckLine = Uppercase(kCheckLine);
    struct Variant {
        const char* what;
        std::string text;
    };
    // An empty file, the check line in uppercase or with a trailing blank, another key's check
    // line, field lines alone, or CR-only ends that make the file one line all leave no valid line
    // one.
    const Variant variants[] = {
        {"empty file", ""},
        {"uppercase check line", upperCheckLine + "\r\n" + fieldLines},
        {"check line with a trailing blank", std::string(kCheckLine) + " \r\n" + fieldLines},
        {"another key's check line", *Md5HexOfText("kr") + "\r\n" + fieldLines},
        {"no check line", fieldLines},
        {"CR alone ends no line", Replaced(sampleText_, "\r\n", "\r")},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.what);
        const LoadedProfile loaded = loadText(variant.text);
        EXPECT_EQ(loaded.status, LoadedProfile::Status::NotAProfile);
        EXPECT_TRUE(loaded.fields.empty());
        // fieldsOf throws unless the load was complete, and no field is kept.
        EXPECT_THROW((void)fieldsOf(loaded), std::logic_error);
    }
}

TEST_F(ProfileFile, StopsAtTheFirstBadLine) {
    const std::vector<std::string> lines = CrLfLines(sampleText_);
    // The sample with one line, numbered from 1, replaced.
    const auto withLine = [&](size_t number, const std::string& line) {
        std::vector<std::string> changed = lines;
        changed[number - 1] = line;
        return JoinCrLf(changed);
    };
    // Only the first count lines, each with its CR LF.
    const auto firstLines = [&](size_t count) {
        return JoinCrLf({lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count)});
    };
    struct Variant {
        const char* what;
        std::string text;
        size_t badLine;
    };
    const Variant variants[] = {
        {"only the check line", firstLines(1), 2},
        {"empty line 2", withLine(2, ""), 2},
        {"non-hex line 3", withLine(3, lines[2] + "X"), 3},
        {"zone 1 short of 1024 bytes", withLine(5, OpenSslFieldLine(Pattern(1008, 1))), 5},
        {"3DES key line of 16 bytes", withLine(8, OpenSslFieldLine(Pattern(16, 1))), 8},
        {"file ends after line 6", firstLines(6), 7},
        {"file ends inside line 8", sampleText_.substr(0, sampleText_.size() - 40), 8},
    };
    const std::vector<Bytes> fields = LoadedFieldsOf(SampleFields());
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.what);
        const LoadedProfile loaded = loadText(variant.text);
        EXPECT_EQ(loaded.status, LoadedProfile::Status::BadLine);
        EXPECT_EQ(loaded.firstBadLine, variant.badLine);
        EXPECT_EQ(loaded.fields,
                  std::vector<Bytes>(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(
                                                                          variant.badLine - 2)));
        EXPECT_THROW((void)fieldsOf(loaded), std::logic_error);
    }
}

// Zone lines longer than their zone give the zone's bytes; the rest is dropped.
TEST_F(ProfileFile, LongerZoneLinesAreCutToTheZone) {
    std::vector<std::string> lines = CrLfLines(sampleText_);
    // 40 bytes pad to 48; the 3DES key takes the first 24 and zone0 is unaffected.
    const Bytes longKey = Pattern(40, 13);
    lines[7] = OpenSslFieldLine(longKey);
    const ProfileFields loaded = fieldsOf(loadText(JoinCrLf(lines)));
    EXPECT_TRUE(std::equal(loaded.tdesKey.begin(), loaded.tdesKey.end(), longKey.begin()));
    EXPECT_EQ(loaded.zone0, SampleFields().zone0);
}

TEST_F(ProfileFile, MissingFileIsToldApart) {
    // A non-ASCII name and one without an extension are missing just the same.
    for (const char* name : {"batch1.dat", "批次 2.dat", "noextension"}) {
        SCOPED_TRACE(name);
        const LoadedProfile loaded = loadProfile(pathOf(name), kDefaultProfileKey);
        EXPECT_EQ(loaded.status, LoadedProfile::Status::Missing);
        EXPECT_TRUE(loaded.fields.empty());
        EXPECT_THROW((void)fieldsOf(loaded), std::logic_error);
    }
}

// An endless file is read only as far as a profile reaches, and is none.
TEST_F(ProfileFile, EndlessFileIsReadOnlyAsFarAsAProfileReaches) {
    // /dev/zero never ends, yet the load returns, reporting NotAProfile.
    EXPECT_EQ(loadProfile("/dev/zero", kDefaultProfileKey).status,
              LoadedProfile::Status::NotAProfile);
}

TEST_F(ProfileFile, UnreadableFileGivesTheSystemsText) {
    // A directory under the profile's name cannot be read as a file; the error is the path, ": "
    // and the system's EISDIR text.
    std::filesystem::create_directory(pathOf("folder.dat"));
    const LoadedProfile loaded = loadProfile(pathOf("folder.dat"), kDefaultProfileKey);
    EXPECT_EQ(loaded.status, LoadedProfile::Status::Unreadable);
    EXPECT_EQ(loaded.error,
              pathOf("folder.dat").string() + ": " + std::generic_category().message(EISDIR));
    EXPECT_TRUE(loaded.fields.empty());
}

// Each way a load falls short has its words and its box, the same for the
// window and the tool; the missing file is named as the caller names it.
TEST(ProfileLoadMessage, SaysWhyALoadFellShort) {
    using Box = ProfileLoadMessage::Box;
    using Status = LoadedProfile::Status;
    const std::string fileName = "批次 1.dat";
    struct Case {
        Status status;
        std::optional<ProfileLoadMessage> said;
    };
    // No message for a complete load; a missing file is named as the caller gave it; an unreadable
    // one passes the system's words with no source text; the other two have fixed texts and their
    // own boxes.
    const Case cases[] = {
        {Status::Complete, std::nullopt},
        {Status::Missing, ProfileLoadMessage{Box::Failure, "%1不存在", "批次 1.dat"}},
        {Status::Unreadable, ProfileLoadMessage{Box::Failure, nullptr, "the system's words"}},
        {Status::NotAProfile,
         ProfileLoadMessage{Box::Error, "加载的文件不正确，请重新加载！", {}}},
        {Status::BadLine, badLineMessage()},
    };
    for (const Case& c : cases) {
        LoadedProfile loaded;
        loaded.status = c.status;
        loaded.error = "the system's words";
        const auto said = loadMessage(loaded, fileName);
        ASSERT_EQ(said.has_value(), c.said.has_value()) << static_cast<int>(c.status);
        if (!said)
            continue;
        EXPECT_EQ(said->box, c.said->box);
        EXPECT_EQ(said->argument, c.said->argument);
        // Sources are compared by text only when present, since a null source means no fixed text.
        EXPECT_EQ(said->source == nullptr, c.said->source == nullptr);
        if (said->source != nullptr) {
            EXPECT_STREQ(said->source, c.said->source);
        }
    }
    EXPECT_EQ(badLineMessage().box, Box::Plain);
    EXPECT_STREQ(badLineMessage().source, "打开的文件有误！");
}

// A key from the settings that GBK cannot hold fails the save and the load
// before any file is touched.
TEST_F(ProfileFile, KeyGbkCannotHoldFailsSaveAndLoad) {
    const char* key = "\xF0\x9F\x98\x80";
    // The save fails before writing, so the directory stays empty; a load from an intact file
    // fails the same way, as Unreadable.
    const Status saved = saveProfile(pathOf("batch1.dat"), SampleFields(), key);
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(saved.message(), "the profile key cannot be written in GBK");
    EXPECT_TRUE(entries().empty());

    write("batch1.dat", sampleText_);
    const LoadedProfile loaded = loadProfile(pathOf("batch1.dat"), key);
    EXPECT_EQ(loaded.status, LoadedProfile::Status::Unreadable);
    EXPECT_EQ(loaded.error, "the profile key cannot be written in GBK");
}

// Writes past the limit fail with EFBIG, for root too, whom permissions do not stop.
class FileSizeLimit {
  public:
    // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error instead of ending the
    // process; only the soft limit is lowered, so it can be raised back.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0)
            ADD_FAILURE() << "cannot limit the file size";
    }
    // Restores the limit, then the old handler, undoing the constructor in reverse.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // Not copyable, so the old limit and handler are restored only once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    void (*previousHandler_)(int);
    rlimit previous_{};
};

// A save that fails must leave an existing profile as it was and no
// temporary file behind.
class FailedSave : public ProfileFile {
  protected:
    void expectSaveFails(const std::string& name, int systemError) {
        // A changed seed code, so a save that got through would change the file's bytes.
        ProfileFields other = SampleFields();
        other.seedCode = "another batch";
        const Status saved = saveProfile(pathOf(name), other, kDefaultProfileKey);
        EXPECT_FALSE(saved.ok());
        // The file the user chose, never the temporary one.
        EXPECT_EQ(saved.message(),
                  pathOf(name).string() + ": " + std::generic_category().message(systemError));
    }
};

TEST_F(FailedSave, WriteFailureKeepsTheExistingProfile) {
    ASSERT_TRUE(saveProfile(pathOf("batch1.dat"), SampleFields(), kDefaultProfileKey).ok());
    {
        const FileSizeLimit limit(1000);
        expectSaveFails("batch1.dat", EFBIG);
    }
    EXPECT_EQ(read("batch1.dat"), sampleText_);
    EXPECT_EQ(entries(), std::vector<std::string>{"batch1.dat"});
}

TEST_F(FailedSave, RenameFailureLeavesNoTemporaryFile) {
    // The target name is a directory, so replacing it fails with EISDIR; the directory's contents
    // must survive.
    std::filesystem::create_directory(pathOf("taken.dat"));
    write("taken.dat/inside", "kept");
    expectSaveFails("taken.dat", EISDIR);
    EXPECT_EQ(read("taken.dat/inside"), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"taken.dat"});
}

TEST_F(FailedSave, MissingFolder) {
    // A path inside a missing folder fails with ENOENT and creates nothing.
    expectSaveFails("no such folder/batch1.dat", ENOENT);
    EXPECT_TRUE(entries().empty());
}

std::filesystem::perms permissionsOf(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions();
}

// A profile holds a batch's secrets: new files are the owner's alone, and a
// replaced file keeps whatever mode and owner it was given.
TEST_F(ProfileFile, NewFilesAreOwnerOnlyAndReplacedOnesKeepModeAndOwner) {
    using std::filesystem::perms;
    ASSERT_TRUE(saveProfile(pathOf("new.dat"), SampleFields(), kDefaultProfileKey).ok());
    // Owner read and write only, mode 0600, for a new file.
    EXPECT_EQ(permissionsOf(pathOf("new.dat")), perms::owner_read | perms::owner_write);

    write("shared.dat", "old");
    // Mode 0640, set on the old file before the save replaces it.
    const perms shared = perms::owner_read | perms::owner_write | perms::group_read;
    std::filesystem::permissions(pathOf("shared.dat"), shared);
    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    // Only root can hand the file to another owner; otherwise the owner is the running user, whom
    // the save must keep as well.
    if (root) {
        ASSERT_EQ(::chown(pathOf("shared.dat").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_TRUE(saveProfile(pathOf("shared.dat"), SampleFields(), kDefaultProfileKey).ok());
    EXPECT_EQ(read("shared.dat"), sampleText_);
    EXPECT_EQ(permissionsOf(pathOf("shared.dat")), shared);
    struct stat saved {};
    ASSERT_EQ(::stat(pathOf("shared.dat").c_str(), &saved), 0);
    EXPECT_EQ(saved.st_uid, root ? kNobody : ::geteuid());
}

TEST_F(ProfileFile, SavingThroughASymbolicLinkReplacesTheFileItNames) {
    std::filesystem::create_directory(pathOf("batches"));
    write("batches/current.dat", "old");
    std::filesystem::create_symlink("batches/current.dat", pathOf("link.dat"));
    ASSERT_TRUE(saveProfile(pathOf("link.dat"), SampleFields(), kDefaultProfileKey).ok());
    // The link stays a link, its target gets the new contents, and the top directory gains no
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(pathOf("link.dat")));
    EXPECT_EQ(read("batches/current.dat"), sampleText_);
    EXPECT_EQ(entries(), (std::vector<std::string>{"batches", "link.dat"}));
}

TEST_F(ProfileFile, SaveLeavesFilesWithTheTemporaryNamesAlone) {
    // A file with a name like the save's temporary ones must be neither overwritten nor removed.
    write("batch1.dat.tmp0", "someone's file");
    ASSERT_TRUE(saveProfile(pathOf("batch1.dat"), SampleFields(), kDefaultProfileKey).ok());
    EXPECT_EQ(read("batch1.dat.tmp0"), "someone's file");
    EXPECT_EQ(read("batch1.dat"), sampleText_);
    EXPECT_EQ(entries(), (std::vector<std::string>{"batch1.dat", "batch1.dat.tmp0"}));
}

} // namespace
} // namespace lx730::production
