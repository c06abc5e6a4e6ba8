// The journal's CSV line: whatever a record holds, the line parses back (RFC
// 4180) into its nine fields, each text as it was or, where a spreadsheet
// would take it for a formula, behind one apostrophe.
#include "production/journal_format.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lx730::production::JournalRecord;

// Fields of one CSV line ending in CRLF; aborts on anything RFC 4180 forbids.
std::vector<std::string> parseCsvLine(std::string_view line) {
    if (!line.ends_with("\r\n"))
        std::abort();
    line.remove_suffix(2);
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            // A quote opens a field at its start only, and closes it before a comma or the end.
            if (!quoted && !fields.back().empty())
                std::abort();
            if (quoted && i + 1 < line.size() && line[i + 1] != ',')
                std::abort();
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            if (!quoted && (c == '\r' || c == '\n'))
                std::abort();
            fields.back() += c;
        }
    }
    if (quoted)
        std::abort();
    return fields;
}

bool startsFormula(const std::string& text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos;
}

void checkText(const std::string& field, const std::string& original) {
    const std::string expected = startsFormula(original) ? "'" + original : original;
    if (field != expected)
        std::abort();
}

} // namespace

// The input's pieces between zero bytes become the record's texts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> texts(7);
    size_t at = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && at + 1 < texts.size())
            ++at;
        else
            texts[at] += static_cast<char>(data[i]);
    }
    const JournalRecord record{texts[0], texts[1], texts[2], texts[3], texts[4],
                               static_cast<int32_t>(size % 9),
                               -static_cast<int32_t>(size), texts[5], texts[6]};
    const std::vector<std::string> fields = parseCsvLine(lx730::production::journalCsvLine(record));
    if (fields.size() != 9 || fields[5] != std::to_string(record.steps) ||
        fields[6] != std::to_string(record.resultCode))
        std::abort();
    const std::string* originals[] = {&record.time,   &record.station, &record.operator_,
                                      &record.batch,  &record.serial,  nullptr,
                                      nullptr,        &record.result,  &record.verification};
    for (size_t i = 0; i < fields.size(); ++i)
        if (originals[i] != nullptr)
            checkText(fields[i], *originals[i]);
    return 0;
}
