// The one table of result code messages, in English and Chinese, the exchange
// lock's troubles in both, and the library's version.
#include "lx730/lx730.h"

#include "device/exchange_lock_trouble.h"
#include "device/protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace lx730 {

namespace {

// One result code with its English and Chinese text; KeyResultMessage searches these rows in
// order, so the first row with a given code wins.
struct ResultMessage {
    // Codes from LX730_E_STATUS_FIRST to LX730_E_STATUS_LAST are answered from statusMessages
    // before this table is searched, so rows for them here would never be reached.
    int32_t code;
    const char* english;
    const char* chinese;
};

// String literals have static storage, so the pointers KeyResultMessage hands out from these rows
// stay valid for the whole run of the program.
constexpr ResultMessage kMessages[] = {
    {0, "success", "成功"},
    {LX730_E_UNKNOWN, "failed without a recorded cause, or no attached key is an LX730",
     "失败，原因未记录，或所接的设备都不是 LX730 密钥"},
    {LX730_E_ARGUMENT, "argument out of range or missing", "参数超出范围或为空"},
    {LX730_E_HID_LIBRARY, "the HID access could not be started", "无法启动 HID 访问"},
    {LX730_E_SETUP_LIBRARY, "the device set-up access could not be started", "无法启动设备安装访问"},
    {LX730_E_HID_ENTRY, "an HID entry point is missing", "缺少 HID 入口函数"},
    {LX730_E_SETUP_ENTRY, "a device set-up entry point is missing", "缺少设备安装入口函数"},
    {LX730_E_OPEN_INDEX, "open: key slot out of range", "打开：密钥槽位超出范围"},
    {LX730_E_OPEN_NOT_FOUND, "open: no key found in that slot", "打开：该槽位没有找到密钥"},
    {LX730_E_OPEN_PATH, "the key's device could not be opened", "无法打开密钥的设备"},
    {LX730_E_RECEIVE_INDEX, "receive: key slot out of range", "接收：密钥槽位超出范围"},
    {LX730_E_RECEIVE_NOT_OPEN, "receive: key not open", "接收：密钥未打开"},
    {LX730_E_GET_FEATURE, "the key's answer could not be read (key removed?)",
     "无法读取密钥的应答（密钥已拔出？）"},
    {LX730_E_SEND_INDEX, "send: key slot out of range", "发送：密钥槽位超出范围"},
    {LX730_E_SEND_NOT_OPEN, "send: key not open", "发送：密钥未打开"},
    {LX730_E_SET_FEATURE, "the request could not be sent to the key (key removed?)",
     "无法向密钥发送请求（密钥已拔出？）"},
    {LX730_E_EXCHANGE_SEND, "exchange: sending failed", "交换：发送失败"},
    {LX730_E_EXCHANGE_RECEIVE, "exchange: receiving failed", "交换：接收失败"},
    {LX730_E_MUTEX_CREATE, "the exchange lock could not be created", "无法创建交换锁"},
    {LX730_E_NO_DEVICE, "no key is attached", "没有插入密钥"},
    {LX730_E_UNKNOWN_HANDLE, "unknown key handle: search for keys again", "未知的密钥句柄：请重新查找密钥"},
    {LX730_E_ID_CODE, "the identification code could not be read or written", "无法读取或写入识别码"},
    {LX730_E_NOT_LOGGED_IN, "not logged in with the management password", "未用管理密码登录"},
    {LX730_E_MUTEX_TIMEOUT, "another program kept the key busy for 2 seconds",
     "另一个程序占用密钥超过 2 秒"},
    {LX730_E_FRAME_EXCHANGE, "the exchange with the key failed", "与密钥的交换失败"},
    {LX730_E_CHECKSUM, "the key's answer has a wrong checksum", "密钥应答的校验和错误"},
    {LX730_E_MARKER, "the key's answer has a wrong frame marker", "密钥应答的帧标记错误"},
    {LX730_E_NONCE, "the key's answer does not echo the request", "密钥应答与请求不符"},
    {LX730_E_COMMAND, "the key's answer is for another command", "密钥应答的命令码错误"},
    {LX730_E_KEY_OPEN, "the key could not be opened", "无法打开密钥"},
    {LX730_E_NO_CHANNEL_KEY, "the key handed out no channel key", "密钥未给出通道密钥"},
    {LX730_E_INFO_CHANNEL, "information: no channel to the key", "信息：无法打开通道"},
    {LX730_E_INFO_READ, "information: not read", "信息：读取失败"},
    {LX730_E_LOGIN_CHANNEL, "management login: no channel to the key", "管理登录：无法打开通道"},
    {LX730_E_LOGIN, "management login failed", "管理登录失败"},
    {LX730_E_SET_PASSWORD, "the management password was not changed", "管理密码修改失败"},
    {LX730_E_LOGIN_PASSWORD, "the login password was not programmed", "登录密码写入失败"},
    {LX730_E_SERIAL_CHANNEL, "serial number: no channel to the key", "序列号：无法打开通道"},
    {LX730_E_SERIAL, "the serial number could not be read", "无法读取序列号"},
    {LX730_E_DEVICE_TYPE, "the device type could not be read", "无法读取设备类型"},
    {LX730_E_ID_CODE_CHANNEL, "identification code: no channel to the key", "识别码：无法打开通道"},
    {LX730_E_LOGOUT, "logout failed", "注销失败"},
    {LX730_E_ZONE_WRITE, "the storage zone was not written", "存储区写入失败"},
    {LX730_E_ZONE_READ, "the storage zone was not read", "存储区读取失败"},
    {LX730_E_TDES_KEY_WRITE, "the 3DES key was not written", "3DES 密钥写入失败"},
    {LX730_E_TDES_KEY_READ, "the 3DES key was not read", "3DES 密钥读取失败"},
    {LX730_E_SET_PASSWORD2, "the management password was not changed (second step)",
     "管理密码修改失败（第二步）"},
};

// Held as std::string because the status byte is formatted into the text at run time; the owning
// array is static and never changed after it is built, so c_str pointers into it stay valid.
struct StatusMessage {
    std::string english;
    std::string chinese;
};

// The key's refusals, one per result code 70..86, named by the status byte.
const std::array<StatusMessage, LX730_E_STATUS_LAST - LX730_E_STATUS_FIRST + 1>& statusMessages() {
    // The lambda runs once, on the first call, and C++ makes that static initialisation safe when
    // threads call this at the same time.
    static const auto messages = [] {
        std::array<StatusMessage, LX730_E_STATUS_LAST - LX730_E_STATUS_FIRST + 1> made;
        // The fallback is written before the loop, so a row of kDeviceStatusCodes that uses the
        // same code replaces this text.
        made[kOtherDeviceStatusCode - LX730_E_STATUS_FIRST] = {
            "the key refused the command with an unknown status", "密钥以未知状态拒绝了命令"};
        for (const DeviceStatusCode& row : kDeviceStatusCodes) {
            char status[8];
            // Prints the byte as 0x and two uppercase hex digits, for example 26 becomes 0x1A; the
            // five characters and the terminator fit in the eight-byte buffer.
            std::snprintf(status, sizeof status, "0x%02X", row.status);
            // Each row's code must lie between LX730_E_STATUS_FIRST and LX730_E_STATUS_LAST for
            // this index to fall inside the array; a code of LX730_E_STATUS_FIRST + 2 fills slot
            // 2.
            made[static_cast<size_t>(row.code - LX730_E_STATUS_FIRST)] = {
                std::string("the key refused the command with status ") + status,
                std::string("密钥拒绝了命令，状态 ") + status};
        }
        return made;
    }();
    return messages;
}

} // namespace

// Builds the text for a lock trouble and names the lock from exchangeLockName in it; any language
// other than LX730_LANGUAGE_CHINESE gets English, and LockTrouble::None gets no text.
std::string lockTroubleMessage(LockTrouble trouble, int32_t language) {
    const bool chinese = language == LX730_LANGUAGE_CHINESE;
    const std::string lock = exchangeLockName();
    // There is no default case, so the compiler can warn when an enumerator is left unhandled; any
    // value the switch does not return for falls through to the return after it.
    switch (trouble) {
    case LockTrouble::Held:
        return chinese ? "另一个程序占用交换锁 " + lock + "，超过了一次交换的等待时间"
                       : "another program held the exchange lock " + lock +
                             " for longer than an exchange waits";
    case LockTrouble::Unusable:
        return chinese ? "交换锁 " + lock + " 不是可以打开的普通文件"
                       : "the exchange lock " + lock + " is not a regular file that can be opened";
    case LockTrouble::None:
        break;
    }
    return {};
}

} // namespace lx730

extern "C" {

// C entry point that returns a pointer into static storage, which the caller must not free; codes
// in the status range come from statusMessages, and all other codes are found by a linear search
// of kMessages.
const char* KeyResultMessage(int32_t result, int32_t language) {
    using namespace lx730;
    const bool chinese = language == LX730_LANGUAGE_CHINESE;
    // Checking both bounds keeps the index inside the array: LX730_E_STATUS_FIRST maps to slot 0
    // and LX730_E_STATUS_LAST maps to the last slot.
    if (result >= LX730_E_STATUS_FIRST && result <= LX730_E_STATUS_LAST) {
        const StatusMessage& message = statusMessages()[static_cast<size_t>(result - LX730_E_STATUS_FIRST)];
        return chinese ? message.chinese.c_str() : message.english.c_str();
    }
    const auto* found = std::find_if(std::begin(kMessages), std::end(kMessages),
                                     [&](const ResultMessage& row) { return row.code == result; });
    // An unlisted code gets fixed text instead of a null pointer, so a caller can always print the
    // result.
    if (found == std::end(kMessages))
        return chinese ? "未知的结果码" : "unknown result code";
    return chinese ? found->chinese : found->english;
}

// Returns the version string built into the library, which has static storage.
const char* KeyGetLibraryVersion(void) {
    return LX730_VERSION_STRING;
}

} // extern "C"
