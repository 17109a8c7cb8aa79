// qzconfig, the board configuration console: its state and the parts that share it. One thread
// runs everything: the event loop (poll() over the wait table), the keyboard and the host link's
// callbacks. Commands build switch requests with qzswiapi, send them on the board's host channel
// with hlk's asynchronous form and print the answers as they arrive.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <termios.h>

#include <string>

namespace qzc {

constexpr unsigned kMaxBoards = 32;
constexpr uint16_t kNotOpen = 0xFFFF;
constexpr unsigned kMaxWaits = 64;
constexpr unsigned kMaxTokens = 16;
constexpr unsigned kMaxTokenText = 35;
constexpr unsigned kFileLine = 256;
constexpr unsigned kKeyLine = 128;
constexpr uint32_t kKindSwitch = 0x11111111u;
constexpr uint32_t kKindIp = 0x22222222u;
constexpr int kRunning = 1, kQuit = 2;

// Where the console reads and writes; a test gives its own.
struct Io {
    FILE *out = stdout;
    FILE *err = stderr;
    int in = 0;                    // the keyboard
    void (*pause)() = nullptr;     // the 100 ms waits (nanosleep when null)
};

enum TokenKind { kWord = 0, kNumber = 1, kNamed = 2 };

struct Token {
    char text[kMaxTokenText + 1] = {};
    int kind = kWord;
    uint32_t value = 0;
    int row = -1; // the command-table row a word names
    bool whole = false; // the text (or the part after '=') reads whole as a number
};

struct Console;
using WaitCallback = int (*)(Console &c, uint16_t value);

struct Wait {
    int fd = -1;
    WaitCallback callback = nullptr;
    uint16_t value = 0;
};

struct Pending {
    uint32_t func = 0;   // 0: none
    uint32_t count = 0;  // answers still expected
    uint32_t kind = 0;   // kKindSwitch, kKindIp
};

constexpr size_t kOptionBlock = 60;

struct Console {
    Io io;
    // settings
    uint16_t board = 1;
    uint16_t channel = 3;
    std::string fileName;
    bool verbose = false;
    bool keyboard = false;
    // the host link
    uint16_t chan[kMaxBoards + 1]; // by board; kNotOpen
    Wait waits[kMaxWaits];
    unsigned nWaits = 0;
    Pending pending;
    int run = kRunning;
    bool ended = false; // the loop is to end with exitCode
    int exitCode = 0;
    // the command file
    FILE *file = nullptr;
    unsigned line = 0;     // the file line being run, 0 when none
    bool fileFailed = false; // a line of it failed
    // the keyboard
    bool termSaved = false, lineMode = false, inputEnded = false;
    termios saved{};
    // locally kept trunk options (bytes 8..59 travel)
    uint8_t e1[kOptionBlock], t1[kOptionBlock], j1[kOptionBlock];
    // what the answers in flight print with: the terminus sampled or queried, the ports unused
    uint32_t termBus = 0, termStream = 0, termSlot = 0;
    unsigned unusedPorts = 0;
    // the line being dispatched
    Token tok[kMaxTokens];
    unsigned nTok = 0;

    Console();
};

// The one console of the program (the host link's callbacks carry no pointer of ours).
Console *Current();

// Output: a line (a newline added); Fail also marks the command-file line failed and, when a
// file line is run, begins with "FILE:LINE: ".
void Say(Console &c, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void Fail(Console &c, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Ends the event loop with an exit status.
void End(Console &c, int code);

// qzc_core.cpp
int QzconfigMain(int argc, char **argv, const Io &io);
bool OpenBoard(Console &c, uint16_t board);
bool AddWait(Console &c, int fd, WaitCallback callback, uint16_t value);
void NextCommand(Console &c);
int RunLoop(Console &c);
// the hlk callbacks
void OnReceive(int handle, uint32_t key);
void OnTransmit(int handle, uint32_t key, void *packet, uint32_t reserved, int error);

// qzc_line.cpp: the tokeniser, the command table and the dispatcher.
// false (told) when a token is too long or there are too many.
bool Tokenise(Console &c, const char *line);
void Dispatch(Console &c, const char *line);
// rows of the command table that are commands
unsigned CommandRows();

// qzc_switch.cpp, qzc_trunk.cpp: the handlers (argv: the tokens)
using Handler = void (*)(Console &c);
void CmdCaps(Console &), CmdClock(Console &), CmdNetref(Console &), CmdGetClock(Console &),
    CmdEnable(Console &), CmdDisable(Console &), CmdReset(Console &), CmdStatus(Console &),
    CmdConnect(Console &), CmdPattern(Console &), CmdBreak(Console &), CmdSample(Console &),
    CmdQuery(Console &), CmdPort(Console &), CmdSpeed(Console &), CmdPorts(Console &),
    CmdE1Cfg(Console &), CmdT1Cfg(Console &), CmdJ1Cfg(Console &), CmdE1Opt(Console &),
    CmdT1Opt(Console &), CmdJ1Opt(Console &);
void ResetOptions(Console &c);
// A numeric argument (a number token), else "ERROR: Expecting numeric WHAT [TEXT]".
bool Numeric(Console &c, unsigned i, const char *what, uint32_t *v);

// qzc_answer.cpp
void RouteAnswer(Console &c, const uint8_t *m, uint32_t length);

} // namespace qzc
