/* LX730 hardware key access: one function per key operation.
 *
 * Every function returns a result code: 0 on success, otherwise the cause that
 * was recorded first (deepest layer first) during that call; see the codes below.
 * KeyFind must come first; each KeyFind invalidates all earlier handles and logins.
 * The library keeps process-global state. Every function may be called from any
 * thread: each call holds one library-wide lock from start to end, so calls from
 * several threads run one after another, never interleaved. A multi-step sequence
 * (KeyFind, then a login, then an operation) is not atomic: another thread's
 * KeyFind in between invalidates the handles and logins the sequence relies on.
 *
 * A key talks over a channel that a call reading from it or logging in opens
 * (KeyGetInfo, KeyGetSerialNumber, KeyGetIdentificationCode,
 * KeyVerifyManagementPassword, ...). KeySet3DesKey, Key3DesEncrypt and
 * Key3DesDecrypt open none: they need such a call on the same key after the
 * last KeyFind, and fail without one.
 *
 * Strings (passwords, seed code, identification code) are zero-terminated byte
 * strings in GBK; only their first 32 bytes are used. Returned texts (login
 * password, serial number) are lowercase hexadecimal.
 */
#ifndef LX730_LX730_H
#define LX730_LX730_H

#include <stdint.h>

#if defined(_WIN32) && defined(LX730_SHARED_BUILD)
#define LX730_API __declspec(dllexport)
#elif defined(__GNUC__) && defined(LX730_SHARED_BUILD)
#define LX730_API __attribute__((visibility("default")))
#else
#define LX730_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t KeyHandle;

enum {
    LX730_VENDOR_ID = 0x0925, /* USB ids of the key's HID interface */
    LX730_PRODUCT_ID = 0xA508,
    LX730_MAX_KEYS = 8,
    LX730_ZONE0_SIZE = 1024,
    LX730_ZONE1_SIZE = 512,
    LX730_ZONE2_SIZE = 512,
    LX730_TDES_KEY_SIZE = 24,
    LX730_IV_SIZE = 8,
    LX730_ID_CODE_SIZE = 32,
    LX730_TEXT_FIELD_SIZE = 32
};

/* Result codes (0 is success). */
enum {
    LX730_E_UNKNOWN = 1,           /* no recorded cause; KeyFind: no key of type 0x53 */
    LX730_E_ARGUMENT = 2,          /* zone range, 3DES length, null or negative argument */
    LX730_E_HID_LIBRARY = 3,       /* HID backend could not be started */
    LX730_E_SETUP_LIBRARY = 4,     /* device-setup backend could not be started */
    LX730_E_HID_ENTRY = 5,         /* HID entry point missing */
    LX730_E_SETUP_ENTRY = 6,       /* device-setup entry point missing */
    LX730_E_OPEN_INDEX = 7,        /* open: slot index out of range */
    LX730_E_OPEN_NOT_FOUND = 8,    /* open: slot never found */
    LX730_E_OPEN_PATH = 9,         /* open: device path could not be opened */
    LX730_E_RECEIVE_INDEX = 11,    /* receive: slot index out of range */
    LX730_E_RECEIVE_NOT_OPEN = 12, /* receive: slot not open */
    LX730_E_GET_FEATURE = 13,      /* receive: get feature report failed */
    LX730_E_SEND_INDEX = 14,       /* send: slot index out of range */
    LX730_E_SEND_NOT_OPEN = 15,    /* send: slot not open */
    LX730_E_SET_FEATURE = 16,      /* send: set feature report failed */
    LX730_E_EXCHANGE_SEND = 17,    /* exchange: sending failed */
    LX730_E_EXCHANGE_RECEIVE = 18, /* exchange: receiving failed */
    LX730_E_MUTEX_CREATE = 19,     /* exchange lock could not be created */
    LX730_E_NO_DEVICE = 20,        /* no HID device with the key's ids attached */
    LX730_E_UNKNOWN_HANDLE = 21,   /* handle not returned by the last KeyFind */
    LX730_E_ID_CODE = 23,          /* identification code not read or written */
    LX730_E_NOT_LOGGED_IN = 25,    /* no management login on the host side */
    LX730_E_MUTEX_TIMEOUT = 27,    /* exchange lock not obtained within 2000 ms */
    LX730_E_FRAME_EXCHANGE = 28,   /* frame exchange failed */
    LX730_E_CHECKSUM = 31,         /* answer checksum wrong */
    LX730_E_MARKER = 32,           /* answer frame marker differs */
    LX730_E_NONCE = 33,            /* answer nonce differs */
    LX730_E_COMMAND = 34,          /* answer command code differs */
    LX730_E_KEY_OPEN = 35,         /* key could not be opened */
    LX730_E_NO_CHANNEL_KEY = 36,   /* no channel key received */
    LX730_E_INFO_CHANNEL = 37,     /* information: channel not opened */
    LX730_E_INFO_READ = 38,        /* information: block or serial not read */
    LX730_E_LOGIN_CHANNEL = 42,    /* management login: channel not opened */
    LX730_E_LOGIN = 44,            /* management login failed */
    LX730_E_SET_PASSWORD = 46,     /* new management password: first command failed */
    LX730_E_LOGIN_PASSWORD = 48,   /* login password not programmed */
    LX730_E_SERIAL_CHANNEL = 52,   /* serial number or device type: channel not opened */
    LX730_E_SERIAL = 53,           /* serial number not read */
    LX730_E_DEVICE_TYPE = 57,      /* device type not read */
    LX730_E_ID_CODE_CHANNEL = 58,  /* identification code: channel not opened */
    LX730_E_LOGOUT = 60,           /* logout failed */
    LX730_E_ZONE_WRITE = 63,       /* storage zone write failed */
    LX730_E_ZONE_READ = 64,        /* storage zone read failed */
    LX730_E_STATUS_FIRST = 70,     /* 70..86: the key answered with an error status */
    LX730_E_STATUS_LAST = 86,
    LX730_E_TDES_KEY_WRITE = 87, /* 3DES key not written */
    LX730_E_TDES_KEY_READ = 88,  /* 3DES key not read */
    LX730_E_SET_PASSWORD2 = 97   /* new management password: second command failed */
};

/* Finds the attached keys. handles: 8 places, all written when keys were probed
 * (unused places 0); count: number of keys listed. */
LX730_API int32_t KeyFind(KeyHandle handles[8], int32_t* count);

/* Interfaces with the key's ids attached now, however many: more than KeyFind
 * lists when over 8 are attached or a key did not answer the search. Needs a
 * KeyFind first (21 otherwise). */
LX730_API int32_t KeyCountAttached(int32_t* count);

/* Information block and production bytes. infoWord = I[5] * 256 + I[6].
 * productionBytes[0..2]: production year - 2000, month, day. */
LX730_API int32_t KeyGetInfo(KeyHandle handle, uint32_t* firstInfoByte, uint32_t* secondInfoByte,
                             uint32_t* infoWord, uint32_t* infoByte7, uint8_t productionBytes[8]);

/* Management login; the host remembers it for this key until the next KeyFind. */
LX730_API int32_t KeyVerifyManagementPassword(KeyHandle handle, const char* password);

/* Needs a login. The login stays in force with the new password. */
LX730_API int32_t KeySetManagementPassword(KeyHandle handle, const char* newPassword);

/* Derives the login password from the management password and the seed code,
 * writes its 32 hexadecimal characters to loginPassword (33 bytes, the 33rd is
 * left alone) before anything is sent, then programs its digest into the key.
 * Needs a login. */
LX730_API int32_t KeySetLoginPassword(KeyHandle handle, const char* managementPassword,
                                      const char* seedCode, char loginPassword[33]);

/* Needs a login. Shorter codes are padded with zero bytes to 32. */
LX730_API int32_t KeySetIdentificationCode(KeyHandle handle, const char* code);

/* 32 bytes, no terminator written. */
LX730_API int32_t KeyGetIdentificationCode(KeyHandle handle, char code[32]);

/* 32 lowercase hexadecimal characters and a terminating zero. */
LX730_API int32_t KeyGetSerialNumber(KeyHandle handle, char serial[33]);

/* Storage zones 0 (1024 bytes), 1 and 2 (512 bytes each). Need a login.
 * Transferred in 40-byte chunks; chunks moved before a failure stay moved. */
LX730_API int32_t KeyReadZone0(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer);
LX730_API int32_t KeyReadZone1(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer);
LX730_API int32_t KeyReadZone2(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer);
LX730_API int32_t KeyWriteZone0(KeyHandle handle, int32_t offset, int32_t length,
                                const uint8_t* buffer);
LX730_API int32_t KeyWriteZone1(KeyHandle handle, int32_t offset, int32_t length,
                                const uint8_t* buffer);
LX730_API int32_t KeyWriteZone2(KeyHandle handle, int32_t offset, int32_t length,
                                const uint8_t* buffer);

/* Three 8-byte DES keys K1, K2, K3. Needs a channel opened by an earlier call. */
LX730_API int32_t KeySet3DesKey(KeyHandle handle, const uint8_t key[24]);

/* Triple-DES CBC in place with the key's stored 3DES key, computed on the host.
 * length: a multiple of 8. The caller's IV is not changed. Need a channel opened
 * by an earlier call. */
LX730_API int32_t Key3DesEncrypt(KeyHandle handle, const uint8_t iv[8], uint8_t* data,
                                 int32_t length);
LX730_API int32_t Key3DesDecrypt(KeyHandle handle, const uint8_t iv[8], uint8_t* data,
                                 int32_t length);

LX730_API int32_t KeyLogout(KeyHandle handle);

/* MD5 of data on the host, after making sure the key answers. */
LX730_API int32_t KeyComputeDigest(KeyHandle handle, const uint8_t* data, int32_t length,
                                   uint8_t digest[16]);

#ifdef __cplusplus
}
#endif

#endif
