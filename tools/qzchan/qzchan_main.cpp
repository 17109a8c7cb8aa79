// qzchan: a board's channel files and control codes by hand.
//
//   qzchan [--socket PATH | --dir DIR] [--timeout MS] [--board N] COMMAND ...
//   qzchan --udp ADDR:PORT [--timeout MS] send|recv|talk ...
//   (options anywhere, also as --name=VALUE; --help prints the usage)
//
// With --udp the channel commands talk to a board's UDP server instead, one packet a datagram
// (CHAN and DST are read but not used).
//
// Channels:  send CHAN DST TEXT | send CHAN DST --hex HEX    one packet from host channel CHAN
//            recv CHAN [COUNT]                              print COUNT packets (default 1)
//            talk CHAN DST TEXT                             send, then print the answer
// Control:   state | devinfo | stats [device|CHAN] [--clear] | names | descriptions
//            rawread OFFSET LENGTH | rawwrite OFFSET HEX | scrread FIRST COUNT
//            scrwrite FIRST COUNT V0..V7 | setcpid N | reset | nmi | ioctl CODE [HEX [OUTLEN]]
// The exit status is 0 when the daemon answered with success, 1 otherwise, 2 for usage errors.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzcli/qzcli_udp.h"
#include "qzdrvctl.h"
#include "qzdrvif.h"

namespace {

// In milliseconds, and applied to each operation by itself: recv with a count of 5 may wait this
// long for every one of the five packets.
int gTimeout = 10000;
// Read only when a packet is sent through a channel file; control commands and UDP do not use it.
uint8_t gBoard = 0;
bool gClear = false;  // stats --clear
// Kept apart from gHex, whose text may be empty. It decides whether Channel expects TEXT among the
// words.
bool gHexGiven = false; // send --hex HEX
std::string gHex;
// When empty, commands go through the board's socket.
std::string gUdp;       // --udp ADDR:PORT

const char kSynopsis[] =
    "[--socket PATH | --dir DIR | --udp ADDR:PORT] [--timeout MS] [--board N] COMMAND ...\n"
    "  send CHAN DST TEXT|--hex HEX, recv CHAN [COUNT], talk CHAN DST TEXT\n"
    "  state, devinfo, stats [device|CHAN] [--clear], names, descriptions\n"
    "  rawread OFFSET LENGTH, rawwrite OFFSET HEX, scrread FIRST COUNT,\n"
    "  scrwrite FIRST COUNT V0..V7, setcpid N, reset, nmi, ioctl CODE [HEX [OUTLEN]]";

bool Num(const char *text, uint32_t *out) { return qzcli::ParseU32(text, out); }

// Spaces and colons may stand anywhere, so "0A:1B" and "0 A1 B" both give the bytes 10 and 27.
// Bytes are appended to out, which may hold some of them when the result is false. Empty text
// succeeds and adds nothing.
bool Hex(const std::string &text, std::vector<uint8_t> *out)
{
    std::string h;
    for (char c : text) {
        // The cast is needed because isspace is undefined for negative char values.
        if (!isspace((unsigned char)c) && c != ':')
            h += c;
    }
    // Counted after the separators are gone: "0A:1" leaves three digits and is refused.
    if (h.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < h.size(); i += 2) {
        char b[3] = {h[i], h[i + 1], 0};
        char *end = nullptr;
        long v = strtol(b, &end, 16);
        // strtol stops at the first character it cannot use, so anything but the closing zero here
        // means the pair was not hexadecimal.
        if (*end != 0)
            return false;
        out->push_back((uint8_t)v);
    }
    return true;
}

// base only shifts the printed addresses; p is read from 0. Twenty bytes with base 0x100 give a
// row at 00000100 and one at 00000110 that holds four bytes.
void Dump(const uint8_t *p, size_t n, uint32_t base)
{
    for (size_t i = 0; i < n; i += 16) {
        printf("%08zX ", base + i);
        // Runs the full 16 columns even in a short last row, padding with blanks, so that the text
        // column stays aligned.
        for (size_t j = i; j < i + 16; j++) {
            if (j < n)
                printf(" %02X", p[j]);
            else
                printf("   ");
        }
        printf("  ");
        for (size_t j = i; j < i + 16 && j < n; j++)
            putchar(p[j] >= 0x20 && p[j] < 0x7F ? p[j] : '.');
        putchar('\n');
    }
}

// Returns 1, the exit status of a failed command, so that callers can print and return in one
// statement.
int Fail(const char *what, qzchan::Status s)
{
    printf("%s: status 0x%08X\n", what, s);
    return 1;
}


void PrintPacket(const qzchan::Packet &p)
{
    printf("packet from board channel %u (board %u) to %u, %u bytes\n", p.srcChannel,
           p.boardNumber, p.dstChannel, p.length);
    Dump(p.payload.data(), p.payload.size(), 0);
}

// Returns 0 for success, 1 after a failure it has printed, and 2 for an unknown command or bad
// words, which main answers with the usage. The control file is opened before the command is
// looked at, so a failed open is reported first.
int Control(const std::string &socket, const std::string &cmd, int argc, char **argv)
{
    std::unique_ptr<qzchan::File> f;
    qzchan::Status s = qzchan::File::OpenControl(socket, &f, gTimeout);
    if (s != qzchan::kSuccess)
        return Fail("open", s);
    std::vector<uint8_t> out;
    uint32_t got = 0;
    // Each use replaces out with outLen zero bytes and sets got, so a reply has to be read before
    // the next call.
    auto ioctl = [&](uint32_t code, const std::vector<uint8_t> &in, size_t outLen) {
        out.assign(outLen, 0);
        return f->Ioctl(code, in.data(), in.size(), out.data(), outLen, &got, gTimeout);
    };
    if (cmd == "state") {
        uint32_t st = 0;
        s = qzdrvctl::GetState(*f, &st, gTimeout);
        if (s != 0)
            return Fail(cmd.c_str(), s);
        // The character is added only when it is printable ASCII: 0x41 shows as 0x41 'A', while
        // 0x05 shows the number alone.
        printf("state 0x%02X%s%c%s\n", st, st >= 0x20 && st < 0x7F ? " '" : "",
               st >= 0x20 && st < 0x7F ? (char)st : ' ', st >= 0x20 && st < 0x7F ? "'" : "");
        return 0;
    }
    if (cmd == "devinfo") {
        QZ_DEVINFO d;
        s = qzdrvctl::DevInfo(*f, &d, gTimeout);
        if (s != 0)
            return Fail(cmd.c_str(), s);
        const struct {
            const char *name;
            uint16_t v;
        } rows[10] = {{"vendor", d.vendorId},     {"device", d.deviceId},
                      {"subvendor", d.subVendorId}, {"subsystem", d.subsystemId},
                      {"reserved", d.reserved},   {"revision", d.revisionId},
                      {"board", d.boardNumber},   {"type", d.boardType},
                      {"bus", d.busNumber},       {"slot", d.deviceNumber}};
        for (const auto &r : rows)
            printf("%s 0x%04X\n", r.name, r.v);
        return 0;
    }
    if (cmd == "stats" || cmd == "names" || cmd == "descriptions") {
        uint32_t kind = cmd == "names" ? QZSTATS_KIND_NAMES
                        : cmd == "descriptions" ? QZSTATS_KIND_DESCR
                                                : QZSTATS_KIND_READ;
        uint32_t scope = QZSTATS_SCOPE_DEVICE, channel = 0;
        if (gClear)
            kind = QZSTATS_KIND_READ_CLEAR;
        // With no words the scope stays the device. A number must be below 256 to name a channel,
        // and any other word is a usage error.
        for (int i = 0; i < argc; i++) {
            if (strcmp(argv[i], "device") == 0)
                scope = QZSTATS_SCOPE_DEVICE;
            else if (Num(argv[i], &channel) && channel < 256)
                scope = QZSTATS_SCOPE_CHANNEL;
            else
                return 2;
        }
        s = qzdrvctl::Stats(*f, QZSTATS_REQUEST(kind, scope, channel), &out, gTimeout);
        if (s != 0)
            return Fail(cmd.c_str(), s);
        if (kind == QZSTATS_KIND_NAMES || kind == QZSTATS_KIND_DESCR) {
            // The reply is a table of fixed-width entries. One that starts with a zero byte is
            // unused and skipped, though its index still counts, so the printed numbers match the
            // positions in the table.
            for (uint32_t e = 0; e < QZSTATS_TABLE_ENTRIES; e++) {
                const char *t = (const char *)&out[QZSTATS_TABLE_OFF + e * QZSTATS_TABLE_ENTRY];
                if (t[0] != 0)
                    printf("%2u %.40s\n", e, t);
            }
            return 0;
        }
        // Counters at zero are left out, so no output at all means that every one was zero.
        for (uint32_t i = 0; i < QZSTATS_WORDS; i++) {
            uint32_t v = qzdrvctl::Counter(out, i);
            if (v != 0)
                printf("word %3u = %u (0x%08X)\n", i, v, v);
        }
        return 0;
    }
    if (cmd == "rawread" && argc == 2) {
        uint32_t offset, length;
        if (!Num(argv[0], &offset) || !Num(argv[1], &length))
            return 2;
        out.assign(length, 0);
        s = qzdrvctl::RawRead(*f, offset, out.data(), length, &got, gTimeout);
        if (s != 0)
            return Fail(cmd.c_str(), s);
        // Only the bytes the driver returned are shown, which may be fewer than asked for, with
        // addresses that start at the offset read.
        Dump(out.data(), got, offset);
        return 0;
    }
    if (cmd == "rawwrite" && argc == 2) {
        uint32_t offset;
        std::vector<uint8_t> bytes;
        // All of the hexadecimal text is decoded before anything is written, so a typing error
        // leaves the board untouched.
        if (!Num(argv[0], &offset) || !Hex(argv[1], &bytes))
            return 2;
        s = qzdrvctl::RawWrite(*f, offset, bytes.data(), uint32_t(bytes.size()), gTimeout);
        if (s != 0)
            return Fail(cmd.c_str(), s);
        printf("%zu bytes written\n", bytes.size());
        return 0;
    }
    if ((cmd == "scrread" && argc == 2) || (cmd == "scrwrite" && argc >= 2)) {
        uint32_t first, count;
        if (!Num(argv[0], &first) || !Num(argv[1], &count) || first > 255 || count > 255)
            return 2;
        // Both commands use the same 36 bytes: first and count in bytes 0 and 1, then eight words
        // from byte 4, as 4 + 8 * 4 = 36. Values not given stay zero.
        std::vector<uint8_t> in(36, 0);
        in[0] = (uint8_t)first;
        in[1] = (uint8_t)count;
        for (int i = 2; i < argc && i < 10; i++) {
            uint32_t v;
            if (!Num(argv[i], &v))
                return 2;
            // The values start at the third word, so argv[2] goes to byte 4 and argv[9] to byte
            // 32, the last that fits.
            qzWordPut(&in[4 + 4 * (i - 2)], v);
        }
        s = ioctl(cmd == "scrread" ? IOCTL_QZ32KD_SCRREAD : IOCTL_QZ32KD_SCRWRITE, in, 36);
        if (s != 0)
            return Fail(cmd.c_str(), s);
        // All eight words of the reply are printed, whatever count was asked for.
        for (int i = 0; i < 8; i++)
            printf("value[%d] 0x%08X\n", i, qzWordGet(&out[4 + 4 * i]));
        return 0;
    }
    if (cmd == "setcpid" && argc == 1) {
        uint32_t n;
        if (!Num(argv[0], &n))
            return 2;
        std::vector<uint8_t> in(QZ_WORD_SIZE);
        qzWordPut(in.data(), n);
        // No reply data is expected, and success prints nothing.
        s = ioctl(IOCTL_QZ32KD_SETCPID, in, 0);
        return s == 0 ? 0 : Fail(cmd.c_str(), s);
    }
    if (cmd == "reset" || cmd == "nmi") {
        s = ioctl(cmd == "reset" ? IOCTL_QZ32KD_GENQZRESET : IOCTL_QZ32KD_GENQZNMI, {}, 0);
        if (s != 0)
            return Fail(cmd.c_str(), s);
        printf("%s done\n", cmd.c_str());
        return 0;
    }
    if (cmd == "ioctl" && argc >= 1) {
        uint32_t code, outLen = 0;
        std::vector<uint8_t> in;
        if (!Num(argv[0], &code) || (argc >= 2 && !Hex(argv[1], &in)) ||
            (argc >= 3 && !Num(argv[2], &outLen)))
            return 2;
        s = ioctl(code, in, outLen);
        // Printed for failures too, since the status and any bytes returned are the result of a
        // raw control code.
        printf("status 0x%08X, %u bytes\n", s, got);
        // The smaller of the two sizes keeps the dump inside the buffer should got be larger than
        // it.
        Dump(out.data(), std::min<size_t>(got, out.size()), 0);
        return s == 0 ? 0 : 1;
    }
    // Also reached by known commands with the wrong number of words, as most of the tests above
    // include argc.
    return 2;
}

// send, recv and talk with a board's UDP server.
int OverUdp(const std::string &cmd, const std::vector<uint8_t> &payload, uint32_t count)
{
    qzcli::UdpPeer peer;
    std::string err;
    // The colon is looked for first; if it is missing, Open is not called and err stays empty,
    // which selects the message below.
    if (gUdp.find(':') == std::string::npos || !peer.Open(gUdp, 0, &err)) {
        fprintf(stderr, "qzchan: %s\n", err.empty() ? "--udp wants ADDR:PORT" : err.c_str());
        return 2;
    }
    if (cmd == "send" || cmd == "talk") {
        if (!peer.Send(payload.data(), payload.size())) {
            fprintf(stderr, "qzchan: send: %s\n", strerror(errno));
            return 1;
        }
        printf("sent %zu bytes to %s\n", payload.size(), gUdp.c_str());
        if (cmd == "send")
            return 0;
    }
    // For talk the count is still 1, so exactly one answer is awaited.
    for (uint32_t i = 0; i < count; i++) {
        qzchan::Packet p;
        if (!peer.Receive(&p.payload, gTimeout)) {
            fprintf(stderr, "qzchan: recv: no datagram within %d ms\n", gTimeout);
            return 1;
        }
        printf("datagram from %s, %zu bytes\n", gUdp.c_str(), p.payload.size());
        Dump(p.payload.data(), p.payload.size(), 0);
    }
    return 0;
}

// All words are checked before anything is opened or sent, so a usage error has no effect on the
// board. Return values are those of Control.
int Channel(const std::string &socket, const std::string &cmd, int argc, char **argv)
{
    uint32_t chan = 0, dst = 0, count = 1;
    if (argc < 1 || !Num(argv[0], &chan) || chan > 255)
        return 2;
    std::vector<uint8_t> payload;
    if (cmd == "send" || cmd == "talk") {
        // With --hex the payload is not among the words, so CHAN and DST are enough; otherwise at
        // least one word of text must follow.
        if (argc < (gHexGiven ? 2 : 3) || !Num(argv[1], &dst) || dst > 255)
            return 2;
        if (gHexGiven) {
            if (argc > 2 || !Hex(gHex, &payload))
                return 2;
        } else {
            // The shell has already split the text, so the words are joined with single spaces:
            // hello and world become 11 bytes. No closing zero is sent.
            std::string text = argv[2];
            for (int i = 3; i < argc; i++)
                text += std::string(" ") + argv[i];
            payload.assign(text.begin(), text.end());
        }
    } else if (argc >= 2 && !Num(argv[1], &count)) {
        return 2;
    }
    // Placed after the parsing, which both ways share, and before the open, since UDP needs no
    // socket.
    if (!gUdp.empty())
        return OverUdp(cmd, payload, count);
    std::unique_ptr<qzchan::File> f;
    qzchan::Status s = qzchan::File::OpenChannel(socket, chan, &f, gTimeout);
    if (s != qzchan::kSuccess)
        return Fail("open", s);
    if (cmd == "send" || cmd == "talk") {
        s = f->SendPacket((uint8_t)dst, payload.data(), payload.size(), gBoard, gTimeout);
        if (s != 0)
            return Fail("send", s);
        printf("sent %zu bytes to board channel %u\n", payload.size(), dst);
        if (cmd == "send")
            return 0;
    }
    // talk reads its answer from the same open channel it sent on. A count of 0 waits for nothing
    // and succeeds.
    for (uint32_t i = 0; i < count; i++) {
        qzchan::Packet p;
        s = f->ReceivePacket(&p, gTimeout);
        if (s != 0)
            return Fail("recv", s);
        PrintPacket(p);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Line buffering shows each line at once even when the output is a pipe, which matters while
    // recv waits for more.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.push_back({"board", "N", "the board number of the packets sent (0)"});
    opts.push_back({"hex", "HEX", "send, talk: the payload in hexadecimal instead of TEXT"});
    opts.push_back({"clear", nullptr, "stats: and then zero the counters"});
    opts.push_back(qzcli::UdpOption());
    qzcli::Args cl("qzchan", kSynopsis, opts);
    // A result of 0 or more is the exit status to leave with; a negative one means carry on.
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    cl.Num("board", 0, 255, &gBoard);
    qzcli::Timeout(cl, gTimeout, &gTimeout);
    gClear = cl.Has("clear");
    gHexGiven = cl.Has("hex");
    gHex = cl.Str("hex");
    gUdp = cl.Str("udp");
    std::string socket;
    // BoardReady also finds the socket. With --udp there is none to find, so the other branch
    // checks the usage and the presence of a command itself.
    if (gUdp.empty()) {
        if (int r = qzcli::BoardReady(cl, 1, SIZE_MAX, &socket); r >= 0)
            return r;
    } else if (cl.UsageFailed() || cl.Words().empty()) {
        return cl.UsageFailed() ? 2 : cl.UsageError("no command");
    }
    // The const is cast away only to fit the argv form of Channel and Control, which do not write
    // to the words.
    std::vector<char *> words;
    for (const std::string &w : cl.Words())
        words.push_back(const_cast<char *>(w.c_str()));
    std::string cmd = words[0];
    bool channelCmd = cmd == "send" || cmd == "recv" || cmd == "talk";
    if (!gUdp.empty() && !channelCmd)
        return cl.UsageError("--udp takes send, recv and talk");
    // The command word is dropped: "send 5 29 hi" leaves three words, the first being 5. With a
    // command alone rest is 0 and args is not read.
    int rest = int(words.size()) - 1;
    char **args = words.data() + 1;
    int r = cmd == "send" || cmd == "recv" || cmd == "talk" ? Channel(socket, cmd, rest, args)
                                                            : Control(socket, cmd, rest, args);
    // Only usage errors get the command list; a status of 1 has already been explained where it
    // arose.
    if (r == 2) {
        cl.UsageError("bad command '" + cmd + "'; the commands are these:");
        cl.PrintUsage(stderr);
    }
    return r;
}
