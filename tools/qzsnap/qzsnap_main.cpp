// qzsnap: the host end of the board console's snapshot mode. It holds a saved memory image of a
// board and answers the console's requests on host channel 248 from it, so that "snap" on the
// console shows that image instead of live memory.
//
//   qzsnap [--socket PATH | --dir DIR] --image FILE [--base ADDR] [--rkoctx ADDR] [--regs FILE]
//          [--count N]
//       serves FILE as the board memory: a memory image that qzdump saved (its segments, kernel
//       context address and registers), or raw bytes from board address ADDR; --rkoctx is the
//       kernel context's address, --regs a 152-byte register record (big-endian words), both
//       overriding the image's own; with --count it ends after N answers.
//   qzsnap [--socket PATH | --dir DIR] --save FILE --offset OFF --length LEN
//       saves LEN bytes of the board's host window from OFF (the driver's raw-memory control
//       code) into FILE, for serving later.
//
// A request is 12 big-endian bytes {func, type, avail(2), addr, count}; the answer repeats them
// with count = the bytes that follow: func 1 reads memory (at most 1008 bytes), 2 gives the
// kernel context's address, 3 the saved registers. A read that leaves the image is answered
// with count 0, which the console refuses, rather than with made-up bytes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzchannels.h"
#include "qzsnapmsg.h"
#include "qzdrvctl.h"
#include "qzdrvif.h"
#include "snapimage.h"

namespace {

constexpr unsigned kSnapChannel = QZCHAN_SNAPSHOT;
constexpr unsigned kConsoleChannel = QZCHAN_CONSOLE;
constexpr size_t kRegsLen = qzsnapimg::kRegsLen;
static_assert(kRegsLen == SNAP_PPCREGS_LEN, "the image keeps the register record as sent");

bool ReadFile(const std::string &path, std::vector<uint8_t> *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

/* The answer to one request; empty when the request is not one. */
std::vector<uint8_t> Answer(const qzsnapimg::Image &img, const std::vector<uint8_t> &req)
{
    SNAPPKT pkt;
    if (snapGetPkt(req.data(), (uint32_t)std::min<size_t>(req.size(), 0xFFFFFFFFu), &pkt) == 0)
        return {};
    std::vector<uint8_t> a(SNAP_HDR_LEN);
    switch (pkt.func) {
    case SNAP_FN_READMEM: {
        const uint8_t *at = pkt.count <= SNAP_MAX_PIECE ? img.Find(pkt.addr, pkt.count) : nullptr;
        uint32_t count = pkt.count;
        pkt.count = at ? count : 0;
        snapPutPkt(a.data(), &pkt);
        if (at)
            a.insert(a.end(), at, at + count);
        return a;
    }
    case SNAP_FN_GETADDR:
        pkt.addr = img.rkoctx;
        pkt.count = 0;
        snapPutPkt(a.data(), &pkt);
        return a;
    case SNAP_FN_PPCREGS:
        pkt.count = (uint32_t)kRegsLen;
        snapPutPkt(a.data(), &pkt);
        a.insert(a.end(), img.regs.begin(), img.regs.end());
        return a;
    default:
        return {};
    }
}

int Save(const std::string &socket, const std::string &path, uint32_t offset, uint32_t length)
{
    std::unique_ptr<qzchan::File> f;
    qzchan::Status s = qzchan::File::OpenControl(socket, &f);
    if (s != qzchan::kSuccess) {
        fprintf(stderr, "qzsnap: device: open failed 0x%08X\n", s);
        return 1;
    }
    std::vector<uint8_t> out(length);
    uint32_t got = 0;
    s = qzdrvctl::RawRead(*f, offset, out.data(), length, &got, -1);
    if (s != qzchan::kSuccess || got != length) {
        fprintf(stderr, "qzsnap: raw read of %u bytes at 0x%08X failed 0x%08X\n", length, offset,
                s);
        return 1;
    }
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char *>(out.data()), (std::streamsize)out.size());
    if (!o) {
        fprintf(stderr, "qzsnap: %s: cannot be written\n", path.c_str());
        return 1;
    }
    printf("qzsnap: saved %u bytes of the window from 0x%08X to %s\n", length, offset,
           path.c_str());
    return 0;
}



} // namespace

int main(int argc, char **argv)
{
    std::vector<qzcli::Option> opts = qzcli::SocketOptions();
    opts.insert(opts.end(), {{"image", "FILE", "the memory image to serve (an image file, or raw)"},
                             {"base", "ADDR", "a raw image's board address"},
                             {"rkoctx", "ADDR", "the kernel context's address"},
                             {"regs", "FILE", "the saved registers"},
                             {"count", "N", "requests to serve (0: until the board goes)"},
                             {"save", "FILE", "save LEN bytes of the window at OFF to FILE"},
                             {"offset", "OFF", "--save: where in the window"},
                             {"length", "LEN", "--save: how many bytes"}});
    qzcli::Args cl("qzsnap",
                   "[--socket PATH | --dir DIR] --image FILE [--base ADDR] [--rkoctx ADDR]\n"
                   "              [--regs FILE] [--count N]\n"
                   "       qzsnap [--socket PATH | --dir DIR] --save FILE --offset OFF --length LEN",
                   opts);
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    std::string image = cl.Str("image"), regs = cl.Str("regs"), save = cl.Str("save");
    uint32_t base = 0, rkoctx = 0, offset = 0, length = 0, count = 0;
    bool haveBase = cl.Num("base", 0, 0xFFFFFFFF, &base);
    bool haveRkoctx = cl.Num("rkoctx", 0, 0xFFFFFFFF, &rkoctx);
    cl.Num("offset", 0, 0xFFFFFFFF, &offset);
    cl.Num("length", 0, 0xFFFFFFFF, &length);
    cl.Num("count", 0, 0xFFFFFFFF, &count);
    std::string socket;
    if (int r = qzcli::BoardReady(cl, 0, 0, &socket); r >= 0)
        return r;
    if (!save.empty())
        return Save(socket, save, offset, length);
    qzsnapimg::Image img;
    if (image.empty()) {
        fprintf(stderr, "qzsnap: an --image is needed\n");
        return 2;
    }
    if (qzsnapimg::IsImageFile(image)) {
        std::string err;
        if (!qzsnapimg::Read(image, &img, &err)) {
            fprintf(stderr, "qzsnap: %s\n", err.c_str());
            return 2;
        }
    } else {
        std::vector<uint8_t> raw;
        if (!haveBase || !ReadFile(image, &raw)) {
            fprintf(stderr, "qzsnap: a raw --image that can be read and its --base are needed\n");
            return 2;
        }
        if ((uint64_t)base + raw.size() > 0x100000000ull) {
            fprintf(stderr, "qzsnap: %s does not fit above 0x%08X\n", image.c_str(), base);
            return 2;
        }
        img.Add(base, raw);
    }
    if (haveRkoctx)
        img.rkoctx = rkoctx;
    if (!regs.empty()) {
        std::vector<uint8_t> r;
        if (!ReadFile(regs, &r) || r.size() < kRegsLen) {
            fprintf(stderr, "qzsnap: %s: not a %zu-byte register record\n", regs.c_str(), kRegsLen);
            return 2;
        }
        img.regs.assign(r.begin(), r.begin() + kRegsLen);
    }
    std::unique_ptr<qzchan::File> f;
    qzchan::Status s = qzchan::File::OpenChannel(socket, kSnapChannel, &f);
    if (s != qzchan::kSuccess) {
        fprintf(stderr, "qzsnap: channel %u: open failed 0x%08X\n", kSnapChannel, s);
        return 1;
    }
    printf("qzsnap: serving %zu bytes in %zu segments on channel %u\n", img.Bytes(),
           img.segments.size(), kSnapChannel);
    for (const qzsnapimg::Segment &seg : img.segments)
        printf("qzsnap:   0x%08X - 0x%08X\n", seg.address,
               seg.address + (uint32_t)seg.bytes.size() - 1);
    fflush(stdout);
    uint32_t answered = 0;
    for (;;) {
        qzchan::Packet p;
        if (f->ReceivePacket(&p, -1) != qzchan::kSuccess)
            break;
        std::vector<uint8_t> a = Answer(img, p.payload);
        if (a.empty()) {
            fprintf(stderr, "qzsnap: ignored a packet of %zu bytes that is no request\n",
                    p.payload.size());
            continue;
        }
        uint8_t to = p.srcChannel ? p.srcChannel : (uint8_t)kConsoleChannel;
        s = f->SendPacket(to, a.data(), a.size());
        if (s != qzchan::kSuccess)
            fprintf(stderr, "qzsnap: answer not taken by the board (0x%08X)\n", s);
        if (count && ++answered >= count)
            break;
    }
    return 0;
}
