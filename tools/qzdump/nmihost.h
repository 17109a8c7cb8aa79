// The host end of the board's NMI diagnostic command loop: a command word and a data area in
// the board's host window, reached through some window access (the driver's raw-memory control
// codes, or plain memory), and the commands the loop serves.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "qznmimsg.h"

namespace qzdump {

// Window offsets and the loop's commands and completion codes, as the board defines them.
constexpr uint32_t kCommOffset = HOSTWIN_NMI_COMM_OFF;
constexpr uint32_t kDataOffset = HOSTWIN_NMI_DATA_OFF;
constexpr uint32_t kDataSize = HOSTWIN_NMI_DATA_SIZE;
constexpr uint16_t kSign = HOSTWIN_NMI_SIGN;

enum Command : uint8_t {
    kDumpRegs = NMI_CMD_DUMPREGS, kDumpMem = NMI_CMD_DUMPMEM, kDumpConf = NMI_CMD_DUMPCONF,
    kRegionCount = NMI_CMD_REGCOUNT, kSavedWord = NMI_CMD_SAVEDWORD,
    kNextRegion = NMI_CMD_NEXTREGION, kDumpRegion = NMI_CMD_DUMPREGION, kDiag = NMI_CMD_DIAG,
    kLeave = NMI_CMD_LEAVE,
};
enum Ccode : uint8_t {
    kDone = NMI_CC_DONE, kOutside = NMI_CC_OUTSIDE, kTooLong = NMI_CC_TOO_LONG,
    kUnknown = NMI_CC_UNKNOWN, kBadWidth = NMI_CC_BAD_WIDTH, kBadTest = NMI_CC_BAD_TEST,
    kMismatch = NMI_CC_MISMATCH,
};
// The most a dump-memory request asks for at once (its count is 16 bits).
constexpr uint32_t kDumpMemChunk = 0x8000u;

// How the host reaches the window. Each call is true on success.
class WindowAccess {
public:
    virtual ~WindowAccess() = default;
    virtual bool Read(uint32_t offset, void *buffer, uint32_t length) = 0;
    virtual bool Write(uint32_t offset, const void *buffer, uint32_t length) = 0;
    // Raises the NMI; true once the board shows it is in its loop.
    virtual bool RaiseNmi() = 0;
    // What went wrong last, for messages.
    virtual std::string Error() const = 0;
};

// A window in this process's memory (a mapped window file, or a test's buffer).
class MemoryWindow : public WindowAccess {
public:
    explicit MemoryWindow(uint8_t *base, uint32_t size) : base_(base), size_(size) {}
    bool Read(uint32_t offset, void *buffer, uint32_t length) override;
    bool Write(uint32_t offset, const void *buffer, uint32_t length) override;
    bool RaiseNmi() override { return true; }  // whoever owns the memory raised it
    std::string Error() const override { return error_; }

private:
    uint8_t *base_;
    uint32_t size_;
    std::string error_;
};

struct Registers {
    uint32_t srr0 = 0, srr1 = 0, cr = 0, xer = 0, lr = 0, ctr = 0;
    uint32_t gpr[32] = {};
};

struct Config {
    uint32_t num_meg = 0;
    uint32_t rkoctx = 0;
};

struct Region {
    uint32_t address = 0, length = 0;
};

struct DiagResult {
    uint8_t ccode = 0;
    uint32_t failAddr = 0, expected = 0, actual = 0, width = 0;
};

// One session with a board in its loop.
class NmiSession {
public:
    explicit NmiSession(WindowAccess *w, int commandTimeoutMs = 5000)
        : w_(w), timeoutMs_(commandTimeoutMs) {}
    // Waits until the board's sign shows it is in its loop.
    bool WaitSign(int timeoutMs);
    // One command: request (written at the data area's start), then the command byte; waits
    // until the board clears it. false on a window error or time-out (error() says which).
    bool Command(uint8_t cmd, const std::vector<uint8_t> &request, uint8_t *ccode,
                 int timeoutMs = -1);

    bool DumpRegs(Registers *r);
    bool DumpConf(Config *c);
    bool RegionCount(uint32_t *n);
    bool NextRegion(uint32_t number, Region *r);
    // Board memory; *ccode is the first non-zero completion code (the bytes read so far stay).
    bool DumpMem(uint32_t address, uint32_t length, std::vector<uint8_t> *out, uint8_t *ccode);
    // The readable parts of [address, address + length): calls piece(at, bytes) for each run
    // read, in address order, and skips what the board refuses as outside its memory (found by
    // halving refused blocks; a refused block whose first and last words are both outside is
    // taken as outside whole). false on a window error or another completion code.
    using Piece = std::function<void(uint32_t address, const std::vector<uint8_t> &bytes)>;
    bool DumpReadable(uint32_t address, uint32_t length, const Piece &piece);
    bool DumpRegion(uint32_t address, uint32_t length, std::vector<uint8_t> *out, uint8_t *ccode);
    bool Sweep(uint32_t pattern, uint32_t width, DiagResult *r, int timeoutMs);
    // Ends the loop: the board leaves it (and restarts after a host NMI).
    bool Leave();

    const std::string &error() const { return error_; }

private:
    bool ReadData(uint32_t offset, void *buffer, uint32_t length);
    // One block of at most a request's size: read whole, or halved where refused.
    bool ReadableBlock(uint32_t at, uint32_t n, bool top, const Piece &piece);
    WindowAccess *w_;
    int timeoutMs_;
    std::string error_;
};

// What qzdump writes: the sections it read, as text.
std::string FormatRegisters(const Registers &r);
std::string FormatConfig(const Config &c);
std::string FormatRegions(const std::vector<Region> &regions);
std::string FormatMemory(uint32_t address, const std::vector<uint8_t> &bytes);
std::string FormatDiag(const DiagResult &d);
const char *CcodeText(uint8_t ccode);

}  // namespace qzdump
