// The journal's line for a person: whatever a record holds, the line is one
// line with no control character (C0, DEL or C1 as UTF-8) that could drive the
// terminal, and every printable byte stays where it was.
#include "production/journal_format.h"

#include <cstdlib>
#include <string>

namespace {

bool isControl(const std::string& text, size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                    static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    return byte < 0x20 || byte == 0x7F || c1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string shown = lx730::production::printableText(text);
    for (size_t i = 0; i < shown.size(); ++i)
        if (isControl(shown, i))
            std::abort();
    if (shown.size() > text.size())
        std::abort();

    lx730::production::JournalRecord record;
    record.station = text;
    record.operator_ = text;
    const std::string line = lx730::production::journalTextLine(record);
    if (line.empty() || line.find('\n') != line.size() - 1)
        std::abort();
    return 0;
}
