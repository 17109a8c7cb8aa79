/*
 * Turns a buffer into text lines of 16 octets: the dump loops over the buffer and has the line
 * formatter fill a local line each time.
 */
#include "apidump/apidump.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

extern "C" char *apiFormatDumpLine(char *line, const uint8_t *bytes, int count)
{
    char *p = line;
    // Each octet takes three characters, blanks past count, so the character column starts at
    // offset 48 in a short line too.
    for (int i = 0; i < 16; i++)
        p += i < count ? sprintf(p, "%02X ", bytes[i]) : sprintf(p, "   ");
    for (int i = 0; i < 16; i++)
        *p++ = i < count ? (isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.') : ' ';
    *p = 0;
    return line;
}

extern "C" int apiHexDump(int16_t length, const void *address)
{
    const uint8_t *b = static_cast<const uint8_t *>(address);
    printf("Dumping %d bytes at %p\n", length, address);
    fflush(stdout);
    char line[16 * 3 + 16 + 1];
    // A negative length counts as 0, which gives one blank line without reading address.
    int n = length > 0 ? length : 0;
    int at = 0;
    do {
        int count = n - at < 16 ? n - at : 16;
        printf("\n%s", apiFormatDumpLine(line, b + at, count));
        at += 16;
    } while (at < n);
    printf("\n");
    fflush(stdout);
    return 0;
}
