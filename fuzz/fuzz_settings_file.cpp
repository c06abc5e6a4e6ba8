// The settings file console.ini, which the console, the tool and the production
// run read: whatever text it holds reads without a fault, written back it reads
// the same, and any value a program stores in it (a journal URL, a station's
// name) reads back as it was.
#include "base/ini_file.h"
#include "settings/console_settings.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using lx730::IniFile;
using lx730::settings::SettingKey;

namespace settings = lx730::settings;

constexpr SettingKey kRead[] = {settings::kLanguage, settings::kManagementPassword,
                                settings::kSeedCode, settings::kProfileKey,
                                settings::kJournal,  settings::kVerify,
                                settings::kStation,  settings::kJournalTimeout};

IniFile parsed(std::string_view text) {
    IniFile file;
    file.parse(text);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    IniFile file = parsed(input);
    const std::string text = file.text();
    const IniFile again = parsed(text);
    if (again.text() != text)
        std::abort();
    for (const SettingKey& key : kRead)
        if (again.value(key.section, key.name) != file.value(key.section, key.name))
            std::abort();

    file.setValue(settings::kJournal.section, settings::kJournal.name, input);
    if (parsed(file.text()).value(settings::kJournal.section, settings::kJournal.name) !=
        std::string(input))
        std::abort();
    return 0;
}
