/* The check a licensed program makes: is a key of ours attached?
 *
 * Ours means: its identification code is the one we wrote into it, and it
 * holds our 3DES key, proved by having it encrypt a fresh random challenge and
 * comparing with the same encryption on the host (OpenSSL's 3DES-CBC).
 *
 * usage: license_check ID_CODE TDES_KEY_HEX
 * A real program builds both in; here they are arguments, so that the example
 * runs against emulated keys that you provision yourself:
 *   printf 'kavol\n' | lx730 set-id ACME-0001
 *   printf '%s\n' 00112233445566778899aabbccddeeff0011223344556677 | lx730 set-3des-key
 *
 * Exits 0 and names the key when one is licensed, 1 when none is, 2 on misuse.
 *
 * Note: the library computes Key3DesEncrypt on the host with the 3DES key that
 * the key hands out, so the check proves that the key holds our 3DES key, not
 * that the key computed anything. */
#include <lx730/lx730.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdio.h>
#include <string.h>

enum { kChallengeSize = 32 };

static int parseHex(const char* text, uint8_t* bytes, size_t size) {
    size_t i;
    if (strlen(text) != 2 * size)
        return 0;
    for (i = 0; i < size; ++i) {
        unsigned int byte;
        if (sscanf(text + 2 * i, "%2x", &byte) != 1)
            return 0;
        bytes[i] = (uint8_t)byte;
    }
    return 1;
}

/* 3DES-CBC on the host, as the key's key would give it; 1 on success. */
static int hostEncrypt(const uint8_t key[LX730_TDES_KEY_SIZE], const uint8_t iv[LX730_IV_SIZE],
                       const uint8_t* in, uint8_t* out, int length) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int finished = 0;
    int ok = context && EVP_EncryptInit_ex(context, EVP_des_ede3_cbc(), NULL, key, iv) &&
             EVP_CIPHER_CTX_set_padding(context, 0) &&
             EVP_EncryptUpdate(context, out, &written, in, length) &&
             EVP_EncryptFinal_ex(context, out + written, &finished);
    EVP_CIPHER_CTX_free(context);
    return ok && written + finished == length;
}

/* 1 when the key answers our challenge as our 3DES key does. */
static int answersChallenge(KeyHandle handle, const uint8_t tdesKey[LX730_TDES_KEY_SIZE]) {
    uint8_t iv[LX730_IV_SIZE];
    uint8_t challenge[kChallengeSize];
    uint8_t onKey[kChallengeSize];
    uint8_t onHost[kChallengeSize];
    int32_t result;
    if (RAND_bytes(iv, sizeof iv) != 1 || RAND_bytes(challenge, sizeof challenge) != 1)
        return 0;
    memcpy(onKey, challenge, sizeof challenge);
    result = Key3DesEncrypt(handle, iv, onKey, kChallengeSize);
    if (result != 0) {
        fprintf(stderr, "license_check: challenge: %s (%d)\n",
                KeyResultMessage(result, LX730_LANGUAGE_ENGLISH), (int)result);
        return 0;
    }
    return hostEncrypt(tdesKey, iv, challenge, onHost, kChallengeSize) &&
           memcmp(onKey, onHost, sizeof onHost) == 0;
}

/* 1 when the key's identification code is ours: its bytes, zero-padded to 32. */
static int hasIdentificationCode(KeyHandle handle, const char* expected) {
    char wanted[LX730_ID_CODE_SIZE] = {0};
    char code[LX730_ID_CODE_SIZE];
    /* Also opens the channel that Key3DesEncrypt needs. */
    int32_t result = KeyGetIdentificationCode(handle, code);
    if (result != 0) {
        fprintf(stderr, "license_check: identification code: %s (%d)\n",
                KeyResultMessage(result, LX730_LANGUAGE_ENGLISH), (int)result);
        return 0;
    }
    memcpy(wanted, expected, strlen(expected));
    return memcmp(code, wanted, sizeof code) == 0;
}

int main(int argc, char** argv) {
    KeyHandle handles[LX730_MAX_KEYS];
    uint8_t tdesKey[LX730_TDES_KEY_SIZE];
    int32_t count = 0;
    int32_t result;
    int32_t i;
    if (argc != 3 || strlen(argv[1]) > LX730_ID_CODE_SIZE ||
        !parseHex(argv[2], tdesKey, sizeof tdesKey)) {
        fprintf(stderr, "usage: license_check ID_CODE TDES_KEY_HEX (48 hex digits)\n");
        return 2;
    }
    result = KeyFind(handles, &count);
    if (result != 0) {
        fprintf(stderr, "license_check: %s (%d)\n", KeyResultMessage(result, LX730_LANGUAGE_ENGLISH),
                (int)result);
        return 1;
    }
    for (i = 0; i < count; ++i) {
        char serial[33];
        if (hasIdentificationCode(handles[i], argv[1]) && answersChallenge(handles[i], tdesKey) &&
            KeyGetSerialNumber(handles[i], serial) == 0) {
            printf("licensed: key %s\n", serial);
            return 0;
        }
    }
    printf("not licensed: none of the %d keys is ours\n", (int)count);
    return 1;
}
