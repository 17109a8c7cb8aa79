// qzload: loads a task module onto a board. Sends the module information record, then the ELF
// image in blocks of 984 bytes, to "$load" on board channel 7 (or its UDP port 50003 with --udp,
// one message a datagram). Its progress is one line of blocks
// sent of the total (rewritten in place, with a bar, on a terminal); `--verbose` prints every
// reply instead. A failure stops the download and prints the reply and the unresolved names the
// board returned.
//
//   qzload [--socket PATH | --dir DIR | --udp ADDR[:PORT]] [--name NAME] [--priority N] [--stack BYTES]
//          [--options N] [--cmdline TEXT] [--timeout MS] [--board N] [--verbose] MODULE
// The exit status is 0 when the board started the module, 1 when it refused it, 2 for usage or
// file errors.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzchannels.h"
#include "qzcli/qzcli.h"
#include "qzcli/qzcli_udp.h"
#include "qzloadmsg.h"

namespace {

constexpr unsigned kLoadChannel = QZCHAN_LOAD;
constexpr size_t kBlock = LOAD_BLOCK_MAX; // image bytes per LOAD_DATA
constexpr uint16_t kLoadUdpPort = 50003;  // the loader's UDP port

struct Options {
    std::string name;
    uint32_t priority = 20;
    uint32_t stack = 16384;
    uint32_t options = 0;
    std::string cmdline;
    int timeout = 10000;
    uint8_t board = 0;
    bool verbose = false;
    std::string file;
};


// A progress line rewritten in place stays open until the next one; anything else printed
// first ends it.
bool g_progressOpen = false;

void EndProgress()
{
    if (g_progressOpen)
        printf("\n");
    g_progressOpen = false;
}

// A whole LOAD_CMD with its header.
std::vector<uint8_t> Header(uint8_t dataType, size_t dataSize)
{
    std::vector<uint8_t> m(LOAD_CMD_SIZE, 0);
    LOAD_HDR h = {LOAD_MSG_REQUEST, dataType, 0, (uint32_t)dataSize};
    loadPutHdr(m.data(), &h);
    return m;
}

struct Reply {
    uint32_t code = 0, handle = 0;
    std::string unres;
};

// One request and its reply; false (with a message) when the link or the reply fails.
bool Exchange(qzcli::ToolLink &f, const Options &o, const std::vector<uint8_t> &msg,
              const char *what, Reply *r)
{
    if (!f.Send(msg.data(), msg.size(), o.board, o.timeout)) {
        EndProgress();
        printf("%s: send failed, %s\n", what, f.Error().c_str());
        return false;
    }
    qzchan::Packet p;
    if (!f.Receive(&p.payload, o.timeout)) {
        EndProgress();
        printf("%s: no reply, %s\n", what, f.Error().c_str());
        return false;
    }
    uint32_t size = (uint32_t)std::min<size_t>(p.payload.size(), LOAD_FULL_REPLY_LEN);
    LOAD_HDR h;
    LOAD_STD_REPLY sr;
    if (loadGetStdReply(p.payload.data(), size, &sr) == 0 ||
        loadGetHdr(p.payload.data(), size, &h) == 0 || h.msg_type != LOAD_MSG_REPLY) {
        EndProgress();
        printf("%s: malformed reply of %zu bytes\n", what, p.payload.size());
        return false;
    }
    r->code = sr.ccode;
    r->handle = sr.dlmHandle;
    r->unres.clear();
    if (p.payload.size() > LOAD_REPLY_UNRES) {
        size_t n = std::min<size_t>(p.payload.size() - LOAD_REPLY_UNRES, LOAD_UNRES_LIST_SIZE);
        const char *list = (const char *)&p.payload[LOAD_REPLY_UNRES];
        r->unres.assign(list, strnlen(list, n));
    }
    if (!o.verbose && r->code == 0 && r->unres.empty())
        return true;
    EndProgress();
    printf("%s: code 0x%08X handle 0x%08X\n", what, r->code, r->handle);
    if (!r->unres.empty())
        printf("  unresolved: %s\n", r->unres.c_str());
    return true;
}

// Blocks sent of the total: on a terminal one line rewritten in place with a bar, elsewhere one
// line when the image is all sent (a log gets no line per block).
void Progress(size_t sent, size_t total)
{
    static const bool tty = isatty(STDOUT_FILENO);
    if (!tty) {
        if (sent == total)
            printf("sent %zu/%zu blocks\n", sent, total);
        return;
    }
    const size_t width = 30, done = total ? sent * width / total : width;
    printf("\r[%s%s] %zu/%zu blocks", std::string(done, '#').c_str(),
           std::string(width - done, ' ').c_str(), sent, total);
    g_progressOpen = true;
    if (sent == total)
        EndProgress();
    fflush(stdout);
}

int Load(qzcli::ToolLink &f, const Options &o)
{
    std::ifstream in(o.file, std::ios::binary);
    if (!in) {
        fprintf(stderr, "qzload: cannot read %s\n", o.file.c_str());
        return 2;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.empty()) {
        fprintf(stderr, "qzload: %s is empty\n", o.file.c_str());
        return 2;
    }
    std::vector<uint8_t> info = Header(LOAD_DATA_MODULE_INFO, LOAD_DATA_INFO_SIZE);
    LOAD_DATA_INFO record{};
    record.priority = o.priority;
    record.stackSize = o.stack;
    record.exeOpts = o.options;
    memcpy(record.name, o.name.data(), std::min<size_t>(o.name.size(), LOAD_NAME_LEN - 1));
    memcpy(record.cmd_line, o.cmdline.data(), std::min<size_t>(o.cmdline.size(), LOAD_CMDLINE_LEN - 1));
    record.elfSize = (uint32_t)image.size();
    loadPutInfo(info.data(), &record);
    info.resize(LOAD_INFO_MSG_LEN);
    printf("loading %s (%zu bytes) as task %s, priority %u, stack %u, options 0x%08X\n",
           o.file.c_str(), image.size(), o.name.c_str(), o.priority, o.stack, o.options);
    Reply r;
    if (!Exchange(f, o, info, "module information", &r))
        return 1;
    if (r.code != 0)
        return 1;
    uint32_t handle = r.handle;
    size_t blocks = (image.size() + kBlock - 1) / kBlock;
    for (size_t b = 0; b < blocks; b++) {
        size_t off = b * kBlock, n = std::min(kBlock, image.size() - off);
        std::vector<uint8_t> m = Header(LOAD_DATA_IMAGE, LOAD_DATA_SIZE);
        LOAD_DATA_HDR d = {handle, (uint32_t)n};
        loadPutDataHdr(m.data(), &d);
        memcpy(&m[LOAD_DATA_BUFFER], &image[off], n);
        char what[64];
        snprintf(what, sizeof what, "block %zu/%zu (%zu bytes)", b + 1, blocks, n);
        if (!Exchange(f, o, m, what, &r) || r.code != 0)
            return 1;
        if (!o.verbose)
            Progress(b + 1, blocks);
    }
    printf("module %s started as task %s\n", o.file.c_str(), o.name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.insert(opts.end(), {{"name", "NAME", "the task's name (the file's, at most 8 characters)"},
                             {"priority", "N", "the task's priority (0 to 31)"},
                             {"stack", "BYTES", "the task's stack"},
                             {"options", "N", "the task's option word"},
                             {"cmdline", "TEXT", "the task's command line"},
                             {"board", "N", "the board number of the packets (0)"},
                             {"verbose", nullptr, "every step of the load"},
                             qzcli::UdpOption()});
    qzcli::Args cl("qzload",
                   "[--socket PATH | --dir DIR | --udp ADDR[:PORT]] [--name NAME] [--priority N]\n"
                   "              [--stack BYTES] [--options N] [--cmdline TEXT] [--timeout MS] "
                   "[--board N]\n              [--verbose] MODULE",
                   opts);
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    Options o;
    o.name = cl.Str("name");
    o.cmdline = cl.Str("cmdline");
    o.verbose = cl.Has("verbose");
    cl.Num("priority", 0, 31, &o.priority);
    cl.Num("stack", 0, 0xFFFFFFFF, &o.stack);
    cl.Num("options", 0, 0xFFFFFFFF, &o.options);
    cl.Num("board", 0, 255, &o.board);
    qzcli::Timeout(cl, o.timeout, &o.timeout);
    if (cl.Words().empty() && !cl.UsageFailed())
        return cl.UsageError("name the MODULE file");
    qzcli::ToolLink link;
    if (int r = link.Open(cl, kLoadChannel, kLoadUdpPort, o.timeout, 1, 1); r >= 0)
        return r;
    o.file = cl.Words()[0];
    if (o.name.empty()) {
        std::string base = o.file.substr(o.file.find_last_of('/') + 1);
        o.name = base.substr(0, 8);
    }
    if (o.name.size() > 8)
        return cl.UsageError("a task name has at most 8 characters");
    return Load(link, o);
}
