// The example module on the board build: the loader's image equals GNU ld's link of the same
// objects at the same base, and the module runs as a task started by the loader's messages.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kfixture.h"
#include "plat/be.h"
#include "rko/idrec.h"
#include "rko/load.h"
#include "rko/svcq.h"
#include "rko/symtab.h"
#include "rko/timer.h"

namespace {

// Checks the module loader against real build products at three levels: the linked image byte by
// byte, the identity records, and a complete load that ends with the module running as a task. The
// reference file's sections are read by a small parser here, so the expected bytes do not depend
// on the loader's own ELF code. Loader calls run inside tasks spawned through the fixture, and
// kfx::run() must come before their results are checked. Results return through captured locals
// that start at failing values, because an ASSERT inside a task's lambda leaves just that lambda.
std::vector<uint8_t> read_file(const char *path)
{
    // A file that cannot be opened gives an empty vector, hence the emptiness checks in the tests.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Section {
    std::string name;
    uint32_t type, flags, addr, offset, size;
};

// Expects a well-formed big-endian 32-bit ELF file, as nothing is bounds-checked. Section headers
// are 40 bytes each, so header 3 starts at shoff + 120.
std::vector<Section> sections(const std::vector<uint8_t> &f)
{
    std::vector<Section> out;
    uint32_t shoff = be_get32(&f[32]), num = be_get16(&f[48]), strndx = be_get16(&f[50]);
    const uint8_t *str = &f[shoff + 40 * strndx];
    // Section names are offsets into this string table's data, so its file offset is needed before
    // the loop.
    uint32_t stroff = be_get32(str + 16);
    for (uint32_t i = 0; i < num; i++) {
        const uint8_t *h = &f[shoff + 40 * i];
        out.push_back({(const char *)&f[stroff + be_get32(h)], be_get32(h + 4), be_get32(h + 8),
                       be_get32(h + 12), be_get32(h + 16), be_get32(h + 20)});
    }
    return out;
}

// What the module printed, through the kernel list's rko_printf.
std::string g_printed;
extern "C" int capture_printf(const char *format, ...)
{
    // Longer output is cut to 255 characters in g_printed, while the return value still gives the
    // full length.
    char line[256];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    g_printed += line;
    return n;
}

// Kernel calls the module makes, kept in this program so that its symbol list has them.
void *const g_keep[] = {(void *)rko_task_getcurr, (void *)rko_reguser_msg, (void *)rko_svcq_read,
                        (void *)rko_svcq_rcvd, (void *)(GPTIMER * (*)(void *, GPT_FIRED_NOTIF)) timer_create,
                        (void *)timer_start, (void *)timer_destroy, (void *)rko_task_hold};

class ModuleLoadTest : public kfx::KernelTest {};

TEST_F(ModuleLoadTest, ImageEqualsGnuLdLinkAtTheSameBase)
{
    std::vector<uint8_t> module = read_file(EXMODULE_FILE), kernel = read_file(RKOK9_FILE),
                         ref = read_file(EXMODULE_REF);
    ASSERT_FALSE(module.empty());
    ASSERT_FALSE(kernel.empty());
    ASSERT_FALSE(ref.empty());
    std::vector<uint8_t> image;
    UINT32 status = 0xFFFFFFFF;
    kfx::spawn_fn("linktest", 10, [&] {
        SYM_TABLE table;
        // The module's calls into the kernel are resolved from the symbols of the kernel file.
        ASSERT_EQ(SymTabBuild(&table, kernel.data(), (UINT32)kernel.size()), 0u);
        DLM_CTX dlm;
        memset(&dlm, 0, sizeof dlm);
        dlm.rkoSymTab = &table;
        ASSERT_EQ(InitLinker(&dlm.elfLinkCtx, module.data(), (UINT32)module.size()), 0u);
        image.assign(ElfImageSize(&dlm.elfLinkCtx), 0);
        // The buffer lies wherever the vector put it, but relocations have to be worked out for
        // the base passed here, the one the reference was linked at.
        status = ElfLinkImage(&dlm, image.data(), (UINT32)image.size(), EXMODULE_REF_BASE);
        DlmFreeLists(&dlm);
        ElfFileFree(&dlm.elfLinkCtx);
        // Freed last, since dlm.rkoSymTab points to it.
        SymTabFree(&table);
    });
    kfx::run();
    ASSERT_EQ(status, 0u) << kfx::log_dump();
    int compared = 0;
    for (const Section &r : sections(ref)) {
        if (!(r.flags & 2) || r.size == 0)  // allocated sections only
            continue;
        ASSERT_GE(r.addr, (uint32_t)EXMODULE_REF_BASE) << r.name;
        uint32_t at = r.addr - EXMODULE_REF_BASE;
        // Keeps the comparisons below inside the image.
        ASSERT_LE(at + r.size, image.size()) << r.name;
        if (r.type == 8) {  // NOBITS: zeroes in the image
            for (uint32_t i = 0; i < r.size; i++)
                ASSERT_EQ(image[at + i], 0) << r.name << " +" << i;
        } else {
            // Compared by words so that a failure names the offset of the first wrong one; a
            // 10-byte section is checked as 4, 4 and 2.
            for (uint32_t i = 0; i < r.size; i += 4) {
                uint32_t n = std::min<uint32_t>(4, r.size - i);
                ASSERT_EQ(memcmp(&image[at + i], &ref[r.offset + i], n), 0)
                    << r.name << " differs at +0x" << std::hex << i;
            }
        }
        compared++;
    }
    // Without this a reference with no usable sections would pass with nothing compared.
    EXPECT_GE(compared, 3);  // .text, .rodata, .data at least
}

TEST_F(ModuleLoadTest, KernelAndModuleCarryIdentityRecords)
{
    std::vector<uint8_t> kernel = read_file(RKOK9_FILE), module = read_file(EXMODULE_FILE);
    QZIDREC rec;
    ASSERT_EQ(qzElfMemGetIdrec(kernel.data(), (UINT32)kernel.size(), &rec), 0u);
    EXPECT_EQ(rec.idhdr.bcount, 48);
    EXPECT_EQ(rec.idhdr.rectyp, 50);
    EXPECT_STREQ(rec.idhdr.mname, "rkok9");
    EXPECT_EQ(rec.idhdr.lang, 'E');
    EXPECT_EQ(be_get16(rec.imagehdr.imagetype), QZID_IMAGE_KERNEL);
    EXPECT_EQ(be_get16(rec.imagehdr.cputype), QZID_CPU_PPC);
    // Date and time change with each build, so they are checked for range, not value.
    EXPECT_GE(rec.idhdr.cdate.mm, 1);
    EXPECT_LE(rec.idhdr.cdate.mm, 12);
    EXPECT_GE(rec.idhdr.cdate.yy, 120);
    EXPECT_LE(rec.idhdr.ctime.hh, 23);
    // the module's record is its exported object mhinfo
    bool found = false;
    kfx::spawn_fn("idtest", 10, [&] {
        DLM_CTX dlm;
        memset(&dlm, 0, sizeof dlm);
        ASSERT_EQ(InitLinker(&dlm.elfLinkCtx, module.data(), (UINT32)module.size()), 0u);
        for (ELF_SECTION *s = dlm.elfLinkCtx.pElfSectionList; s; s = s->pNext) {
            // Type 11 is the dynamic symbol table, which lists the exported symbols.
            if (s->type != 11)
                continue;
            // The section's link field is the index of the string table holding its symbol names.
            const ELF_SECTION &str = dlm.elfLinkCtx.sectionByIndex[s->link];
            // A symbol entry is 16 bytes: a section of 64 bytes holds 4.
            for (UINT32 i = 0; i < s->size / 16; i++) {
                const UINT8 *sym = s->pData + 16 * i;
                if (strcmp((const char *)str.pData + be_get32(sym), "mhinfo") != 0)
                    continue;
                UINT32 value = be_get32(sym + 4);
                for (ELF_PROGRAM *p = dlm.elfLinkCtx.pElfProgramList; p; p = p->pNext) {
                    // The symbol's value is an address, so it is mapped back to file data through
                    // a loadable segment that holds the whole 256-byte record. With vaddr 0x1000,
                    // filesz 0x400 and value 0x1200, the end 0x1300 fits and the copy starts at
                    // pData + 0x200.
                    if (p->type == 1 && value >= p->vaddr && value + 256 <= p->vaddr + p->filesz) {
                        memcpy(&rec, p->pData + (value - p->vaddr), 256);
                        found = true;
                    }
                }
            }
        }
        ElfFileFree(&dlm.elfLinkCtx);
    });
    kfx::run();
    // Must stop the test here: with no match, rec would still hold the kernel's record.
    ASSERT_TRUE(found);
    EXPECT_STREQ(rec.idhdr.mname, "exmodule");
    EXPECT_EQ(be_get16(rec.imagehdr.imagetype), QZID_IMAGE_MODULE);
}

// The messages a host loader sends: the information record, then 984-byte blocks.
std::vector<uint8_t> info_msg(UINT32 elfSize)
{
    // An 8-byte header and a 292-byte body, zero-filled so that the short strings copied in are
    // terminated. The ELF size at 296 takes the body's last four bytes.
    std::vector<uint8_t> m(8 + 292, 0);
    m[0] = 1;
    m[1] = 1;
    be_put32(&m[4], 292);
    // The task's priority, checked on the running task later.
    be_put32(&m[8], 22);
    be_put32(&m[12], 16384);
    memcpy(&m[24], "exmod", 5);
    memcpy(&m[40], "-n 1", 4);
    be_put32(&m[296], elfSize);
    return m;
}

TEST_F(ModuleLoadTest, LoadedModuleRunsAsTaskAndStopsOnAMessage)
{
    // Makes the compiler treat g_keep as used, so the kernel functions it points to stay in the
    // program.
    asm volatile("" : : "r"(g_keep) : "memory");
    std::vector<uint8_t> module = read_file(EXMODULE_FILE);
    // This test program stands as the kernel: its own symbols resolve the module's calls.
    std::vector<uint8_t> self = read_file("/proc/self/exe");
    ASSERT_FALSE(module.empty());
    UINT32 last = 0xFFFFFFFF;
    g_printed.clear();
    kfx::spawn_fn("$load", 17, [&] {
        SYM_TABLE *table = rkoGetSymbolTable();
        ASSERT_EQ(SymTabBuild(table, self.data(), (UINT32)self.size()), 0u);
        // Both entries end up with the same name and address, so whichever one a lookup finds, the
        // module prints into g_printed.
        for (SYM_ENTRY *e = table->symList; e; e = e->next)
            if (strcmp(e->name, "rko_printf") == 0 || strcmp(e->name, "capture_printf") == 0)
                e->name = (char *)"rko_printf", e->value = (UINT32)(uintptr_t)capture_printf;
        UINT8 reply[LOAD_FULL_REPLY_LEN];
        std::vector<uint8_t> info = info_msg((UINT32)module.size());
        LoadHandleRequest(info.data(), (UINT32)info.size(), reply);
        ASSERT_EQ(be_get32(reply + 8), 0u);
        // The reply's handle ties the data blocks that follow to this load.
        UINT32 handle = be_get32(reply + 12);
        // A module of 2000 bytes goes out as blocks of 984, 984 and 32; each message keeps its
        // full size and n tells how much of it is data.
        for (size_t off = 0; off < module.size(); off += LOAD_BLOCK_MAX) {
            UINT32 n = (UINT32)std::min<size_t>(LOAD_BLOCK_MAX, module.size() - off);
            std::vector<uint8_t> m(LOAD_CMD_SIZE, 0);
            m[0] = 1;
            m[1] = 2;
            be_put32(&m[4], LOAD_DATA_SIZE);
            be_put32(&m[8], handle);
            be_put32(&m[12], n);
            memcpy(&m[16], &module[off], n);
            LoadHandleRequest(m.data(), (UINT32)m.size(), reply);
            last = be_get32(reply + 8);
        }
    });
    // another task stops the module with a message 2.5 s after start
    kfx::spawn_fn("stopper", 10, [] {
        // The task is looked up when the timer fires, by which time the module has been loaded.
        GPTIMER *t = timer_create(nullptr, [](GPTIMER *, void *) {
            rko_send_msg(rko_task_gettcb("exmod"), SQE_PRIO_STANDARD, SVCQ_USER, nullptr);
        });
        // Falls between the module's ticks at 2000 and 3000 ms, so exactly two are counted before
        // the stop.
        timer_start(t, 2500, GPT_ONESHOT);
    });
    kfx::run();
    ASSERT_EQ(last, 0u) << kfx::log_dump();
    RKO_TCB *t = kfx::task("exmod");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tcbpriority, 22u);
    EXPECT_NE(t->tcbuser.tskSymList, nullptr);
    EXPECT_NE(g_printed.find("exmodule: task exmod running, command line \"-n 1\""), std::string::npos)
        << g_printed << kfx::log_dump() << task_state_name(t->tcbstate);
    // Past the second tick at 2000 ms but short of the stop message; the further 400 ms below
    // reach 2500.
    kfx::advance_ms(2100);
    EXPECT_NE(g_printed.find("exmodule: tick 2"), std::string::npos) << g_printed;
    kfx::advance_ms(400);  // the stopper's message
    EXPECT_NE(g_printed.find("exmodule: stopped after 2 ticks"), std::string::npos) << g_printed;
}

}  // namespace
