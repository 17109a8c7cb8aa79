// The host end of the NMI command loop: requests into the data area, the command byte last,
// then polling until the board clears it. Everything in the window is big-endian.
#include "nmihost.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

namespace qzdump {

namespace {

// One request record as the bytes written into the data area.
template <typename Req>
std::vector<uint8_t> Encode(uint32_t (*put)(uint8_t *, const Req *), const Req &req, size_t size)
{
    // put is given no length, so size must be the record's full encoded size or it writes past the
    // vector.
    std::vector<uint8_t> v(size);
    put(v.data(), &req);
    return v;
}

using Clock = std::chrono::steady_clock;

// A negative time-out never expires. Both polling loops look at the window before they ask here,
// so even a time-out of 0 gets one look.
bool Expired(Clock::time_point start, int timeoutMs)
{
    return timeoutMs >= 0 && Clock::now() - start > std::chrono::milliseconds(timeoutMs);
}

}  // namespace

bool MemoryWindow::Read(uint32_t offset, void *buffer, uint32_t length)
{
    // Subtracting instead of adding keeps the test from wrapping: with a size of 0x1000, offset
    // 0xFFC and length 8, 8 > 4 is refused. The first half guarantees that size_ - offset cannot
    // go below zero.
    if (offset > size_ || length > size_ - offset) {
        error_ = "outside the window";
        return false;
    }
    // the board writes while we read: byte by byte, ordered
    uint8_t *out = static_cast<uint8_t *>(buffer);
    for (uint32_t i = 0; i < length; i++)
        out[i] = __atomic_load_n(base_ + offset + i, __ATOMIC_ACQUIRE);
    return true;
}

bool MemoryWindow::Write(uint32_t offset, const void *buffer, uint32_t length)
{
    if (offset > size_ || length > size_ - offset) {
        error_ = "outside the window";
        return false;
    }
    const uint8_t *in = static_cast<const uint8_t *>(buffer);
    // Release stores keep the order across calls: a reader that sees the later command byte with
    // an acquire load also sees the request bytes stored before it.
    for (uint32_t i = 0; i < length; i++)
        __atomic_store_n(base_ + offset + i, in[i], __ATOMIC_RELEASE);
    return true;
}

bool NmiSession::WaitSign(int timeoutMs)
{
    Clock::time_point start = Clock::now();
    for (;;) {
        uint8_t comm[NMICOMM_SIZE];
        if (!w_->Read(kCommOffset, comm, sizeof comm)) {
            error_ = "reading the command word: " + w_->Error();
            return false;
        }
        NMICOMM c;
        nmiGetComm(comm, &c);
        if (c.sign == kSign)
            return true;
        if (Expired(start, timeoutMs)) {
            error_ = "the board did not enter its NMI loop";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool NmiSession::Command(uint8_t cmd, const std::vector<uint8_t> &request, uint8_t *ccode,
                         int timeoutMs)
{
    // Negative is the default argument and selects the session's time-out; Sweep passes its own.
    if (timeoutMs < 0)
        timeoutMs = timeoutMs_;
    // The request must be complete before the command byte goes out, since the board may start on
    // it at once. An empty request leaves the data area as it was.
    if (!request.empty() && !w_->Write(kDataOffset, request.data(), (uint32_t)request.size())) {
        error_ = "writing the request: " + w_->Error();
        return false;
    }
    // Only the first byte of the command word is written. cmd must not be 0, because the loop
    // below takes 0 as finished.
    if (!w_->Write(kCommOffset, &cmd, 1)) {
        error_ = "writing the command: " + w_->Error();
        return false;
    }
    Clock::time_point start = Clock::now();
    for (unsigned polls = 0;; polls++) {
        uint8_t comm[2];
        if (!w_->Read(kCommOffset, comm, 2)) {
            error_ = "reading the command word: " + w_->Error();
            return false;
        }
        // A cleared byte says only that the board has finished; whether it succeeded is in the
        // completion code, which the caller has to look at.
        if (comm[0] == 0) {
            if (ccode != nullptr)
                *ccode = comm[1];
            return true;
        }
        if (Expired(start, timeoutMs)) {
            char m[80];
            snprintf(m, sizeof m, "command %u not done within %d ms", cmd, timeoutMs);
            error_ = m;
            return false;
        }
        // Polls 0 to 100 run without a pause, so quick commands cost no sleep; after that the loop
        // yields the processor for 200 microseconds at a time.
        if (polls > 100)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// offset counts from the start of the data area. The answer has to be fetched before the next
// command, whose request is written over the same bytes.
bool NmiSession::ReadData(uint32_t offset, void *buffer, uint32_t length)
{
    if (!w_->Read(kDataOffset + offset, buffer, length)) {
        error_ = "reading the answer: " + w_->Error();
        return false;
    }
    return true;
}

bool NmiSession::DumpRegs(Registers *r)
{
    uint8_t cc = 0;
    uint8_t b[NMI_DUMPREGS_RSP_SIZE];
    // The order of the two calls matters: the answer is read only once Command has seen the
    // command byte cleared.
    if (!Command(kDumpRegs, {}, &cc) || !ReadData(0, b, sizeof b))
        return false;
    NMI_DUMPREGS_RSP rsp;
    nmiGetDumpRegsRsp(b, &rsp);
    r->srr0 = rsp.srr0;
    r->srr1 = rsp.srr1;
    r->cr = rsp.cr;
    r->xer = rsp.xer;
    r->lr = rsp.lr;
    r->ctr = rsp.ctr;
    memcpy(r->gpr, rsp.gpr, sizeof r->gpr);
    return true;
}

bool NmiSession::DumpConf(Config *c)
{
    uint8_t cc = 0, b[NMI_DUMPCONF_RSP_SIZE];
    if (!Command(kDumpConf, {}, &cc) || !ReadData(0, b, sizeof b))
        return false;
    NMI_DUMPCONF_RSP rsp;
    nmiGetDumpConfRsp(b, &rsp);
    c->num_meg = rsp.num_meg;
    c->rkoctx = rsp.rkoctx;
    return true;
}

bool NmiSession::RegionCount(uint32_t *n)
{
    uint8_t cc = 0, b[NMI_2NDCONF_RSP_SIZE];
    if (!Command(kRegionCount, {}, &cc) || !ReadData(0, b, sizeof b))
        return false;
    NMI_2NDCONF_RSP rsp;
    nmiGet2ndConfRsp(b, &rsp);
    *n = rsp.reg_count;
    return true;
}

// The region is picked by number alone and no position is kept here, so calls may come in any
// order as far as the host is concerned.
bool NmiSession::NextRegion(uint32_t number, Region *r)
{
    NMI_NEXTREGION_REQ req = {number};
    uint8_t cc = 0, b[NMI_NEXTREGION_RSP_SIZE];
    if (!Command(kNextRegion, Encode(nmiPutNextRegionReq, req, NMI_NEXTREGION_REQ_SIZE), &cc) ||
        !ReadData(0, b, sizeof b))
        return false;
    NMI_NEXTREGION_RSP rsp;
    nmiGetNextRegionRsp(b, &rsp);
    r->address = rsp.address;
    r->length = rsp.length;
    return true;
}

// Splits the range into requests of at most kDumpMemChunk: 0x12000 bytes become 0x8000, 0x8000 and
// 0x2000. A length of 0 sends nothing and gives kDone. false means the exchange itself failed; a
// refusal by the board returns true with its code in *ccode.
bool NmiSession::DumpMem(uint32_t address, uint32_t length, std::vector<uint8_t> *out,
                         uint8_t *ccode)
{
    out->clear();
    *ccode = kDone;
    while (out->size() < length) {
        uint32_t n = length - (uint32_t)out->size();
        if (n > kDumpMemChunk)
            n = kDumpMemChunk;
        uint32_t at = address + (uint32_t)out->size();
        NMI_DUMPMEM_REQ req = {at, (uint16_t)n};
        if (!Command(kDumpMem, Encode(nmiPutDumpMemReq, req, NMI_DUMPMEM_REQ_SIZE), ccode))
            return false;
        // The chunks before the refused one stay in out, so address + out->size() is where the
        // dump stopped; qzdump's report prints that address.
        if (*ccode != kDone)
            return true;
        // out grows before the read, so after a false return its tail may be zeros that never came
        // from the board.
        size_t old = out->size();
        out->resize(old + n);
        if (!ReadData(0, out->data() + old, n))
            return false;
    }
    return true;
}

bool NmiSession::ReadableBlock(uint32_t at, uint32_t n, bool top, const Piece &piece)
{
    std::vector<uint8_t> bytes;
    uint8_t cc = kDone;
    // n never exceeds one chunk, so this is a single request and a refusal leaves no partial bytes
    // behind.
    if (!DumpMem(at, n, &bytes, &cc))
        return false;
    if (cc == kDone) {
        // bytes is a local buffer, so piece must copy what it wants to keep.
        piece(at, bytes);
        return true;
    }
    if (cc != kOutside) {
        char m[80];
        snprintf(m, sizeof m, "memory dump at 0x%08X: %s", at, CcodeText(cc));
        error_ = m;
        return false;
    }
    // This also ends the recursion: for n = 4 the half below would be (2 + 3) & ~3 = 4, the same
    // block again.
    if (n <= 4)
        return true;
    if (!top) {
        // The probes keep unmapped ranges cheap. A wholly refused block of 0x8000 takes 7
        // requests: one for itself, then one and two probes for each half. Halving down to words
        // would take 16383. The top block skips the probes, so memory in its middle still gets one
        // split.
        uint8_t c1 = kDone, c2 = kDone;
        if (!DumpMem(at, 4, &bytes, &c1) || !DumpMem(at + n - 4, 4, &bytes, &c2))
            return false;
        if (c1 == kOutside && c2 == kOutside)
            return true;
    }
    // Rounding up to a multiple of 4 keeps the split on word steps from at: n = 10 gives 8 and 2.
    // For n above 4 the half is always smaller than n, so both parts shrink. The lower half goes
    // first, which keeps the pieces in address order.
    uint32_t half = (n / 2 + 3) & ~3u;
    return ReadableBlock(at, half, false, piece) && ReadableBlock(at + half, n - half, false, piece);
}

bool NmiSession::DumpReadable(uint32_t address, uint32_t length, const Piece &piece)
{
    // 64 bits, so that a range ending at the top of the address space works: 0xFFFF8000 + 0x8000
    // is 0x100000000, which would be 0 in 32 bits and end the loop before its first block.
    uint64_t end = (uint64_t)address + length;
    for (uint64_t at = address; at < end; at += kDumpMemChunk) {
        uint32_t n = (uint32_t)(end - at < kDumpMemChunk ? end - at : kDumpMemChunk);
        if (!ReadableBlock((uint32_t)at, n, true, piece))
            return false;
    }
    return true;
}

// Unlike DumpMem this makes one request for the whole length, so the region has to fit the data
// area in one answer.
bool NmiSession::DumpRegion(uint32_t address, uint32_t length, std::vector<uint8_t> *out,
                            uint8_t *ccode)
{
    out->clear();
    NMI_DUMPREGION_REQ req = {address, length};
    if (!Command(kDumpRegion, Encode(nmiPutDumpRegionReq, req, NMI_DUMPREGION_REQ_SIZE), ccode))
        return false;
    if (*ccode != kDone)
        return true;
    // Sized only after the board has accepted the request, so a refused region leaves out empty.
    out->resize(length);
    return length == 0 || ReadData(0, out->data(), length);
}

bool NmiSession::Sweep(uint32_t pattern, uint32_t width, DiagResult *r, int timeoutMs)
{
    NMI_DIAG_REQ req = {NMI_DIAG_MEMSWEEP, pattern, width, 0};
    if (!Command(kDiag, Encode(nmiPutDiagReq, req, NMI_DIAG_REQ_SIZE), &r->ccode, timeoutMs))
        return false;
    // The failure fields are filled only on a mismatch; with other codes they keep the caller's
    // values, and FormatDiag does not print them.
    if (r->ccode != kMismatch)
        return true;
    uint8_t b[NMI_DIAG_RSP_SIZE];
    if (!ReadData(QZNMI_DIAG_RSP_OFFSET, b, sizeof b))
        return false;
    NMI_DIAG_RSP rsp;
    nmiGetDiagRsp(b, &rsp);
    r->failAddr = rsp.failAddr;
    r->expected = rsp.expected;
    r->actual = rsp.actual;
    r->width = rsp.info;
    return true;
}

// Does not go through Command and so does not wait for the byte to clear: true means the command
// was written, not that the board has acted on it.
bool NmiSession::Leave()
{
    uint8_t cmd = kLeave;
    if (!w_->Write(kCommOffset, &cmd, 1)) {
        error_ = "writing the leave command: " + w_->Error();
        return false;
    }
    return true;
}

const char *CcodeText(uint8_t ccode)
{
    switch (ccode) {
    case kDone: return "done";
    case kOutside: return "not board memory";
    case kTooLong: return "longer than the data area";
    case kUnknown: return "unknown command";
    case kBadWidth: return "width not 1, 2 or 4";
    case kBadTest: return "unknown test";
    case kMismatch: return "memory mismatch";
    default: return "unknown completion code";
    }
}

std::string FormatRegisters(const Registers &r)
{
    std::string s = "Registers\n";
    char line[128];
    snprintf(line, sizeof line, "  SRR0 0x%08X  SRR1 0x%08X  CR  0x%08X\n", r.srr0, r.srr1, r.cr);
    s += line;
    snprintf(line, sizeof line, "  XER  0x%08X  LR   0x%08X  CTR 0x%08X\n", r.xer, r.lr, r.ctr);
    s += line;
    for (int i = 0; i < 32; i += 4) {
        snprintf(line, sizeof line, "  r%-2d 0x%08X  r%-2d 0x%08X  r%-2d 0x%08X  r%-2d 0x%08X\n", i,
                 r.gpr[i], i + 1, r.gpr[i + 1], i + 2, r.gpr[i + 2], i + 3, r.gpr[i + 3]);
        s += line;
    }
    return s;
}

std::string FormatConfig(const Config &c)
{
    char line[128];
    snprintf(line, sizeof line, "Configuration\n  memory %u MiB, kernel context at 0x%08X\n",
             c.num_meg, c.rkoctx);
    return line;
}

std::string FormatRegions(const std::vector<Region> &regions)
{
    char line[128];
    snprintf(line, sizeof line, "Regions: %zu\n", regions.size());
    std::string s = line;
    for (size_t i = 0; i < regions.size(); i++) {
        snprintf(line, sizeof line, "  %2zu: 0x%08X, %u bytes\n", i, regions[i].address,
                 regions[i].length);
        s += line;
    }
    return s;
}

std::string FormatMemory(uint32_t address, const std::vector<uint8_t> &bytes)
{
    char line[128];
    snprintf(line, sizeof line, "Memory 0x%08X, %zu bytes\n", address, bytes.size());
    std::string s = line;
    // Sixteen bytes a row: 20 bytes at 0x1000 give rows 00001000 and 00001010, the second with 4
    // values and 12 blank cells, so that the text column stays aligned.
    for (size_t off = 0; off < bytes.size(); off += 16) {
        int n = snprintf(line, sizeof line, "%08X:", (uint32_t)(address + off));
        std::string ascii;
        for (size_t i = 0; i < 16; i++) {
            if (off + i < bytes.size()) {
                uint8_t b = bytes[off + i];
                n += snprintf(line + n, sizeof line - (size_t)n, " %02X", b);
                ascii += b >= 0x20 && b < 0x7F ? (char)b : '.';
            } else {
                n += snprintf(line + n, sizeof line - (size_t)n, "   ");
            }
        }
        s += line;
        s += "  |" + ascii + "|\n";
    }
    return s;
}

std::string FormatDiag(const DiagResult &d)
{
    char line[160];
    if (d.ccode == kMismatch)
        snprintf(line, sizeof line,
                 "Memory sweep: mismatch at 0x%08X, expected 0x%08X, read 0x%08X (width %u)\n",
                 d.failAddr, d.expected, d.actual, d.width);
    else
        snprintf(line, sizeof line, "Memory sweep: %s\n", CcodeText(d.ccode));
    return line;
}

}  // namespace qzdump
