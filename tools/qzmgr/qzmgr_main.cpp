// qzmgr: the host end of the board manager on board channel 0 (or UDP port 50002 with --udp). Lists the flash table of
// contents, reads an image out, updates and burns an image (printing the burn's progress),
// reads identity records and EEPROM data, blinks the LEDs and raises the NMI.
//
//   qzmgr [--socket PATH | --dir DIR | --udp ADDR[:PORT]] [--timeout MS] [--board N] COMMAND ...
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

#include "mgrmsg.h"
#include "qzloadmsg.h"
#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzcli/qzcli_udp.h"
#include "qzchannels.h"

namespace {

constexpr unsigned kChannel = QZCHAN_MANAGER;
constexpr uint16_t kUdpPort = 50002;        // the manager's UDP port
// A 2500-byte image goes out as messages of 1000, 1000 and 500 bytes.
constexpr size_t kChunk = 1000;             // update data per message
constexpr size_t kReadChunk = MGR_MAX_DATA; // the board's largest read

// Board keeps a reference to this and uses link without owning it, so both must outlive the Board.
struct Options {
    qzcli::ToolLink *link = nullptr;
    int timeout = 10000;
    uint8_t board = 0;
};

bool Num(const char *text, uint32_t *out) { return qzcli::ParseU32(text, out); }

// Builds a message of size bytes with its header filled in; the caller then writes the body over
// the zeros. size must cover at least the header, and body bytes nobody sets go out as 0.
std::vector<uint8_t> Request(uint8_t category, uint8_t command, size_t size)
{
    std::vector<uint8_t> m(size, 0);
    MGR_CMDHDR h;
    mgrHeader(&h, category, command, MGR_DIR_REQUEST);
    mgrPutHdr(m.data(), &h);
    return m;
}

// The request path in three layers: Send only transmits, Exchange also waits for the reply, and
// Std also decodes it as a standard reply. Each failure is printed where it is found, so callers
// just return when they get false.
class Board {
public:
    explicit Board(const Options &o) : o_(o) {}
    // (the link is opened with the command line)
    bool Open() { return true; }
    bool Send(const std::vector<uint8_t> &req)
    {
        bool ok = o_.link->Send(req.data(), req.size(), o_.board, o_.timeout);
        if (!ok)
            fprintf(stderr, "qzmgr: send failed, %s\n", o_.link->Error().c_str());
        return ok;
    }
    // Sends a request and waits for its reply; progress messages on the way are printed.
    bool Exchange(const std::vector<uint8_t> &req, std::vector<uint8_t> *reply)
    {
        if (!Send(req))
            return false;
        // Each pass waits with the full timeout again, so a long burn may take longer than one
        // timeout as long as its progress messages keep coming.
        for (;;) {
            qzchan::Packet p;
            if (!o_.link->Receive(&p.payload, o_.timeout)) {
                fprintf(stderr, "qzmgr: no reply, %s\n", o_.link->Error().c_str());
                return false;
            }
            MGR_CMDHDR h{};
            bool hdr = mgrGetHdr(p.payload.data(), (uint32_t)p.payload.size(), &h) != 0;
            // Progress is tested before the reply checks, since its direction differs from
            // MGR_DIR_REPLY and would be rejected below as malformed.
            if (hdr && h.dir == MGR_DIR_PROGRESS) {
                const char *what = h.command == MGR_PROGRESS_ERASE    ? "erased"
                                   : h.command == MGR_PROGRESS_VERIFY ? "verifying"
                                                                      : "programmed";
                printf("progress: %s\n", what);
                continue;
            }
            if (!hdr || h.version != MGR_VERSION || h.dir != MGR_DIR_REPLY) {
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
        // True means only that a standard reply came: the caller must still test *code, where 0 is
        // success and anything else is the board's refusal.
        if (!Exchange(req, reply))
            return false;
        MGR_STD_REPLY r;
        // ccode decides between success and error, and result is passed on only for an error; on
        // success *code is 0 whatever result holds.
        if (mgrGetStdReply(reply->data(), (uint32_t)reply->size(), &r) == 0) {
            fprintf(stderr, "qzmgr: reply of %zu bytes\n", reply->size());
            return false;
        }
        *code = r.ccode != 0 ? r.result : 0;
        return true;
    }

private:
    const Options &o_;
};

// Takes a fixed-size field that may fill all n bytes without a NUL; strnlen keeps the read inside
// it.
std::string Text(const uint8_t *p, size_t n)
{
    return std::string((const char *)p, strnlen((const char *)p, n));
}

// Reads sizeof(QZIDREC) bytes, so the caller checks the length first, as Idrec does.
void PrintIdrec(const uint8_t *bytes)
{
    QZIDREC r;
    // Copied out because the record lies at an offset in a byte buffer, which need not be aligned
    // for the struct.
    memcpy(&r, bytes, sizeof r);
    printf("  name %s, file %s, version %u.%u, image type %u, size %u, \"%s\"\n",
           Text((const uint8_t *)r.idhdr.mname, sizeof r.idhdr.mname).c_str(),
           Text((const uint8_t *)r.idhdr.sname, sizeof r.idhdr.sname).c_str(), r.idhdr.vnum,
           r.idhdr.rnum, (unsigned)qzidImageType(&r), qzidImageSize(&r),
           Text((const uint8_t *)r.descr, sizeof r.descr).c_str());
}

// Serves both idrec and toc. With quiet_unused a section that is not staged is listed as unused
// and any other refusal prints nothing; without it each refusal is printed with its code. Both
// cases return 1.
int Idrec(Board &b, uint32_t type, bool quiet_unused)
{
    std::vector<uint8_t> req = Request(MGR_CAT_FLASH, MGR_FLASH_IDREC, MGR_IDREC_REQ_SIZE), rep;
    MGR_IDREC_REQ body = {type};
    mgrPutIdrecReq(req.data(), &body);
    uint32_t code;
    if (!b.Std(req, &code, &rep))
        return 1;
    if (code != 0) {
        if (!quiet_unused)
            printf("section %u: refused, code 0x%08X\n", type, code);
        else if (code == MGR_ERR_NOT_STAGED)
            printf("section %u: unused\n", type);
        return 1;
    }
    // The record is read straight out of the reply, so a shorter one must stop here.
    if (rep.size() < MGR_REPLY_DATA + MGR_IDREC_SIZE) {
        fprintf(stderr, "qzmgr: short identity record\n");
        return 1;
    }
    printf("section %u:\n", type);
    PrintIdrec(&rep[MGR_REPLY_DATA]);
    return 0;
}

// An empty file counts as read and gives empty data; Burn tests for that itself.
bool ReadFile(const std::string &path, std::vector<uint8_t> *data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Runs in four steps: begin the update, send the data, close it with the checksum, then burn. Each
// step needs code 0 from the one before, so the burn request is sent only after the board has
// accepted the whole image.
int Burn(Board &b, uint32_t type, const std::string &path, const std::string &name)
{
    std::vector<uint8_t> img;
    if (!ReadFile(path, &img) || img.empty()) {
        fprintf(stderr, "qzmgr: cannot read %s\n", path.c_str());
        return 2;
    }
    std::vector<uint8_t> rep;
    uint32_t code;
    std::vector<uint8_t> begin = Request(MGR_CAT_FLASH, MGR_FLASH_INIT_UPDATE, MGR_INIT_UPDATE_SIZE);
    MGR_INIT_UPDATE init{};
    init.imagetype = type;
    init.imagesize = (uint32_t)img.size();
    // Numbers run on from here through the update. For a 2500-byte image the begin message carries
    // 1, the three data messages 2, 3 and 4, and the done message 5.
    const uint16_t start = 1;
    init.startseqno = start;
    QZIDREC r;
    // Clearing the whole record also supplies the NUL after mname and sname, whose copies below
    // stop one byte short of the field. Longer names are cut.
    memset(&r, 0, sizeof r);
    r.idhdr.bcount = QZID_HDR_SIZE;
    r.idhdr.rectyp = QZID_RECTYP;
    memcpy(r.idhdr.mname, name.data(), std::min<size_t>(name.size(), sizeof r.idhdr.mname - 1));
    r.idhdr.vnum = 1;
    r.idhdr.lang = QZID_LANG;
    // Without a '/' find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name; "img/boot.bin" gives "boot.bin".
    std::string base = path.substr(path.find_last_of('/') + 1);
    memcpy(r.idhdr.sname, base.data(), std::min<size_t>(base.size(), sizeof r.idhdr.sname - 1));
    qzidSetImageHdr(&r, QZID_IMAGE_MODULE, QZID_CPU_PPC, (uint32_t)img.size());
    snprintf(r.descr, sizeof r.descr, "burnt by qzmgr from %s", base.c_str());
    // The copy below takes sizeof r bytes, so a size mismatch would overrun idrec or leave part of
    // it unset; this stops the build instead.
    static_assert(sizeof r == sizeof init.idrec, "identity record in the request");
    memcpy(init.idrec, &r, sizeof r);
    mgrPutInitUpdate(begin.data(), &init);
    if (!b.Std(begin, &code, &rep))
        return 1;
    if (code != 0) {
        printf("begin update: refused, code 0x%08X\n", code);
        return 1;
    }
    uint16_t seq = start + 1, sum = 0;
    for (size_t off = 0; off < img.size(); off += kChunk) {
        size_t n = std::min(kChunk, img.size() - off);
        std::vector<uint8_t> m = Request(MGR_CAT_FLASH, MGR_FLASH_UPDATE, MGR_UPDATE_DATA + n);
        MGR_UPDATE u = {type, (uint32_t)off, (uint32_t)n, seq++};
        mgrPutUpdate(m.data(), &u);
        memcpy(&m[MGR_UPDATE_DATA], &img[off], n);
        // Running sum over the image bytes only, not the headers. Each call continues from the
        // previous sum, so the pieces must be added in the order they are sent.
        sum = mgrChkSum(sum, &img[off], (uint32_t)n);
        if (!b.Std(m, &code, &rep))
            return 1;
        if (code != 0) {
            printf("update data at %zu: refused, code 0x%08X\n", off, code);
            return 1;
        }
    }
    std::vector<uint8_t> done = Request(MGR_CAT_FLASH, MGR_FLASH_UPDATE_DONE, MGR_UPDATE_DONE_SIZE);
    // seq was already advanced after the last data message, so it is the next free number here.
    MGR_UPDATE_DONE d = {type, sum, seq};
    mgrPutUpdateDone(done.data(), &d);
    if (!b.Std(done, &code, &rep))
        return 1;
    if (code != 0) {
        printf("update done: refused, code 0x%08X\n", code);
        return 1;
    }
    printf("burning %zu bytes into section %u\n", img.size(), type);
    // Progress messages that arrive before the final reply are printed inside Exchange; code is
    // set only from that reply.
    if (!b.Std(Request(MGR_CAT_FLASH, MGR_FLASH_BURN, 16), &code, &rep))
        return 1;
    if (code != 0) {
        printf("burn: failed, code 0x%08X\n", code);
        return 1;
    }
    printf("burn: done\n");
    return 0;
}

// Collects the image in memory and opens the file only once every piece has arrived, so a refused
// read leaves an existing file as it was. A size of 0 sends no request and writes an empty file.
int ReadImage(Board &b, uint32_t type, const std::string &path, uint32_t size)
{
    std::vector<uint8_t> out;
    for (uint32_t off = 0; off < size;) {
        // n never exceeds what is left, so off ends exactly at size and cannot wrap.
        uint32_t n = std::min<uint32_t>(kReadChunk, size - off);
        std::vector<uint8_t> m = Request(MGR_CAT_FLASH, MGR_FLASH_READ_IMAGE, MGR_READ_IMAGE_SIZE), rep;
        MGR_READ_IMAGE ri = {type, off, n};
        mgrPutReadImage(m.data(), &ri);
        // Exchange and not Std, because a good answer carries image data in its own layout; only a
        // refusal comes as a standard reply.
        if (!b.Exchange(m, &rep))
            return 1;
        MGR_STD_REPLY refused;
        if (rep.size() == MGR_STD_REPLY_SIZE && mgrGetStdReply(rep.data(), (uint32_t)rep.size(), &refused)) {
            printf("read image at %u: refused, code 0x%08X\n", off, refused.result);
            return 1;
        }
        // The answer must hold exactly the n bytes asked for, plus what precedes them and 2 bytes
        // after them; those 2 are not written to the file.
        if (rep.size() != n + MGR_READ_IMAGE_DATA + 2) {
            fprintf(stderr, "qzmgr: read image answer of %zu bytes\n", rep.size());
            return 1;
        }
        out.insert(out.end(), rep.begin() + MGR_READ_IMAGE_DATA, rep.begin() + MGR_READ_IMAGE_DATA + n);
        off += n;
    }
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)out.data(), (std::streamsize)out.size());
    // A failed open leaves the stream in a failed state through the write, so this one test
    // reports that as well.
    if (!f) {
        fprintf(stderr, "qzmgr: cannot write %s\n", path.c_str());
        return 2;
    }
    printf("%u bytes of section %u written to %s\n", size, type, path.c_str());
    return 0;
}

int Eeprom(Board &b, uint32_t offset, uint32_t len)
{
    std::vector<uint8_t> m = Request(MGR_CAT_EEPROM, MGR_EEPROM_READ, MGR_DATA_REQ_SIZE), rep;
    MGR_DATA_REQ r = {offset, (uint16_t)len};
    mgrPutDataReq(m.data(), &r);
    uint32_t code;
    if (!b.Std(m, &code, &rep))
        return 1;
    if (code != 0) {
        printf("eeprom: refused, code 0x%08X\n", code);
        return 1;
    }
    // Starts past the reply header. A line ends after reply bytes 31, 47, 63 and so on, and after
    // the last one, which gives rows of 16; the 15 has to change if MGR_REPLY_DATA does.
    for (size_t i = MGR_REPLY_DATA; i < rep.size(); i++)
        printf("%02X%s", rep[i], (i - 15) % 16 == 0 || i + 1 == rep.size() ? "\n" : " ");
    return 0;
}

const char kSynopsis[] =
    "[--socket PATH | --dir DIR | --udp ADDR[:PORT]] [--timeout MS] [--board N] COMMAND ...\n"
    "  toc | idrec TYPE | read-image TYPE FILE SIZE | burn TYPE FILE [NAME]\n"
    "  eeprom [OFFSET [LENGTH]] | led HOLDMS PASSES | nmi";

// Lets Usage reach the parser, which is a local of main; main sets it before anything can call
// Usage.
qzcli::Args *gArgs;

// Only prints; the caller supplies exit status 2.
void Usage()
{
    gArgs->UsageError("bad command; the commands are these:");
    gArgs->PrintUsage(stderr);
}

}  // namespace

int main(int argc, char **argv)
{
    // Line buffering shows each progress line as it happens, even when the output goes to a pipe
    // or file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.push_back({"board", "N", "the board number of the requests (0)"});
    opts.push_back(qzcli::UdpOption());
    qzcli::Args cl("qzmgr", kSynopsis, opts);
    gArgs = &cl;
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    Options o;
    cl.Num("board", 0, 255, &o.board);
    qzcli::Timeout(cl, o.timeout, &o.timeout);
    qzcli::ToolLink link;
    if (int r = link.Open(cl, kChannel, kUdpPort, o.timeout, 1, SIZE_MAX); r >= 0)
        return r;
    // Must be set before the first request, since Board reaches the link through o.
    o.link = &link;
    // From here argc and argv describe the words only: argv[1] is the command and argv[2] its
    // first argument. The vector owns the array, so it has to live as long as argv is used.
    std::vector<char *> words = cl.WordArgv(argv[0]);
    argc = int(words.size());
    argv = words.data();
    int i = 1;
    std::string cmd = argv[i];
    // False for a missing argument as well as for one that is no number, so both fall through to
    // the usage message. The index is tested first to keep argv in bounds.
    auto num = [&](int at, uint32_t *out) { return at < argc && Num(argv[at], out); };
    Board b(o);
    // Shared by the commands below; a and c mean size, offset, length, hold time or passes
    // depending on which one runs.
    uint32_t type = 0, a = 0, c = 0;
    if (cmd == "toc") {
        if (!b.Open())
            return 1;
        // The result is ignored so that an unused section does not end the listing.
        for (uint32_t t = 1; t <= 9; t++)
            Idrec(b, t, true);
        return 0;
    }
    if (cmd == "idrec" && num(i + 1, &type))
        return b.Open() ? Idrec(b, type, false) : 1;
    if (cmd == "read-image" && num(i + 1, &type) && i + 2 < argc && num(i + 3, &a))
        return b.Open() ? ReadImage(b, type, argv[i + 2], a) : 1;
    // NAME goes into the identity record and is "image" when left out.
    if (cmd == "burn" && num(i + 1, &type) && i + 2 < argc)
        return b.Open() ? Burn(b, type, argv[i + 2], i + 3 < argc ? argv[i + 3] : "image") : 1;
    if (cmd == "eeprom") {
        a = 0;
        c = 192;
        // An argument left out keeps its default of 0 or 192, but one that is present and not a
        // number is a usage error.
        if ((i + 1 < argc && !num(i + 1, &a)) || (i + 2 < argc && !num(i + 2, &c)))
            return Usage(), 2;
        return b.Open() ? Eeprom(b, a, c) : 1;
    }
    if (cmd == "led" && num(i + 1, &a) && num(i + 2, &c)) {
        if (!b.Open())
            return 1;
        std::vector<uint8_t> m = Request(MGR_CAT_LED, MGR_LED_TOGGLE_ALL, MGR_LED_TOGGLE_SIZE), rep;
        MGR_LED_TOGGLE t = {a, c};
        mgrPutLedToggle(m.data(), &t);
        uint32_t code;
        if (!b.Std(m, &code, &rep))
            return 1;
        // The code is printed on success too, as 0x00000000; the exit status follows from it.
        printf("led: code 0x%08X\n", code);
        return code == 0 ? 0 : 1;
    }
    if (cmd == "nmi") {
        if (!b.Open())
            return 1;
        // This request is a header with no body.
        std::vector<uint8_t> m = Request(MGR_CAT_NMI, MGR_NMI_ENTER, MGR_HDR_SIZE);
        if (!b.Send(m))  // no answer comes: the board enters its NMI loop
            return 1;
        printf("nmi: sent\n");
        return 0;
    }
    // Reached by an unknown command and by a known one whose arguments are missing or not numbers.
    Usage();
    return 2;
}
