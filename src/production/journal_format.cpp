/*
 * Formats a journal record in two ways. One is a CSV row whose text fields are made inert for
 * spreadsheets and quoted when needed. The other is one readable text line with control characters
 * replaced. journalCsvHeader lists the columns in the order journalCsvLine writes them.
 */
#include "production/journal_format.h"

#include "production/run.h"

namespace lx730::production {

namespace {

bool startsFormula(std::string_view text) {
    // A leading '=', '+', '-', '@', tab or carriage return could make a spreadsheet read the cell
    // as a formula.
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos;
}

std::string quotedField(std::string_view text) {
    std::string field = "\"";
    for (const char c : text) {
        // Each inner quote is doubled, so a"b becomes "a""b".
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + "\"";
}

} // namespace

std::string csvTextField(std::string_view text) {
    // The apostrophe goes in before quoting, so =1,2 comes out as "'=1,2".
    const std::string neutral = startsFormula(text) ? "'" + std::string(text) : std::string(text);
    if (neutral.find_first_of(",\"\r\n") == std::string::npos)
        return neutral;
    return quotedField(neutral);
}

std::string journalCsvHeader() {
    return "time,station,operator,batch,serial,steps,result_code,result,verification\r\n";
}

// Numbers stay numbers: a negative code is no formula.
std::string journalCsvLine(const JournalRecord& r) {
    return csvTextField(r.time) + ',' + csvTextField(r.station) + ',' +
           csvTextField(r.operator_) + ',' + csvTextField(r.batch) + ',' +
           csvTextField(r.serial) + ',' + std::to_string(r.steps) + ',' +
           std::to_string(r.resultCode) + ',' + csvTextField(r.result) + ',' +
           csvTextField(r.verification) + "\r\n";
}

std::string printableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // 0xC2 followed by 0x80–0x9F is a UTF-8 C1 control character; both bytes become a single
        // '?'.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c1) {
            shown += '?';
            ++i;
        } else {
            // Other bytes below 0x20 and DEL become '?', while the bytes of other multibyte
            // characters pass through unchanged.
            shown += byte < 0x20 || byte == 0x7F ? '?' : text[i];
        }
    }
    return shown;
}

std::string journalTextLine(const JournalRecord& r) {
    // An empty serial shows as "-" so the space-separated fields keep their positions.
    const std::string serial = r.serial.empty() ? "-" : r.serial;
    return printableText(r.time + " " + serial + " " + r.result + " " +
                         std::to_string(r.resultCode) + " " + std::to_string(r.steps) + "/" +
                         std::to_string(kProductionSteps) + " " + r.verification + " " +
                         r.station + " " + r.operator_ + " " + r.batch) +
           "\n";
}

} // namespace lx730::production
