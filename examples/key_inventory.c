/* Lists the attached keys: serial number, production date and identification
 * code, one key a line, then how many interfaces with the key's ids are
 * attached (more than listed when a key did not answer). */
#include <lx730/lx730.h>

#include <stdio.h>

static void printIdentificationCode(const char code[LX730_ID_CODE_SIZE]) {
    int i;
    int end = LX730_ID_CODE_SIZE;
    while (end > 0 && code[end - 1] == '\0')
        --end;
    /* Printable ASCII as it is; any other byte (GBK text, say) in hex. */
    for (i = 0; i < end; ++i) {
        const unsigned char byte = (unsigned char)code[i];
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            putchar(byte);
        else
            printf("\\x%02x", byte);
    }
}

static int printKey(int index, KeyHandle handle) {
    char serial[33];
    char code[LX730_ID_CODE_SIZE];
    uint32_t first, second, word, byte7;
    uint8_t production[8];
    int32_t result = KeyGetSerialNumber(handle, serial);
    if (result == 0)
        result = KeyGetInfo(handle, &first, &second, &word, &byte7, production);
    if (result == 0)
        result = KeyGetIdentificationCode(handle, code);
    if (result != 0) {
        printf("%d: %s (%d)\n", index, KeyResultMessage(result, LX730_LANGUAGE_ENGLISH),
               (int)result);
        return 0;
    }
    printf("%d %s 20%02u-%02u-%02u ", index, serial, production[0], production[1], production[2]);
    printIdentificationCode(code);
    putchar('\n');
    return 1;
}

int main(void) {
    KeyHandle handles[LX730_MAX_KEYS];
    int32_t count = 0;
    int32_t attached = 0;
    int32_t i;
    int allRead = 1;
    int32_t result = KeyFind(handles, &count);
    printf("liblx730 %s (built against %s)\n", KeyGetLibraryVersion(), LX730_VERSION_STRING);
    if (result == LX730_E_NO_DEVICE) {
        printf("no key attached\n");
        return 0;
    }
    if (result != 0) {
        fprintf(stderr, "key_inventory: %s (%d)\n", KeyResultMessage(result, LX730_LANGUAGE_ENGLISH),
                (int)result);
        return 1;
    }
    for (i = 0; i < count; ++i)
        allRead = printKey((int)i, handles[i]) && allRead;
    if (KeyCountAttached(&attached) == 0)
        printf("%d listed, %d attached\n", (int)count, (int)attached);
    return allRead ? 0 : 1;
}
