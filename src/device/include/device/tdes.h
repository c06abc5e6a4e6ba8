// Three-key triple DES (EDE, keying option 1) in CBC mode over whole 8-byte blocks.
#pragma once

#include <cstdint>

namespace lx730 {

// The 16 round subkeys of one DES key, two 32-bit words per round, in the
// order in which one pass uses them.
struct DesSubkeys {
    uint32_t words[32];
};

struct TripleDesKeySchedule {
    uint32_t encrypt[96]; // K1 encrypting, K2 decrypting, K3 encrypting
    uint32_t decrypt[96]; // K3 decrypting, K2 encrypting, K1 decrypting
};

// key: 24 bytes, K1 | K2 | K3; parity bits are ignored.
void TripleDesSetKey(TripleDesKeySchedule* schedule, const uint8_t key[24]);
// length: a multiple of 8 (0 or less does nothing). input and output may be
// the same buffer. iv is updated to the last ciphertext block, so two calls in
// a row continue one CBC stream.
void TripleDesCbcEncrypt(const TripleDesKeySchedule* schedule, uint8_t iv[8], const uint8_t* input,
                         uint8_t* output, int32_t length);
void TripleDesCbcDecrypt(const TripleDesKeySchedule* schedule, uint8_t iv[8], const uint8_t* input,
                         uint8_t* output, int32_t length);

} // namespace lx730
