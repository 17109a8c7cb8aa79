// qzmgr: the host end of the board manager on board channel 0. Lists the flash table of
// contents, reads an image out, updates and burns an image (printing the burn's progress),
// reads identity records and EEPROM data, blinks the LEDs and raises the NMI.
//
//   qzmgr [--socket PATH | --dir DIR] [--timeout MS] [--board N] COMMAND ...
//     toc                          the sections and their identity records
//     idrec TYPE                   one section's identity record
//     read-image TYPE FILE SIZE    SIZE bytes of a section's image into FILE
//     burn TYPE FILE [NAME]        updates a section with FILE and burns it
//     eeprom [OFFSET [LENGTH]]     board EEPROM data, in hex
//     led HOLDMS PASSES            blinks all LEDs
//     nmi                          sends the board into its NMI loop
// The exit status is 0 on success, 1 when the board refused or did not answer, 2 for usage or
// file errors.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"

namespace {

constexpr unsigned kChannel = 0;
constexpr uint8_t kVersion = 2, kSubver = 1, kRequest = 1, kReply = 2, kProgress = 3;
constexpr uint8_t kFlash = 1, kEeprom = 2, kLed = 3, kNmi = 4;
constexpr size_t kIdrec = 256;
constexpr size_t kChunk = 1000;       // update data per message
constexpr size_t kReadChunk = 1024;   // the board's largest read

struct Options {
    std::string socket;
    int timeout = 10000;
    uint8_t board = 0;
};

void Put16(uint8_t *p, uint16_t v) { p[0] = (uint8_t)(v >> 8); p[1] = (uint8_t)v; }
void Put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
uint32_t Get32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool Num(const char *text, uint32_t *out)
{
    char *end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 0);
    if (end == text || *end != 0 || errno != 0 || v > 0xFFFFFFFFull)
        return false;
    *out = (uint32_t)v;
    return true;
}

// The update checksum: big-endian 16-bit words, an odd last byte, carries folded back in.
uint16_t ChkSum(uint16_t start, const uint8_t *b, size_t n)
{
    uint32_t sum = start;
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        sum += (uint32_t)b[i] << 8 | b[i + 1];
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    if (i < n)
        sum += b[i];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint16_t)sum;
}

std::vector<uint8_t> Request(uint8_t category, uint8_t command, size_t size)
{
    std::vector<uint8_t> m(size, 0);
    m[0] = kVersion;
    m[1] = kSubver;
    m[2] = category;
    m[3] = command;
    m[4] = kRequest;
    return m;
}

class Board {
public:
    explicit Board(const Options &o) : o_(o) {}
    bool Open()
    {
        qzchan::Status s = qzchan::File::OpenChannel(o_.socket, kChannel, &f_, o_.timeout);
        if (s != qzchan::kSuccess)
            fprintf(stderr, "qzmgr: cannot open channel %u: status 0x%08X\n", kChannel, s);
        return s == qzchan::kSuccess;
    }
    bool Send(const std::vector<uint8_t> &req)
    {
        qzchan::Status s = f_->SendPacket(kChannel, req.data(), req.size(), o_.board, o_.timeout);
        if (s != qzchan::kSuccess)
            fprintf(stderr, "qzmgr: send failed, status 0x%08X\n", s);
        return s == qzchan::kSuccess;
    }
    // Sends a request and waits for its reply; progress messages on the way are printed.
    bool Exchange(const std::vector<uint8_t> &req, std::vector<uint8_t> *reply)
    {
        if (!Send(req))
            return false;
        for (;;) {
            qzchan::Status s;
            qzchan::Packet p;
            s = f_->ReceivePacket(&p, o_.timeout);
            if (s != qzchan::kSuccess) {
                fprintf(stderr, "qzmgr: no reply, status 0x%08X\n", s);
                return false;
            }
            if (p.payload.size() >= 8 && p.payload[4] == kProgress) {
                const char *what = p.payload[3] == 0x85 ? "erased" : p.payload[3] == 0x86 ? "verifying"
                                                                                         : "programmed";
                printf("progress: %s\n", what);
                continue;
            }
            if (p.payload.size() < 8 || p.payload[0] != kVersion || p.payload[4] != kReply) {
                fprintf(stderr, "qzmgr: malformed answer of %zu bytes\n", p.payload.size());
                return false;
            }
            *reply = std::move(p.payload);
            return true;
        }
    }
    // A standard reply's code (the full code of an error); false when there was none.
    bool Std(const std::vector<uint8_t> &req, uint32_t *code, std::vector<uint8_t> *reply)
    {
        if (!Exchange(req, reply))
            return false;
        if (reply->size() < 16) {
            fprintf(stderr, "qzmgr: reply of %zu bytes\n", reply->size());
            return false;
        }
        bool error = (*reply)[8] != 0 || (*reply)[9] != 0;
        *code = error ? Get32(&(*reply)[12]) : 0;
        return true;
    }

private:
    const Options &o_;
    std::unique_ptr<qzchan::File> f_;
};

std::string Text(const uint8_t *p, size_t n)
{
    return std::string((const char *)p, strnlen((const char *)p, n));
}

void PrintIdrec(const uint8_t *r)
{
    printf("  name %s, file %s, version %u.%u, image type %u, size %u, \"%s\"\n",
           Text(r + 2, 10).c_str(), Text(r + 15, 24).c_str(), r[12], r[13],
           (unsigned)(r[48] << 8 | r[49]), Get32(r + 52), Text(r + 56, 200).c_str());
}

int Idrec(Board &b, uint32_t type, bool quiet_unused)
{
    std::vector<uint8_t> req = Request(kFlash, 0x81, 12), rep;
    Put32(&req[8], type);
    uint32_t code;
    if (!b.Std(req, &code, &rep))
        return 1;
    if (code != 0) {
        if (!quiet_unused)
            printf("section %u: refused, code 0x%08X\n", type, code);
        else if (code == 0x13000005)
            printf("section %u: unused\n", type);
        return 1;
    }
    if (rep.size() < 16 + kIdrec) {
        fprintf(stderr, "qzmgr: short identity record\n");
        return 1;
    }
    printf("section %u:\n", type);
    PrintIdrec(&rep[16]);
    return 0;
}

bool ReadFile(const std::string &path, std::vector<uint8_t> *data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Burn(Board &b, uint32_t type, const std::string &path, const std::string &name)
{
    std::vector<uint8_t> img;
    if (!ReadFile(path, &img) || img.empty()) {
        fprintf(stderr, "qzmgr: cannot read %s\n", path.c_str());
        return 2;
    }
    std::vector<uint8_t> rep;
    uint32_t code;
    std::vector<uint8_t> begin = Request(kFlash, 0x82, 18 + kIdrec);
    Put32(&begin[8], type);
    Put32(&begin[12], (uint32_t)img.size());
    const uint16_t start = 1;
    Put16(&begin[16], start);
    uint8_t *r = &begin[18];
    r[0] = 48;
    r[1] = 50;
    memcpy(r + 2, name.data(), std::min<size_t>(name.size(), 9));
    r[12] = 1;
    r[14] = 'E';
    std::string base = path.substr(path.find_last_of('/') + 1);
    memcpy(r + 15, base.data(), std::min<size_t>(base.size(), 23));
    Put16(r + 48, 9);
    Put16(r + 50, 2);
    Put32(r + 52, (uint32_t)img.size());
    snprintf((char *)r + 56, 200, "burnt by qzmgr from %s", base.c_str());
    if (!b.Std(begin, &code, &rep))
        return 1;
    if (code != 0) {
        printf("begin update: refused, code 0x%08X\n", code);
        return 1;
    }
    uint16_t seq = start + 1, sum = 0;
    for (size_t off = 0; off < img.size(); off += kChunk) {
        size_t n = std::min(kChunk, img.size() - off);
        std::vector<uint8_t> m = Request(kFlash, 0x83, 22 + n);
        Put32(&m[8], type);
        Put32(&m[12], (uint32_t)off);
        Put32(&m[16], (uint32_t)n);
        Put16(&m[20], seq++);
        memcpy(&m[22], &img[off], n);
        sum = ChkSum(sum, &img[off], n);
        if (!b.Std(m, &code, &rep))
            return 1;
        if (code != 0) {
            printf("update data at %zu: refused, code 0x%08X\n", off, code);
            return 1;
        }
    }
    std::vector<uint8_t> done = Request(kFlash, 0x84, 16);
    Put32(&done[8], type);
    Put16(&done[12], sum);
    Put16(&done[14], seq);
    if (!b.Std(done, &code, &rep))
        return 1;
    if (code != 0) {
        printf("update done: refused, code 0x%08X\n", code);
        return 1;
    }
    printf("burning %zu bytes into section %u\n", img.size(), type);
    if (!b.Std(Request(kFlash, 0x80, 16), &code, &rep))
        return 1;
    if (code != 0) {
        printf("burn: failed, code 0x%08X\n", code);
        return 1;
    }
    printf("burn: done\n");
    return 0;
}

int ReadImage(Board &b, uint32_t type, const std::string &path, uint32_t size)
{
    std::vector<uint8_t> out;
    for (uint32_t off = 0; off < size;) {
        uint32_t n = std::min<uint32_t>(kReadChunk, size - off);
        std::vector<uint8_t> m = Request(kFlash, 0x87, 20), rep;
        Put32(&m[8], type);
        Put32(&m[12], off);
        Put32(&m[16], n);
        if (!b.Exchange(m, &rep))
            return 1;
        if (rep.size() == 16) {
            printf("read image at %u: refused, code 0x%08X\n", off, Get32(&rep[12]));
            return 1;
        }
        if (rep.size() != n + 22) {
            fprintf(stderr, "qzmgr: read image answer of %zu bytes\n", rep.size());
            return 1;
        }
        out.insert(out.end(), rep.begin() + 20, rep.begin() + 20 + n);
        off += n;
    }
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)out.data(), (std::streamsize)out.size());
    if (!f) {
        fprintf(stderr, "qzmgr: cannot write %s\n", path.c_str());
        return 2;
    }
    printf("%u bytes of section %u written to %s\n", size, type, path.c_str());
    return 0;
}

int Eeprom(Board &b, uint32_t offset, uint32_t len)
{
    std::vector<uint8_t> m = Request(kEeprom, 1, 16), rep;
    Put32(&m[8], offset);
    Put16(&m[12], (uint16_t)len);
    uint32_t code;
    if (!b.Std(m, &code, &rep))
        return 1;
    if (code != 0) {
        printf("eeprom: refused, code 0x%08X\n", code);
        return 1;
    }
    for (size_t i = 16; i < rep.size(); i++)
        printf("%02X%s", rep[i], (i - 15) % 16 == 0 || i + 1 == rep.size() ? "\n" : " ");
    return 0;
}

void Usage()
{
    fprintf(stderr,
            "usage: qzmgr [--socket PATH | --dir DIR] [--timeout MS] [--board N] COMMAND ...\n"
            "  toc | idrec TYPE | read-image TYPE FILE SIZE | burn TYPE FILE [NAME]\n"
            "  eeprom [OFFSET [LENGTH]] | led HOLDMS PASSES | nmi\n");
}

}  // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o;
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        std::string k = argv[i];
        uint32_t v = 0;
        if (k == "--socket")
            o.socket = argv[i + 1];
        else if (k == "--dir")
            o.socket = std::string(argv[i + 1]) + "/qzdriver.sock";
        else if (k == "--timeout" && Num(argv[i + 1], &v))
            o.timeout = (int)v;
        else if (k == "--board" && Num(argv[i + 1], &v) && v < 256)
            o.board = (uint8_t)v;
        else {
            Usage();
            return 2;
        }
    }
    if (o.socket.empty() || i >= argc) {
        Usage();
        return 2;
    }
    std::string cmd = argv[i];
    auto num = [&](int at, uint32_t *out) { return at < argc && Num(argv[at], out); };
    Board b(o);
    uint32_t type = 0, a = 0, c = 0;
    if (cmd == "toc") {
        if (!b.Open())
            return 1;
        for (uint32_t t = 1; t <= 9; t++)
            Idrec(b, t, true);
        return 0;
    }
    if (cmd == "idrec" && num(i + 1, &type))
        return b.Open() ? Idrec(b, type, false) : 1;
    if (cmd == "read-image" && num(i + 1, &type) && i + 2 < argc && num(i + 3, &a))
        return b.Open() ? ReadImage(b, type, argv[i + 2], a) : 1;
    if (cmd == "burn" && num(i + 1, &type) && i + 2 < argc)
        return b.Open() ? Burn(b, type, argv[i + 2], i + 3 < argc ? argv[i + 3] : "image") : 1;
    if (cmd == "eeprom") {
        a = 0;
        c = 192;
        if ((i + 1 < argc && !num(i + 1, &a)) || (i + 2 < argc && !num(i + 2, &c)))
            return Usage(), 2;
        return b.Open() ? Eeprom(b, a, c) : 1;
    }
    if (cmd == "led" && num(i + 1, &a) && num(i + 2, &c)) {
        if (!b.Open())
            return 1;
        std::vector<uint8_t> m = Request(kLed, 0x80, 24), rep;
        Put32(&m[8], a);
        Put32(&m[12], c);
        uint32_t code;
        if (!b.Std(m, &code, &rep))
            return 1;
        printf("led: code 0x%08X\n", code);
        return code == 0 ? 0 : 1;
    }
    if (cmd == "nmi") {
        if (!b.Open())
            return 1;
        std::vector<uint8_t> m = Request(kNmi, 0x88, 8);
        if (!b.Send(m))  // no answer comes: the board enters its NMI loop
            return 1;
        printf("nmi: sent\n");
        return 0;
    }
    Usage();
    return 2;
}
