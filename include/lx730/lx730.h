/**
 * @file lx730.h
 * @brief LX730 hardware key access: one function per key operation.
 *
 * @section lx730_results Result codes
 * Every key function returns a result code: 0 on success, otherwise the cause
 * that was recorded first (deepest layer first) during that call; see
 * @ref lx730_codes and KeyResultMessage(). A code names the first thing that
 * went wrong, so a key pulled out during a login returns a communication code
 * such as ::LX730_E_SET_FEATURE rather than ::LX730_E_LOGIN.
 *
 * Besides the codes listed for each function, any function that talks to a key
 * may return a communication code: ::LX730_E_OPEN_INDEX to ::LX730_E_OPEN_PATH,
 * ::LX730_E_RECEIVE_INDEX to ::LX730_E_EXCHANGE_RECEIVE, ::LX730_E_MUTEX_TIMEOUT,
 * ::LX730_E_FRAME_EXCHANGE, ::LX730_E_CHECKSUM to ::LX730_E_NO_CHANNEL_KEY
 * (what a key pulled out, or an answer that failed its checks five times, gives),
 * or a refusal by the key, ::LX730_E_STATUS_FIRST to ::LX730_E_STATUS_LAST.
 * A handle that the last KeyFind() did not return gives ::LX730_E_UNKNOWN_HANDLE.
 *
 * @section lx730_order Order of calls
 * KeyFind() must come first; each KeyFind() invalidates all earlier handles and
 * logins. A key talks over a channel that a call reading from it or logging in
 * opens (KeyGetInfo(), KeyGetSerialNumber(), KeyGetIdentificationCode(),
 * KeyVerifyManagementPassword(), ...). KeySet3DesKey(), Key3DesEncrypt() and
 * Key3DesDecrypt() open none: they need such a call on the same key after the
 * last KeyFind(), and fail without one.
 *
 * @section lx730_threads Threads
 * The library keeps process-global state. Every function may be called from any
 * thread: each call holds one library-wide lock from start to end, so calls from
 * several threads run one after another, never interleaved. A multi-step sequence
 * (KeyFind(), then a login, then an operation) is not atomic: another thread's
 * KeyFind() in between invalidates the handles and logins the sequence relies on.
 * Across processes, each exchange of one frame with a key holds a machine-wide
 * lock, so that two programs never mix their reports on one key.
 *
 * @section lx730_texts Texts
 * Strings passed in (passwords, seed code, identification code) are
 * zero-terminated byte strings in GBK; only their first 32 bytes are used.
 * Returned texts (login password, serial number) are lowercase hexadecimal.
 *
 * @section lx730_vbus Testing without hardware: the virtual key bus
 * Every program that uses the library finds real keys first, then the emulated
 * keys on the virtual key bus: a folder in which each attached emulated key is a
 * Unix stream socket named `*.sock` (Linux only). The folder is
 * `$LX730_VBUS_DIR` when set, else `$XDG_RUNTIME_DIR/lx730-vbus`, else
 * `/tmp/lx730-vbus-<uid>`; a missing folder is an empty bus, and a folder that
 * another user owns or may write into is ignored (said through
 * KeySetDiagnosticsCallback()). The daemon `lx730-keysim` of the `lx730` package
 * serves emulated keys there, each with its own flash kept across restarts:
 * @code{.sh}
 * export LX730_VBUS_DIR=$(mktemp -d)
 * lx730-keysim serve --keys 2 &      # plugs in key0 and key1
 * lx730-keysim unplug key1           # pulled out, as by hand
 * lx730-keysim fault key0 status --command 84 --status 05   # refuse the next login (hex)
 * @endcode
 * A factory-fresh emulated key has the management password `kavol` and an
 * identification code of 32 `F`. Your program then finds the emulated keys as
 * it would find real ones; nothing in it changes.
 */
#ifndef LX730_LX730_H
#define LX730_LX730_H

#include <stdint.h>

/** @cond LX730_INTERNAL */
#if defined(_WIN32) && defined(LX730_SHARED_BUILD)
#define LX730_API __declspec(dllexport)
#elif defined(__GNUC__) && defined(LX730_SHARED_BUILD)
#define LX730_API __attribute__((visibility("default")))
#else
#define LX730_API
#endif
/** @endcond */

/**
 * @defgroup lx730_version Version
 * The version of this header, to compare with KeyGetLibraryVersion(), the
 * version of the library a program runs with.
 * @{
 */
/** Major version: changes when a program built against an older one may break. */
#define LX730_VERSION_MAJOR 0
/** Minor version: changes when functions or codes are added. */
#define LX730_VERSION_MINOR 1
/** Patch version: changes with fixes only. */
#define LX730_VERSION_PATCH 0
/** The version as text, "MAJOR.MINOR.PATCH". */
#define LX730_VERSION_STRING "0.1.0"
/** The version as one comparable number: MAJOR * 10000 + MINOR * 100 + PATCH. */
#define LX730_VERSION_NUMBER \
    (LX730_VERSION_MAJOR * 10000 + LX730_VERSION_MINOR * 100 + LX730_VERSION_PATCH)
/** @} */

#ifdef __cplusplus
extern "C" {
#endif

/** Names one key found by the last KeyFind(); valid until the next KeyFind(). */
typedef int32_t KeyHandle;

/** Ids, limits and sizes in bytes. */
enum {
    LX730_VENDOR_ID = 0x0925,   /**< USB vendor id of the key's HID interface */
    LX730_PRODUCT_ID = 0xA508,  /**< USB product id of the key's HID interface */
    LX730_MAX_KEYS = 8,         /**< keys KeyFind() lists at most */
    LX730_ZONE0_SIZE = 1024,    /**< storage zone 0 */
    LX730_ZONE1_SIZE = 512,     /**< storage zone 1 */
    LX730_ZONE2_SIZE = 512,     /**< storage zone 2 */
    LX730_TDES_KEY_SIZE = 24,   /**< 3DES key: three DES keys K1, K2, K3 */
    LX730_IV_SIZE = 8,          /**< 3DES CBC initialisation vector */
    LX730_ID_CODE_SIZE = 32,    /**< identification code */
    LX730_TEXT_FIELD_SIZE = 32  /**< bytes used of a password or seed code */
};

/**
 * @defgroup lx730_codes Result codes
 * 0 is success. KeyResultMessage() gives the message of each code.
 * @{
 */
enum {
    LX730_E_UNKNOWN = 1,           /**< no recorded cause; KeyFind: no key of type 0x53 */
    LX730_E_ARGUMENT = 2,          /**< zone range, 3DES length, null or negative argument */
    LX730_E_HID_LIBRARY = 3,       /**< HID backend could not be started */
    LX730_E_SETUP_LIBRARY = 4,     /**< device-setup backend could not be started */
    LX730_E_HID_ENTRY = 5,         /**< HID entry point missing */
    LX730_E_SETUP_ENTRY = 6,       /**< device-setup entry point missing */
    LX730_E_OPEN_INDEX = 7,        /**< open: slot index out of range */
    LX730_E_OPEN_NOT_FOUND = 8,    /**< open: slot never found */
    LX730_E_OPEN_PATH = 9,         /**< open: device path could not be opened */
    LX730_E_RECEIVE_INDEX = 11,    /**< receive: slot index out of range */
    LX730_E_RECEIVE_NOT_OPEN = 12, /**< receive: slot not open */
    LX730_E_GET_FEATURE = 13,      /**< receive: get feature report failed */
    LX730_E_SEND_INDEX = 14,       /**< send: slot index out of range */
    LX730_E_SEND_NOT_OPEN = 15,    /**< send: slot not open */
    LX730_E_SET_FEATURE = 16,      /**< send: set feature report failed (key pulled out) */
    LX730_E_EXCHANGE_SEND = 17,    /**< exchange: sending failed */
    LX730_E_EXCHANGE_RECEIVE = 18, /**< exchange: receiving failed */
    LX730_E_MUTEX_CREATE = 19,     /**< exchange lock could not be created */
    LX730_E_NO_DEVICE = 20,        /**< no HID device with the key's ids attached */
    LX730_E_UNKNOWN_HANDLE = 21,   /**< handle not returned by the last KeyFind */
    LX730_E_ID_CODE = 23,          /**< identification code not read or written */
    LX730_E_NOT_LOGGED_IN = 25,    /**< no management login on the host side */
    LX730_E_MUTEX_TIMEOUT = 27,    /**< exchange lock not obtained within 2000 ms */
    LX730_E_FRAME_EXCHANGE = 28,   /**< frame exchange failed */
    LX730_E_CHECKSUM = 31,         /**< answer checksum wrong */
    LX730_E_MARKER = 32,           /**< answer frame marker differs */
    LX730_E_NONCE = 33,            /**< answer nonce differs */
    LX730_E_COMMAND = 34,          /**< answer command code differs */
    LX730_E_KEY_OPEN = 35,         /**< key could not be opened */
    LX730_E_NO_CHANNEL_KEY = 36,   /**< no channel key received */
    LX730_E_INFO_CHANNEL = 37,     /**< information: channel not opened */
    LX730_E_INFO_READ = 38,        /**< information: block or serial not read */
    LX730_E_LOGIN_CHANNEL = 42,    /**< management login: channel not opened */
    LX730_E_LOGIN = 44,            /**< management login failed */
    LX730_E_SET_PASSWORD = 46,     /**< new management password: first command failed */
    LX730_E_LOGIN_PASSWORD = 48,   /**< login password not programmed */
    LX730_E_SERIAL_CHANNEL = 52,   /**< serial number or device type: channel not opened */
    LX730_E_SERIAL = 53,           /**< serial number not read */
    LX730_E_DEVICE_TYPE = 57,      /**< device type not read */
    LX730_E_ID_CODE_CHANNEL = 58,  /**< identification code: channel not opened */
    LX730_E_LOGOUT = 60,           /**< logout failed */
    LX730_E_ZONE_WRITE = 63,       /**< storage zone write failed */
    LX730_E_ZONE_READ = 64,        /**< storage zone read failed */
    LX730_E_STATUS_FIRST = 70,     /**< 70..86: the key answered with an error status */
    LX730_E_STATUS_LAST = 86,      /**< last of the key's error statuses */
    LX730_E_TDES_KEY_WRITE = 87,   /**< 3DES key not written */
    LX730_E_TDES_KEY_READ = 88,    /**< 3DES key not read */
    LX730_E_SET_PASSWORD2 = 97     /**< new management password: second command failed */
};
/** @} */

/** Languages of KeyResultMessage(). */
enum {
    LX730_LANGUAGE_ENGLISH = 0, /**< English */
    LX730_LANGUAGE_CHINESE = 1  /**< Simplified Chinese */
};

/**
 * @defgroup lx730_library The library itself
 * Version, messages and diagnostics. These functions talk to no key.
 * @{
 */

/**
 * The version of the library the program runs with, "MAJOR.MINOR.PATCH", as
 * ::LX730_VERSION_STRING was when the library was built.
 * @return A static zero-terminated text; never NULL.
 * @par Thread safety
 * Any thread, any time.
 */
LX730_API const char* KeyGetLibraryVersion(void);

/**
 * The message of a result code, for a person.
 * @param result A result code returned by any function of this header; 0 is
 *        success. A code the library never returns gives a message saying so.
 * @param language ::LX730_LANGUAGE_ENGLISH or ::LX730_LANGUAGE_CHINESE; any
 *        other value gives English.
 * @return A static zero-terminated UTF-8 text without a trailing full stop;
 *         never NULL.
 * @par Thread safety
 * Any thread, any time.
 */
LX730_API const char* KeyResultMessage(int32_t result, int32_t language);

/**
 * Receives the library's diagnostics.
 * @param message What happened, zero-terminated UTF-8 English, one line without
 *        a line break; valid only during the call.
 * @param context The pointer given to KeySetDiagnosticsCallback().
 */
typedef void (*KeyDiagnosticsCallback)(const char* message, void* context);

/**
 * Sets the function that receives the library's diagnostics: what the library
 * noticed and worked around without failing a call, such as a virtual key bus
 * folder that it ignored because another user could write into it. The library
 * never prints; without a callback such messages are dropped.
 * @param callback The function, or NULL to drop the messages again.
 * @param context Passed to each call of callback as it is.
 * @par Thread safety
 * Any thread. The callback runs on the thread of the key function that noticed
 * the problem, while that function holds the library's lock: it must return
 * quickly and must not call the key functions of this header (KeyResultMessage()
 * and KeyGetLibraryVersion() are fine).
 */
LX730_API void KeySetDiagnosticsCallback(KeyDiagnosticsCallback callback, void* context);

/** @} */

/**
 * @defgroup lx730_keys Key operations
 * One function per operation; each returns a result code (0 on success).
 *
 * Thread safety, for each: may be called from any thread; calls run one after
 * another under the library's lock (see @ref lx730_threads), and a KeyFind()
 * on any thread invalidates the handles every thread holds.
 *
 * Testing, for each: works the same on an emulated key served by
 * `lx730-keysim` (see @ref lx730_vbus), whose `fault` request makes the key
 * refuse a command, garble an answer or be pulled out at a chosen frame, to
 * see the result codes of those cases.
 * @{
 */

/**
 * Finds the attached keys: real keys first, then emulated keys on the virtual
 * key bus. Restarts the library: every earlier handle and login is lost.
 * @param[out] handles 8 places (::LX730_MAX_KEYS), all written when keys were
 *        probed; unused places 0.
 * @param[out] count Number of keys listed, 0 to 8.
 * @return 0; ::LX730_E_NO_DEVICE when nothing with the key's ids is attached;
 *         ::LX730_E_UNKNOWN when no attached device answered as an LX730 key
 *         (or a communication code of that probe); ::LX730_E_ARGUMENT for a
 *         null argument; ::LX730_E_MUTEX_CREATE, ::LX730_E_HID_LIBRARY to
 *         ::LX730_E_SETUP_ENTRY when the system's HID access cannot be started.
 * @par Thread safety
 * Invalidates the handles that other threads hold.
 */
LX730_API int32_t KeyFind(KeyHandle handles[8], int32_t* count);

/**
 * Counts the interfaces with the key's ids attached now, however many: more
 * than KeyFind() lists when over 8 are attached or a key did not answer the
 * search. Sends nothing to the keys.
 * @param[out] count The number.
 * @return 0; ::LX730_E_UNKNOWN_HANDLE without a KeyFind() before;
 *         ::LX730_E_ARGUMENT for a null count.
 */
LX730_API int32_t KeyCountAttached(int32_t* count);

/**
 * Reads the key's information block and production bytes; opens a channel.
 * @param handle A handle from the last KeyFind().
 * @param[out] firstInfoByte Information byte 0.
 * @param[out] secondInfoByte Information byte 1.
 * @param[out] infoWord Information bytes 5 and 6: I[5] * 256 + I[6].
 * @param[out] infoByte7 Information byte 7.
 * @param[out] productionBytes 8 bytes; [0..2] are the production date: year -
 *        2000, month, day.
 * @return 0; ::LX730_E_INFO_CHANNEL, ::LX730_E_INFO_READ, ::LX730_E_ARGUMENT
 *         for a null argument, or a communication code.
 */
LX730_API int32_t KeyGetInfo(KeyHandle handle, uint32_t* firstInfoByte, uint32_t* secondInfoByte,
                             uint32_t* infoWord, uint32_t* infoByte7, uint8_t productionBytes[8]);

/**
 * Management login: opens a channel and proves the management password. The
 * host remembers the login for this key until the next KeyFind(), a failed
 * login or KeyLogout().
 * @param handle A handle from the last KeyFind().
 * @param password Zero-terminated GBK; its first 32 bytes count.
 * @return 0; ::LX730_E_LOGIN_CHANNEL, ::LX730_E_LOGIN, a refusal by the key
 *         (::LX730_E_STATUS_FIRST to ::LX730_E_STATUS_LAST: a wrong password
 *         on an emulated key gives 79), ::LX730_E_ARGUMENT for a null
 *         password, or a communication code.
 */
LX730_API int32_t KeyVerifyManagementPassword(KeyHandle handle, const char* password);

/**
 * Changes the management password. Needs a login; the login stays in force
 * with the new password.
 * @param handle A handle from the last KeyFind().
 * @param newPassword Zero-terminated GBK; its first 32 bytes count.
 * @return 0; ::LX730_E_NOT_LOGGED_IN, ::LX730_E_SET_PASSWORD,
 *         ::LX730_E_SET_PASSWORD2, ::LX730_E_ARGUMENT for a null password, a
 *         refusal by the key or a communication code.
 */
LX730_API int32_t KeySetManagementPassword(KeyHandle handle, const char* newPassword);

/**
 * Derives the login password from the management password and the seed code,
 * writes its 32 hexadecimal characters to loginPassword before anything is
 * sent, then programs its digest into the key. Needs a login.
 * @param handle A handle from the last KeyFind().
 * @param managementPassword Zero-terminated GBK; its first 32 bytes count.
 * @param seedCode Zero-terminated GBK; its first 32 bytes count.
 * @param[out] loginPassword 33 bytes: the first 32 are written, the 33rd is
 *        left alone. Written even when programming then fails.
 * @return 0; ::LX730_E_NOT_LOGGED_IN, ::LX730_E_LOGIN_PASSWORD,
 *         ::LX730_E_ARGUMENT for a null argument, a refusal by the key or a
 *         communication code.
 */
LX730_API int32_t KeySetLoginPassword(KeyHandle handle, const char* managementPassword,
                                      const char* seedCode, char loginPassword[33]);

/**
 * Writes the identification code. Needs a login.
 * @param handle A handle from the last KeyFind().
 * @param code Zero-terminated GBK; its first 32 bytes count, shorter codes are
 *        padded with zero bytes to 32.
 * @return 0; ::LX730_E_NOT_LOGGED_IN, ::LX730_E_ID_CODE, ::LX730_E_ARGUMENT for
 *         a null code, a refusal by the key or a communication code.
 */
LX730_API int32_t KeySetIdentificationCode(KeyHandle handle, const char* code);

/**
 * Reads the identification code; opens a channel.
 * @param handle A handle from the last KeyFind().
 * @param[out] code 32 bytes (::LX730_ID_CODE_SIZE), no terminator written;
 *        zero bytes pad a shorter code.
 * @return 0; ::LX730_E_ID_CODE_CHANNEL, ::LX730_E_ID_CODE, ::LX730_E_ARGUMENT
 *         for a null code, or a communication code.
 */
LX730_API int32_t KeyGetIdentificationCode(KeyHandle handle, char code[32]);

/**
 * Reads the serial number; opens a channel.
 * @param handle A handle from the last KeyFind().
 * @param[out] serial 33 bytes: 32 lowercase hexadecimal characters and a
 *        terminating zero.
 * @return 0; ::LX730_E_SERIAL_CHANNEL, ::LX730_E_SERIAL, ::LX730_E_ARGUMENT
 *         for a null serial, or a communication code.
 */
LX730_API int32_t KeyGetSerialNumber(KeyHandle handle, char serial[33]);

/**
 * Reads from storage zone 0 (1024 bytes). Needs a login. Transferred in 40-byte
 * chunks; chunks read before a failure are in the buffer.
 * @param handle A handle from the last KeyFind().
 * @param offset First byte of the zone to read, 0 or more.
 * @param length Bytes to read; offset + length at most the zone's size. 0
 *        sends nothing.
 * @param[out] buffer length bytes.
 * @return 0; ::LX730_E_ARGUMENT for a range beyond the zone, a negative value
 *         or a null buffer (nothing sent); ::LX730_E_NOT_LOGGED_IN,
 *         ::LX730_E_ZONE_READ, a refusal by the key or a communication code.
 */
LX730_API int32_t KeyReadZone0(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer);
/**
 * As KeyReadZone0(), for storage zone 1 (512 bytes).
 * @param handle A handle from the last KeyFind().
 * @param offset First byte of the zone to read, 0 or more.
 * @param length Bytes to read; offset + length at most 512.
 * @param[out] buffer length bytes.
 * @return As KeyReadZone0().
 */
LX730_API int32_t KeyReadZone1(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer);
/**
 * As KeyReadZone0(), for storage zone 2 (512 bytes).
 * @param handle A handle from the last KeyFind().
 * @param offset First byte of the zone to read, 0 or more.
 * @param length Bytes to read; offset + length at most 512.
 * @param[out] buffer length bytes.
 * @return As KeyReadZone0().
 */
LX730_API int32_t KeyReadZone2(KeyHandle handle, int32_t offset, int32_t length, uint8_t* buffer);

/**
 * Writes to storage zone 0 (1024 bytes). Needs a login. Transferred in 40-byte
 * chunks; chunks written before a failure stay written.
 * @param handle A handle from the last KeyFind().
 * @param offset First byte of the zone to write, 0 or more.
 * @param length Bytes to write; offset + length at most the zone's size. 0
 *        sends nothing.
 * @param buffer length bytes.
 * @return 0; ::LX730_E_ARGUMENT for a range beyond the zone, a negative value
 *         or a null buffer (nothing sent); ::LX730_E_NOT_LOGGED_IN,
 *         ::LX730_E_ZONE_WRITE, a refusal by the key (77 when its flash
 *         write failed) or a communication code.
 */
LX730_API int32_t KeyWriteZone0(KeyHandle handle, int32_t offset, int32_t length,
                                const uint8_t* buffer);
/**
 * As KeyWriteZone0(), for storage zone 1 (512 bytes).
 * @param handle A handle from the last KeyFind().
 * @param offset First byte of the zone to write, 0 or more.
 * @param length Bytes to write; offset + length at most 512.
 * @param buffer length bytes.
 * @return As KeyWriteZone0().
 */
LX730_API int32_t KeyWriteZone1(KeyHandle handle, int32_t offset, int32_t length,
                                const uint8_t* buffer);
/**
 * As KeyWriteZone0(), for storage zone 2 (512 bytes).
 * @param handle A handle from the last KeyFind().
 * @param offset First byte of the zone to write, 0 or more.
 * @param length Bytes to write; offset + length at most 512.
 * @param buffer length bytes.
 * @return As KeyWriteZone0().
 */
LX730_API int32_t KeyWriteZone2(KeyHandle handle, int32_t offset, int32_t length,
                                const uint8_t* buffer);

/**
 * Writes the key's 3DES key. Needs a channel opened by an earlier call on this
 * key (a login, or a read of its serial number) after the last KeyFind().
 * @param handle A handle from the last KeyFind().
 * @param key 24 bytes (::LX730_TDES_KEY_SIZE): three 8-byte DES keys K1, K2, K3.
 * @return 0; ::LX730_E_TDES_KEY_WRITE, ::LX730_E_ARGUMENT for a null key, a
 *         refusal by the key or a communication code.
 */
LX730_API int32_t KeySet3DesKey(KeyHandle handle, const uint8_t key[24]);

/**
 * Triple-DES CBC encryption in place with the key's stored 3DES key, which the
 * key hands to the host; the cipher runs on the host. No padding is added. Needs
 * a channel opened by an earlier call on this key after the last KeyFind().
 * @param handle A handle from the last KeyFind().
 * @param iv 8 bytes (::LX730_IV_SIZE); not changed.
 * @param[in,out] data length bytes, encrypted in place.
 * @param length A multiple of 8, 0 or more.
 * @return 0; ::LX730_E_ARGUMENT for a length that is no multiple of 8 or a null
 *         argument (nothing sent); ::LX730_E_TDES_KEY_READ, a refusal by the
 *         key or a communication code.
 */
LX730_API int32_t Key3DesEncrypt(KeyHandle handle, const uint8_t iv[8], uint8_t* data,
                                 int32_t length);

/**
 * Triple-DES CBC decryption in place; otherwise as Key3DesEncrypt().
 * @param handle A handle from the last KeyFind().
 * @param iv 8 bytes (::LX730_IV_SIZE); not changed.
 * @param[in,out] data length bytes, decrypted in place.
 * @param length A multiple of 8, 0 or more.
 * @return As Key3DesEncrypt().
 */
LX730_API int32_t Key3DesDecrypt(KeyHandle handle, const uint8_t iv[8], uint8_t* data,
                                 int32_t length);

/**
 * Ends the management login on the host and tells the key.
 * @param handle A handle from the last KeyFind().
 * @return 0; ::LX730_E_UNKNOWN_HANDLE, ::LX730_E_LOGOUT, a refusal by the key
 *         or a communication code.
 */
LX730_API int32_t KeyLogout(KeyHandle handle);

/**
 * MD5 of data, computed on the host after making sure the key answers (by
 * reading its identification code).
 * @param handle A handle from the last KeyFind().
 * @param data length bytes.
 * @param length 0 or more.
 * @param[out] digest 16 bytes.
 * @return 0; ::LX730_E_ARGUMENT for a negative length or a null argument;
 *         the codes of KeyGetIdentificationCode().
 */
LX730_API int32_t KeyComputeDigest(KeyHandle handle, const uint8_t* data, int32_t length,
                                   uint8_t digest[16]);

/** @} */

#ifdef __cplusplus
}
#endif

#endif
