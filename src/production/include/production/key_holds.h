// Which keys this process is producing now, as others on the machine can see:
// one byte-range lock a serial on a file beside the journal. A lock ends with
// the file's descriptor, so a run that crashes holds nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace lx730::production {

class KeyHolds {
  public:
    // Opens or creates the file (mode 0600); throws JournalError when it cannot.
    explicit KeyHolds(const std::filesystem::path& path);
    ~KeyHolds();
    KeyHolds(const KeyHolds&) = delete;
    KeyHolds& operator=(const KeyHolds&) = delete;

    // False when another holder, in this process or another, has the serial.
    [[nodiscard]] bool tryHold(const std::string& serial);
    void release(const std::string& serial);

  private:
    struct File;
    std::unique_ptr<File> file_;
};

// Where a serial's lock sits in the file: FNV-1a, cut to 40 bits, which any
// file system's lock range holds and no batch fills.
[[nodiscard]] inline uint64_t holdOffset(const std::string& serial) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : serial)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash & ((uint64_t{1} << 40) - 1);
}

} // namespace lx730::production
