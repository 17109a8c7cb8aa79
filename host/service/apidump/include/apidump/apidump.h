// The host service libraries' debug dump: a buffer in lines of 16 octets, in hexadecimal and
// as characters, on standard output.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Prints "Dumping N bytes at P", then the lines (at least one, also for length 0); returns 0.
int apiHexDump(int16_t length, const void *address);
// One line of `count` (at most 16) octets into `line` (at least 70 characters); returns line.
char *apiFormatDumpLine(char *line, const uint8_t *bytes, int count);

#ifdef __cplusplus
}
#endif
