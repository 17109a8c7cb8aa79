// The configuration-file reader of the host configuration tools: one open keyword file, searched
// from a position for a keyword line whose value is converted by a requested type; a search
// returns the position after that line, so that a tool walks sections (a head line, keyword
// lines, an END line) by feeding positions back in. Point codes convert between text and numbers
// by the file's PC_FORMAT.
//
// Every message about a line of the file starts with "FILE:LINE: ".
#pragma once

#include <stdint.h>
#include <stdio.h>

enum CfgType {
    CFG_INT = 0,          // u32: "0X%X" or "%u"
    CFG_INT_PAIR = 1,     // two u32: "%u" and an optional third token "%u"
    CFG_STRING = 2,       // char[CFG_STRING_LEN]: at most 79 characters, terminated
    CFG_PC = 3,           // u32 point code by the current format
    CFG_BOOL = 4,         // u32: 1, YES, TRUE / 0, NO, FALSE
    CFG_PORT = 5,         // u32: T<1..128> 0x400 + n, S<1..4> n, else 256
    CFG_PC_PRIORITY = 6,  // two u32: point code, optional priority
    CFG_PORT_OR_INT = 7,  // u32: as CFG_PORT, R.. 256, else n | 0xFF0000
};

constexpr unsigned CFG_STRING_LEN = 80;
constexpr unsigned CFG_MAX_TOKENS = 10;
constexpr unsigned CFG_LINE_MAX = 255;

// Point-code formats.
enum : uint8_t { CFG_PC_888 = 0, CFG_PC_383 = 1, CFG_PC_547 = 2 };

extern uint16_t cfgTrace;   // trace searches and conversions on the output stream
extern uint8_t cfgPcFormat; // the current point-code format

// Where the reader writes (standard output and error by default).
void cfgSetStreams(FILE *out, FILE *err);

// 0, or -1 when the file cannot be read. Takes the point-code format from PC_FORMAT.
int cfgOpen(const char *path);
// The same on bytes in memory, named `name` in messages.
int cfgOpenText(const char *name, const char *text, size_t length);
// The position after the matching line (> 0), 0 when not found, -1 on an error. The keyword is
// given in upper case; a search from a position other than 0 ends at the first END line.
long cfgFindKeyword(const char *keyword, int type, void *output, long position);
// The position after the first line headed by one of `keywords`, whatever its values (no
// conversion, no message); 0 when none comes (the same END rule as cfgFindKeyword).
long cfgFindAny(const char *const *keywords, size_t count, long position);
// Splits a line into at most 10 upper-case tokens; *tokens point into `line`, which it changes.
int cfgTokenize(char *line, char *tokens[CFG_MAX_TOKENS]);
// 0, -1 not a point code or number, -2 a field or the number out of the format's range.
int cfgTextToPc(const char *text, uint32_t *output, uint8_t format);
// The point code as text in a buffer that the next call overwrites.
const char *cfgPcToText(uint32_t pc, uint8_t lengthKind, uint8_t format);
void cfgClose(void);

// "FILE:LINE: " of the line the last search matched ("" before any), and the position after it
// (0 before any): a search that failed on a bad value goes on from there.
const char *cfgWhere(void);
long cfgMatchEnd(void);
