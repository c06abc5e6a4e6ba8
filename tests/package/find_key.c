/* Built against the installed liblx730 by scripts/package-test.sh: prints the
 * serial number of every key found, one a line. */
#include <lx730/lx730.h>

#include <stdio.h>

int main(void) {
    KeyHandle handles[8];
    int32_t count = 0;
    int32_t result = KeyFind(handles, &count);
    if (result != 0) {
        fprintf(stderr, "find_key: KeyFind failed: %d\n", (int)result);
        return 1;
    }
    for (int32_t i = 0; i < count; ++i) {
        char serial[33] = {0};
        result = KeyGetSerialNumber(handles[i], serial);
        if (result != 0) {
            fprintf(stderr, "find_key: KeyGetSerialNumber failed: %d\n", (int)result);
            return 1;
        }
        printf("%s\n", serial);
    }
    return count > 0 ? 0 : 1;
}
