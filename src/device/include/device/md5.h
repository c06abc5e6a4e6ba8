// MD5 message digest (RFC 1321).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lx730 {

struct Md5State {
    uint32_t count[2];  // bytes taken so far, low word first
    uint32_t chain[4];  // A, B, C, D
    uint8_t buffer[64]; // input not yet filling a whole block
};

void Md5Begin(Md5State* state);
// Adds length bytes; 0 or less adds nothing.
void Md5Feed(Md5State* state, const void* bytes, int32_t length);
// Pads, writes the 16-byte digest; begin again before reuse.
void Md5End(Md5State* state, uint8_t digest[16]);
void Md5Bytes(const void* bytes, int32_t length, uint8_t digest[16]);

// The digest of a UTF-8 text's GBK bytes (no terminator) as 32 lowercase
// hexadecimal digits; nothing when GBK cannot hold the text.
std::optional<std::string> Md5HexOfText(std::string_view text);

} // namespace lx730
