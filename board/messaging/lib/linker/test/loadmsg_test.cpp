// The loader's request messages end to end inside the board: information record, image blocks of
// 984 bytes, the link against the kernel list and the task it starts, and every refusal.
#include <string.h>

#include <string>
#include <vector>

#include "elfbuild.h"
#include "kfixture.h"
#include "plat/be.h"
#include "plat/ram.h"
#include "rko/load.h"
#include "rko/symtab.h"

namespace {

using elfb::Sym;

// What the loader passed to task creation. count tells a task that was never started from one
// started twice.
struct Created {
    std::string name, cmd_line;
    UINT32 priority, stack, options;
    int count = 0;
};
// Globals, because the hook is a plain function pointer and has no context argument.
Created g_created;
TCB g_fake_tcb;
bool g_fail_create;

// Stands in for task creation, so no downloaded code runs. The loader fills in the returned
// g_fake_tcb, where the tests read the code range and the symbol list. A forced failure returns
// before anything is recorded, so count stays as it was.
TCB *record_create(const char *name, TASK_ENTRY, UINT32 priority, UINT32 stack, UINT32 options,
                   const char *cmd_line)
{
    if (g_fail_create)
        return nullptr;
    g_created.name = name;
    g_created.cmd_line = cmd_line;
    g_created.priority = priority;
    g_created.stack = stack;
    g_created.options = options;
    g_created.count++;
    return &g_fake_tcb;
}

// A reply taken apart into host values. unres stays empty for a short reply.
struct Reply {
    UINT32 len, code, handle;
    UINT8 msgType, dataType;
    UINT32 dataSize;
    std::string unres;
};

Reply request(const std::vector<uint8_t> &msg)
{
    UINT8 r[LOAD_FULL_REPLY_LEN];
    // Filled with a pattern, so a reply byte the loader did not write reads as 0xEE and not as a
    // believable zero.
    memset(r, 0xEE, sizeof r);
    Reply out;
    out.len = LoadHandleRequest(msg.data(), (UINT32)msg.size(), r);
    out.msgType = r[0];
    out.dataType = r[1];
    out.dataSize = be_get32(r + 4);
    out.code = be_get32(r + 8);
    out.handle = be_get32(r + 12);
    if (out.len == LOAD_FULL_REPLY_LEN)
        out.unres = std::string((const char *)r + 20, strnlen((const char *)r + 20, 980));
    return out;
}

// Builds an information record: an 8-byte header, then priority, stack and options from 8, the
// name at 24, the command line at 40 and the ELF size at 296. The name must stay below 16
// characters, or it loses its terminator and runs into the command line.
std::vector<uint8_t> info_msg(UINT32 elfSize, const char *name = "mod1", UINT32 prio = 21)
{
    std::vector<uint8_t> m(LOAD_HDR_SIZE + LOAD_DATA_INFO_SIZE, 0);
    m[0] = 1;
    m[1] = 1;
    be_put32(&m[4], LOAD_DATA_INFO_SIZE);
    be_put32(&m[8], prio);
    be_put32(&m[12], 0x4000);
    be_put32(&m[16], 0x5A);
    memcpy(&m[24], name, strlen(name));
    memcpy(&m[40], "-v -x 3", 7);
    be_put32(&m[296], elfSize);
    return m;
}

// sizeField is what the message claims and len what is really copied, so a test can make them
// disagree. The message has its full length whatever len is.
std::vector<uint8_t> data_msg(UINT32 handle, const uint8_t *data, UINT32 len, UINT32 sizeField)
{
    std::vector<uint8_t> m(LOAD_CMD_SIZE, 0);
    m[0] = 1;
    m[1] = 2;
    be_put32(&m[4], LOAD_DATA_SIZE);
    be_put32(&m[8], handle);
    be_put32(&m[12], sizeField);
    // data may be null when there is nothing to copy.
    if (len != 0)
        memcpy(&m[16], data, len);
    return m;
}

// Sends a file in blocks of `block` bytes after its information record (announcing elfSize);
// the replies, the information record's first.
std::vector<Reply> send_file(const std::vector<uint8_t> &file, UINT32 elfSize, UINT32 block = 984)
{
    // Sending goes on after a refusal, with handle 0 if the information record was refused. The
    // last reply is thus the one for the last block, not necessarily the first error.
    std::vector<Reply> replies = {request(info_msg(elfSize))};
    UINT32 h = replies[0].handle;
    for (size_t off = 0; off < file.size(); off += block) {
        // The last block carries just the remaining bytes, and its size field says so.
        UINT32 n = (UINT32)std::min<size_t>(block, file.size() - off);
        replies.push_back(request(data_msg(h, &file[off], n, n)));
    }
    return replies;
}

// main is symbol 1 and rko_printf symbol 2, so the first extra symbol is 3. The relocation at
// 0x104 belongs to the branch written at text offset 4.
std::vector<uint8_t> module(std::vector<Sym> extra = {}, std::vector<elfb::Rela> relas = {})
{
    elfb::Layout layout;
    layout.syms = {{"main", elfb::kTextAddr}, {"rko_printf", 0, 0}};
    layout.syms.insert(layout.syms.end(), extra.begin(), extra.end());
    layout.relas = {{0x104, 10, 2}};
    layout.relas.insert(layout.relas.end(), relas.begin(), relas.end());
    layout.text.assign(64, 0);
    elfb::put32(&layout.text[4], 0x48000001);
    return elfb::build(layout);
}

class LoadMsgTest : public kfx::KernelTest {
protected:
    // The hook is set for each test and put back in TearDown, so other tests in the same program
    // get the real rko_task_create.
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        g_created = Created();
        g_fail_create = false;
        load_task_create = record_create;
    }
    void TearDown() override
    {
        load_task_create = rko_task_create;
        kfx::KernelTest::TearDown();
    }
    // Runs body in "$load"'s place with a kernel list of rko_printf.
    void as_loader(std::function<void()> body)
    {
        kfx::spawn_fn("$load", 17, [body] {
            // The kernel list has to be in the loader's own table before the first request, since
            // the module's call to rko_printf is resolved from it.
            std::vector<uint8_t> k = elfb::kernel_image({{"rko_printf", 0x00123450}});
            ASSERT_EQ(SymTabBuild(rkoGetSymbolTable(), k.data(), (UINT32)k.size()), 0u);
            body();
            // An ASSERT that fails inside body leaves just body, so these two calls still run and
            // the next test starts without open downloads or an old list.
            LoadFreeAll();
            SymTabFree(rkoGetSymbolTable());
        });
        kfx::run();
    }
};

TEST_F(LoadMsgTest, ExactSizeImageInFullBlocksStartsTheTask)
{
    as_loader([] {
        std::vector<uint8_t> file = module();
        ASSERT_LT(file.size(), 3 * 984u);
        // Exactly 2952 bytes: the last block is full and also reaches the announced size, so both
        // limits are met at once.
        file.resize(3 * 984, 0);  // trailing bytes past the section headers are part of the file
        std::vector<Reply> r = send_file(file, (UINT32)file.size());
        // One reply for the information record and one for each of the three blocks.
        ASSERT_EQ(r.size(), 4u);
        UINT32 h = r[0].handle;
        EXPECT_NE(h, 0u);
        // The final reply has the same form as the ones before it: code 0 and the handle, although
        // the download is over. The data size of 12 is the 20-byte reply without its 8-byte
        // header.
        for (const Reply &x : r) {
            EXPECT_EQ(x.len, LOAD_SHORT_REPLY_LEN);
            EXPECT_EQ(x.msgType, 2);
            EXPECT_EQ(x.dataSize, 12u);
            EXPECT_EQ(x.code, 0u);
            EXPECT_EQ(x.handle, h);
        }
        EXPECT_EQ(r[0].dataType, 1);
        EXPECT_EQ(r[3].dataType, 2);
        // The block that completes the announced size triggers the link and the start, with no
        // further message.
        EXPECT_EQ(g_created.count, 1);
        EXPECT_EQ(g_created.name, "mod1");
        EXPECT_EQ(g_created.priority, 21u);
        EXPECT_EQ(g_created.stack, 0x4000u);
        EXPECT_EQ(g_created.options, 0x5Au);
        EXPECT_EQ(g_created.cmd_line, "-v -x 3");
        ASSERT_NE(g_fake_tcb.tskSymList, nullptr);
        EXPECT_STREQ(((SYM_ENTRY *)g_fake_tcb.tskSymList)->name, "main");
        // the module's own symbols turn its addresses back into names
        UINT32 off = 0;
        // tsk_codestart is a host pointer, while the symbols hold board addresses, so it is
        // converted first. main sits at the start of the text, so 8 bytes further on gives offset
        // 8.
        UINT32 at = plat_ram_addr(g_fake_tcb.tsk_codestart) + elfb::kTextAddr + 8;
        const SYM_ENTRY *e = SymListLookupAddr((SYM_ENTRY *)g_fake_tcb.tskSymList, at, &off);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, "main");
        EXPECT_EQ(off, 8u);
        // 0x100 + 64 = 320 bytes. The zeros appended to the file do not become part of the image.
        EXPECT_EQ((UINT8 *)g_fake_tcb.tsk_codeend - (UINT8 *)g_fake_tcb.tsk_codestart,
                  (long)(elfb::kTextAddr + 64));
        EXPECT_EQ(LoadOpenDownloads(), 0u);
        // the handle is gone once its download ended
        UINT8 b = 0;
        EXPECT_EQ(request(data_msg(h, &b, 1, 1)).code, LOAD_ERR_BAD_HANDLE);
    });
}

// One failing download. The file's own size is announced, and extraBytes zeros are sent on top of
// it.
struct EdgeCase {
    const char *what;
    std::vector<uint8_t> file;
    int extraBytes;          // sent beyond the announced size
    UINT32 code;             // of the last reply
    const char *unres;       // "" for a 20-byte reply
    const char *log;
};

TEST_F(LoadMsgTest, DownloadsThatFailEndWithoutATask)
{
    std::vector<uint8_t> relFile;
    {
        elfb::Layout s;
        s.syms = {{"main", elfb::kTextAddr}};
        s.relas = {{0x100, 22, 0}};
        // Same relocation as a RELA module would have, but in a REL section, which is refused by
        // its type.
        s.rel = true;
        relFile = elfb::build(s);
    }
    elfb::Layout x86;
    x86.syms = {{"main", elfb::kTextAddr}};
    x86.machine = 62;
    // The unknown function is the first extra symbol, hence index 3 in its relocation. The last
    // file is 40 bytes long, so it completes its download and is refused by the link step for
    // being shorter than an ELF header.
    EdgeCase cases[] = {
        {"one byte too many", module(), 1, LOAD_ERR_TOO_MUCH_DATA, "",
         "ELF image bigger than actual size provided"},
        {"unknown kernel function", module({{"rko_no_such", 0, 0}}, {{0x108, 10, 3}}), 0, LOAD_ERR_UNRESOLVED,
         "rko_no_such;", "unresolved symbol: rko_no_such"},
        {"REL section", relFile, 0, LOAD_ERR_REL_SECTION, "", "Unknown return from LoaderData [0x1500000d]"},
        {"not PowerPC", elfb::build(x86), 0, LOAD_ERR_NOT_PPC, "",
         "Wrong CPU type in DLM file. This board uses a PowerPC processor."},
        {"too short for an ELF header", std::vector<uint8_t>(40, 0x7F), 0, LOAD_ERR_BAD_ELF, "",
         "InitLinker: Received ELF size (40) less that expected size (52)"},
    };
    as_loader([&] {
        for (EdgeCase &c : cases) {
            std::vector<uint8_t> sent = c.file;
            sent.resize(sent.size() + c.extraBytes, 0);
            // These files fit in one block, so the last reply is the one that carries the error.
            std::vector<Reply> r = send_file(sent, (UINT32)c.file.size());
            const Reply &last = r.back();
            EXPECT_EQ(last.code, c.code) << c.what;
            EXPECT_EQ(last.handle, 0u) << c.what;
            EXPECT_EQ(last.unres, c.unres) << c.what;
            // The long reply is used just when there are names to report. In both forms the data
            // size leaves out the 8-byte header.
            EXPECT_EQ(last.len, c.unres[0] ? LOAD_FULL_REPLY_LEN : LOAD_SHORT_REPLY_LEN) << c.what;
            EXPECT_EQ(last.dataSize, last.len - 8) << c.what;
            EXPECT_EQ(LoadOpenDownloads(), 0u) << c.what;
        }
    });
    // Checked after the loop, so it covers the five cases together.
    EXPECT_EQ(g_created.count, 0);
    for (EdgeCase &c : cases)
        EXPECT_GE(kfx::log_count(c.log), 1) << c.what << "\n" << kfx::log_dump();
}

TEST_F(LoadMsgTest, MalformedRequestsAreAnsweredAndChangeNothing)
{
    as_loader([] {
        // A real download stays open throughout, to show that the refusals before the last case do
        // not depend on an empty loader.
        UINT32 h = request(info_msg(4000)).handle;
        ASSERT_NE(h, 0u);
        std::vector<uint8_t> big = data_msg(h, nullptr, 0, 985);
        std::vector<uint8_t> reply = info_msg(100);
        reply[0] = 2;
        std::vector<uint8_t> badType = info_msg(100);
        badType[1] = 7;
        // Cut at 200 bytes, before the ELF size at 296.
        std::vector<uint8_t> shortInfo = info_msg(100);
        shortInfo.resize(200);
        std::vector<uint8_t> shortBlock = data_msg(0x1234, nullptr, 0, 500);
        shortBlock.resize(100);
        // The order matters: the block of 985 bytes is the one case that uses the open handle, and
        // it ends that download, so it comes last.
        struct { const char *what; std::vector<uint8_t> msg; UINT32 code; } cases[] = {
            {"truncated header", {1, 2, 0, 0, 0}, LOAD_ERR_SHORT_MSG},
            {"empty", {}, LOAD_ERR_SHORT_MSG},
            {"a reply", reply, LOAD_ERR_MSG_TYPE},
            {"unknown data type", badType, LOAD_ERR_DATA_TYPE},
            {"size zero", info_msg(0), LOAD_ERR_ELF_SIZE_ZERO},
            {"short information record", shortInfo, LOAD_ERR_SHORT_MSG},
            {"handle never issued", data_msg(0x12345678, nullptr, 0, 10), LOAD_ERR_BAD_HANDLE},
            {"handle zero", data_msg(0, nullptr, 0, 10), LOAD_ERR_BAD_HANDLE},
            {"block beyond its message", shortBlock, LOAD_ERR_BAD_HANDLE},
            {"block above 984 bytes", big, LOAD_ERR_BLOCK_SIZE},
        };
        for (auto &c : cases) {
            Reply r = request(c.msg);
            EXPECT_EQ(r.code, c.code) << c.what;
            EXPECT_EQ(r.handle, 0u) << c.what;
            EXPECT_EQ(r.len, LOAD_SHORT_REPLY_LEN) << c.what;
            EXPECT_EQ(r.msgType, 2) << c.what;
        }
        // the oversized block ended its download
        EXPECT_EQ(LoadOpenDownloads(), 0u);
    });
    EXPECT_GE(kfx::log_count("Invalid DLM handle provided"), 2);
    EXPECT_GE(kfx::log_count("Elf file size is zero"), 1);
}

// As many downloads opened as the loader keeps, each of `elfSize`: their handles (fewer when one
// was refused).
std::vector<UINT32> open_every_download(UINT32 elfSize)
{
    std::vector<UINT32> handles;
    for (UINT32 i = 0; i < LOAD_MAX_DOWNLOADS; i++) {
        Reply r = request(info_msg(elfSize));
        EXPECT_EQ(r.code, 0u);
        // Stops at the first refusal. The caller compares the number of handles, since ASSERT
        // cannot be used in a function that returns a value.
        if (r.code != 0)
            break;
        handles.push_back(r.handle);
    }
    return handles;
}

TEST_F(LoadMsgTest, OpenDownloadsAreLimitedAndKeptApart)
{
    as_loader([] {
        std::vector<UINT32> handles = open_every_download(10);
        ASSERT_EQ(handles.size(), LOAD_MAX_DOWNLOADS);
        EXPECT_EQ(request(info_msg(10)).code, LOAD_ERR_NO_MEMORY);
        // a block for one download leaves the others open
        UINT8 b[11] = {};
        // 11 bytes for an announced size of 10. This ends the download and frees its place.
        EXPECT_EQ(request(data_msg(handles[3], b, 11, 11)).code, LOAD_ERR_TOO_MUCH_DATA);
        EXPECT_EQ(LoadOpenDownloads(), LOAD_MAX_DOWNLOADS - 1);
        // Half of the announced 10 bytes, so this download is accepted and stays open.
        EXPECT_EQ(request(data_msg(handles[4], b, 5, 5)).code, 0u);
        // A place is free at this point, so the refusal comes from the size and not from the
        // number of downloads.
        EXPECT_EQ(request(info_msg(0x7FFFFFFF)).code, LOAD_ERR_ELF_SIZE_BIG);  // too big for the board
    });
    EXPECT_GE(kfx::log_count("Elf file size 2147483647 is beyond a module"), 1);
}

TEST_F(LoadMsgTest, ElfSizesBeyondAModuleOrTheFreeMemoryAreRefused)
{
    as_loader([] {
        // Runs from far too large down to acceptable. The 20 MB case gets the same code as the
        // sizes beyond the maximum, although it is refused for lack of free memory. Just the last
        // case, 64 KB, opens a download, which the count after the loop confirms.
        const struct {
            UINT32 elfSize;
            UINT32 code;
        } cases[] = {
            {200u * 1000 * 1000, LOAD_ERR_ELF_SIZE_BIG}, // beyond any module
            {LOAD_ELF_MAX + 1, LOAD_ERR_ELF_SIZE_BIG},
            {20u << 20, LOAD_ERR_ELF_SIZE_BIG},          // a module's size, but not free here
            {64u << 10, 0},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.elfSize);
            EXPECT_EQ(request(info_msg(c.elfSize)).code, c.code);
        }
        EXPECT_EQ(LoadOpenDownloads(), 1u);
    });
}

// A clock that moves when the test says so, which makes the time-out exact to the millisecond
// without waiting.
UINT32 g_fake_ms;
UINT32 fake_ms(void) { return g_fake_ms; }

TEST_F(LoadMsgTest, AbandonedDownloadsAreFreedAfterTheirTimeOut)
{
    g_fake_ms = 1000;
    LOAD_CLOCK_MS kernelClock = load_clock_ms;
    load_clock_ms = fake_ms;
    as_loader([] {
        // Each download announces 100 bytes, so the 10-byte blocks sent below leave it unfinished.
        std::vector<UINT32> handles = open_every_download(100);
        ASSERT_EQ(handles.size(), LOAD_MAX_DOWNLOADS);
        // one of them goes on sending: its time-out starts again
        g_fake_ms += LOAD_IDLE_MS / 2;
        UINT8 b[10] = {};
        ASSERT_EQ(request(data_msg(handles[5], b, 10, 10)).code, 0u);
        // The silent downloads are now one millisecond short of LOAD_IDLE_MS, while the one at
        // index 5 has been quiet for half of it.
        g_fake_ms += LOAD_IDLE_MS / 2 - 1;
        EXPECT_EQ(request(info_msg(10)).code, LOAD_ERR_NO_MEMORY); // not yet
        g_fake_ms += 1;
        // the fifteen silent ones are freed, the one still sending stays
        Reply r = request(info_msg(10));
        EXPECT_EQ(r.code, 0u);
        // The one still sending and the one just opened.
        EXPECT_EQ(LoadOpenDownloads(), 2u);
        // Its handle survived the clean-up, and 20 of its 100 bytes have now arrived.
        EXPECT_EQ(request(data_msg(handles[5], b, 10, 10)).code, 0u);
        // a whole module then loads as usual
        std::vector<uint8_t> file = module();
        std::vector<Reply> replies = send_file(file, (UINT32)file.size());
        EXPECT_EQ(replies.back().code, 0u);
        EXPECT_EQ(g_created.count, 1);
    });
    // Reached even when an ASSERT in the body fails, because that leaves just the lambda.
    // Otherwise later tests would run on the stopped clock.
    load_clock_ms = kernelClock;
    // Exactly 15: the two downloads still open at the end are released by LoadFreeAll and must not
    // be logged as abandoned.
    EXPECT_EQ(kfx::log_count("abandoned after"), 15);
}

// The module links, but the hook returns null. The sender must get an error for the last block,
// and the download must be closed as after any other failure.
TEST_F(LoadMsgTest, TaskCreationFailureIsReported)
{
    as_loader([] {
        g_fail_create = true;
        std::vector<uint8_t> file = module();
        std::vector<Reply> r = send_file(file, (UINT32)file.size());
        EXPECT_EQ(r.back().code, LOAD_ERR_TASK_CREATE);
        EXPECT_EQ(LoadOpenDownloads(), 0u);
    });
    EXPECT_EQ(kfx::log_count("Unable to create downloaded task"), 1);
}

}  // namespace
