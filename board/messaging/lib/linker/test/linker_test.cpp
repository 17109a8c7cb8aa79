// The linker: the exported-symbol list, resolve and the PowerPC relocations, and the checks on
// every offset and index a module file brings.
#include <string.h>

#include <string>
#include <vector>

#include "elfbuild.h"
#include "kfixture.h"
#include "rko/idrec.h"
#include "rko/load.h"
#include "rko/symtab.h"

namespace {

using elfb::Rela;
using elfb::Sym;

// kData has bit 15 set, which makes the high-adjusted relocation carry. From kBase a relative
// branch still reaches kPrintf, 0x016DCCB8 bytes back from offset 0x108, below the limit of
// 0x02000000.
constexpr uint32_t kPrintf = 0x00123450, kTimer = 0x00124000, kData = 0x00308000;
constexpr uint32_t kBase = 0x01800000;

// Three of the five entries are exported, and the two left out lie between timer_create and kdata
// by address.
const std::vector<Sym> kKernel = {
    {"rko_printf", kPrintf, 1, elfb::kFunc},
    {"timer_create", kTimer, 1, elfb::kFunc},
    {"kdata", kData, 2, elfb::kObject},
    {"local_fn", 0x00125000, 1, elfb::kFunc, 0},     // local: not exported
    {"a_section", 0x00126000, 1, elfb::kNoType},     // no type: not exported
};

class LinkerTest : public kfx::KernelTest {
protected:
    // Runs body in a task (the linker allocates task memory) and the board until idle.
    void in_task(std::function<void()> body)
    {
        // Bodies may capture locals of the test by reference, since run() works through the task
        // before in_task returns.
        kfx::spawn_fn("linktest", 10, std::move(body));
        kfx::run();
    }
};

// Result of link_file. When InitLinker refuses the file, status holds its code and the other
// fields keep their empty defaults.
struct Linked {
    UINT32 status = 0;
    std::vector<uint8_t> image;
    std::string unres;
    UINT32 entry = 0;
    UINT32 symbols = 0;
};

// Links a module file at `base` against the kernel list above (in a task).
Linked link_file(std::vector<uint8_t> file, uint32_t base = kBase)
{
    // Goes through the calls in the order they depend on each other: kernel list, file headers,
    // image size, link, then the results. Whatever is wanted from the lists is copied into out
    // before they are freed.
    Linked out;
    std::vector<uint8_t> kimg = elfb::kernel_image(kKernel);
    SYM_TABLE table;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_EQ(SymTabBuild(&table, kimg.data(), (UINT32)kimg.size()), 0u);
    DLM_CTX dlm;
    // The zeroed context lets DlmFreeLists run at the end even when InitLinker failed and
    // ElfLinkImage was never called.
    memset(&dlm, 0, sizeof dlm);
    dlm.rkoSymTab = &table;
    out.status = InitLinker(&dlm.elfLinkCtx, file.data(), (UINT32)file.size());
    if (out.status == 0) {
        // The image is an ordinary host buffer, while base is the board address it is linked for.
        // Tests therefore look up a place by image offset and expect addresses built on base.
        out.image.assign(ElfImageSize(&dlm.elfLinkCtx), 0);
        out.status = ElfLinkImage(&dlm, out.image.data(), (UINT32)out.image.size(), base);
        char list[LOAD_UNRES_LIST_SIZE];
        DlmBuildUnresolvedList(&dlm, list);
        out.unres = list;
        out.entry = dlm.entryOffset;
        for (SYM_ENTRY *e = dlm.pSymList; e; e = e->next)
            out.symbols++;
    }
    DlmFreeLists(&dlm);
    ElfFileFree(&dlm.elfLinkCtx);
    SymTabFree(&table);
    return out;
}

// main takes symbol index 1, so the first extra symbol is index 2, the number that relocations in
// the cases below use. main lies at 0x110, 0x10 into the text.
elfb::Layout module_with(std::vector<Sym> extra, std::vector<Rela> relas)
{
    elfb::Layout layout;
    layout.syms = {{"main", elfb::kTextAddr + 0x10}};
    layout.syms.insert(layout.syms.end(), extra.begin(), extra.end());
    layout.relas = std::move(relas);
    return layout;
}

TEST_F(LinkerTest, SymbolListHoldsGlobalFunctionsAndObjectsInOrder)
{
    in_task([] {
        std::vector<uint8_t> img = elfb::kernel_image(kKernel);
        SYM_TABLE t;
        ASSERT_EQ(SymTabBuild(&t, img.data(), (UINT32)img.size()), 0u);
        // Of the five kernel symbols, the local function and the one without a type are dropped.
        ASSERT_EQ(t.numEntries, 3u);
        std::vector<std::string> names;
        for (SYM_ENTRY *e = t.symList; e; e = e->next) {
            names.push_back(e->name);
            // The stored size includes the terminating zero: 11 for rko_printf.
            EXPECT_EQ(e->size, strlen(e->name) + 1);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"rko_printf", "timer_create", "kdata"}));
        UINT32 v = 0;
        EXPECT_EQ(ResolveSymbol(&t, "kdata", &v), 0u);
        EXPECT_EQ(v, kData);
        EXPECT_EQ(ResolveSymbol(&t, "local_fn", &v), LOAD_ERR_UNRESOLVED);
        SymTabFree(&t);
    });
    EXPECT_EQ(kfx::log_count("symbol not found: local_fn"), 1) << kfx::log_dump();
}

TEST_F(LinkerTest, AddressLookupFindsNearestSymbolAtOrBelow)
{
    in_task([] {
        std::vector<uint8_t> img = elfb::kernel_image(kKernel);
        SYM_TABLE t;
        ASSERT_EQ(SymTabBuild(&t, img.data(), (UINT32)img.size()), 0u);
        // Lookup has no upper bound: 0xFFFFFFF0 still belongs to kdata, the highest symbol. One
        // byte below rko_printf, the lowest, there is nothing to return.
        struct { UINT32 addr; const char *name; UINT32 offset; } cases[] = {
            {kPrintf, "rko_printf", 0},
            {kPrintf + 0x20, "rko_printf", 0x20},
            {kTimer + 4, "timer_create", 4},
            {0xFFFFFFF0u, "kdata", 0xFFFFFFF0u - kData},
            {kPrintf - 1, nullptr, 0},
        };
        for (const auto &c : cases) {
            // A start value that no case expects, so an offset that was not written shows up.
            UINT32 off = 0xDEAD;
            const SYM_ENTRY *e = SymTabLookupAddr(&t, c.addr, &off);
            if (c.name == nullptr) {
                EXPECT_EQ(e, nullptr) << std::hex << c.addr;
                continue;
            }
            ASSERT_NE(e, nullptr) << std::hex << c.addr;
            EXPECT_STREQ(e->name, c.name);
            EXPECT_EQ(off, c.offset);
        }
        // A null table gives null, here with a null offset pointer as well.
        EXPECT_EQ(SymTabLookupAddr(nullptr, kPrintf, nullptr), nullptr);
        SymTabFree(&t);
    });
}

TEST_F(LinkerTest, KernelImageThatCannotGiveSymbolsIsRefused)
{
    // One image per reason for refusal: no ELF magic, machine 62 instead of 20, and a shared
    // object that has .dynsym but no .symtab. The fourth starts as a good image and is cut below.
    struct Case { std::vector<uint8_t> img; const char *log; } cases[] = {
        {std::vector<uint8_t>(100, 0), "Invalid kernel ELF"},
        {elfb::kernel_image(kKernel, 62), "Wrong CPU type in kernel ELF"},
        {elfb::build(elfb::Layout()), "Could not locate symbol section in kernel ELF"},
        {elfb::kernel_image(kKernel), "Invalid kernel ELF"},
    };
    // 40 bytes keep the magic but not the whole 52-byte header.
    cases[3].img.resize(40);  // cut inside its ELF header
    in_task([&] {
        for (auto &c : cases) {
            SYM_TABLE t;
            EXPECT_EQ(SymTabBuild(&t, c.img.data(), (UINT32)c.img.size()), LOAD_ERR_KERNEL_ELF) << c.log;
            // A refused build must still leave the table with an entry count of 0.
            EXPECT_EQ(t.numEntries, 0u);
        }
        SYM_TABLE t;
        EXPECT_EQ(SymTabBuild(&t, nullptr, 0), LOAD_ERR_KERNEL_ELF);
    });
    for (auto &c : cases)
        EXPECT_GE(kfx::log_count(c.log, "rkoInitSymTab"), 1) << c.log << kfx::log_dump();
}

// One relocation applied to one place. The symbol is added after main, so the relocation refers to
// it by index 2, and expect is the word or halfword found at place after the link.
struct RelocCase {
    const char *what;
    uint32_t type;
    Sym sym;                 // the relocation's symbol (name "" and shndx 0: none)
    uint32_t addend;
    uint32_t place;          // image offset
    uint32_t before;         // word at the place before
    uint32_t base;
    uint32_t width;          // 4 or 2
    uint32_t expect;
};

TEST_F(LinkerTest, RelocationsOfTheTable)
{
    const Sym printf_ = {"rko_printf", 0, 0, elfb::kFunc};
    const Sym kdata = {"kdata", 0, 0, elfb::kObject};
    const Sym local = {"g_local", 0x120, elfb::kTextIndex, elfb::kObject};
    const Sym none = {"", 0, 0, elfb::kNoType};
    // bl is a relative branch with the link bit set and an empty displacement. P is the board
    // address of the branch at image offset 0x108.
    const uint32_t bl = 0x48000001, P = kBase + 0x108;
    // ADDR16_HA adds 1 to the high half when bit 15 of the address is set, as the low half is
    // later added as a signed number: 0x00308000 gives 0x0031, but 0x01800120 gives 0x0180. REL24
    // stores target minus place: 0x130 - 0x108 = 0x28. Backwards, 0x00123450 - 0x01800108 masked
    // to the field is 0x02923348, so the word becomes 0x4A923349. From base 0x03000000 that
    // distance is beyond 0x02000000, so the target itself is stored and the absolute bit (2) set.
    RelocCase cases[] = {
        {"ADDR32 kernel", 1, printf_, 4, 0x100, 0, kBase, 4, kPrintf + 4},
        {"ADDR32 local", 1, local, 8, 0x104, 0, kBase, 4, kBase + 0x128},
        {"ADDR32 no name", 1, none, 0x44, 0x104, 0, kBase, 4, kBase + 0x44},
        {"RELATIVE", 22, none, 0x20, 0x100, 0, kBase, 4, kBase + 0x20},
        {"UADDR32 unaligned", 24, kdata, 1, 0x101, 0, kBase, 4, kData + 1},
        {"UADDR16 unaligned", 25, kdata, 0x12, 0x103, 0, kBase, 2, 0x8012},
        {"ADDR16_LO", 4, local, 0, 0x102, 0, kBase, 2, 0x0120},
        {"ADDR16_HI", 5, kdata, 0, 0x102, 0, kBase, 2, 0x0030},
        {"ADDR16_HA carries", 6, kdata, 0, 0x102, 0, kBase, 2, 0x0031},
        {"ADDR16_HA no carry", 6, local, 0, 0x102, 0, kBase, 2, 0x0180},
        {"REL24 backwards in reach", 10, printf_, 0, 0x108, bl, kBase, 4,
         (bl & ~0x3FFFFFCu) | ((kPrintf - P) & 0x3FFFFFCu)},
        {"REL24 forwards local", 10, {"helper", 0x130, elfb::kTextIndex}, 0, 0x108, 0x48000000, kBase, 4,
         0x48000028},
        {"REL24 absolute fallback", 10, printf_, 0, 0x108, bl, 0x03000000, 4, 0x48000003 | kPrintf},
        {"NONE leaves the place", 0, none, 0, 0x100, 0xCAFEF00D, kBase, 4, 0xCAFEF00D},
    };
    in_task([&] {
        for (const RelocCase &c : cases) {
            // Index 2 is used for the nameless symbol too, so those cases go through a real but
            // empty table entry and not through index 0.
            elfb::Layout layout = module_with({c.sym}, {{c.place, c.type, 2, c.addend}});
            // The aligned word around the place is set first. An unaligned place is then written
            // again at its own address, so that before lies exactly where the relocation works.
            elfb::put32(&layout.text[(c.place & ~3u) - elfb::kTextAddr], c.width == 2 ? 0 : c.before);
            if (c.place & 3)
                elfb::put32(&layout.text[c.place - elfb::kTextAddr], c.before);
            Linked l = link_file(elfb::build(layout), c.base);
            ASSERT_EQ(l.status, 0u) << c.what << " " << l.unres;
            const uint8_t *at = &l.image[c.place];
            // The 16-bit types own just two bytes, so the rest of the word is left out of the
            // comparison.
            uint32_t got = c.width == 4 ? elfb::get32(at) : (uint32_t)(at[0] << 8 | at[1]);
            EXPECT_EQ(got, c.expect) << c.what << std::hex << " got 0x" << got;
        }
    });
}

// A module with the status and the unresolved list its link must give. Each entry of the list ends
// in a semicolon, and an empty list means that the status alone tells the reason.
struct FailCase {
    const char *what;
    elfb::Layout layout;
    uint32_t base;
    UINT32 status;
    const char *unres;
};

TEST_F(LinkerTest, ModulesThatCannotBeLinked)
{
    const Sym printf_ = {"rko_printf", 0, 0, elfb::kFunc};
    // Section index 0xFFF1 marks an absolute symbol, so its value is not moved by the base.
    // 0x05000000 is out of reach both relative to 0x01800108 and as an absolute branch target,
    // which leaves no fallback.
    const Sym far = {"far_away", 0x05000000, 0xFFF1, elfb::kFunc};
    // Without main the list names DlmEntry, not main.
    elfb::Layout noMain;
    noMain.syms = {printf_};
    elfb::Layout rel = module_with({printf_}, {{0x100, 1, 2}});
    rel.rel = true;
    elfb::Layout badSymtab = module_with({}, {{0x100, 22, 0, 0}});
    // The image is 0x140 bytes long, so a 4-byte write at 0x13E would end at 0x142. At 0xFFFFFFFE
    // the end wraps to 2 in 32 bits, and a plain comparison of the end with the image size would
    // let it pass. Symbol 9 lies outside a table holding the null symbol and main. The two unknown
    // names are listed although no relocation uses them, since undefined symbols are reported on
    // their own.
    FailCase cases[] = {
        {"unknown kernel function", module_with({{"no_such_fn", 0, 0}}, {{0x108, 10, 2}}), kBase,
         LOAD_ERR_UNRESOLVED, "no_such_fn;"},
        {"two unknown", module_with({{"a_fn", 0, 0}, {"b_obj", 0, 0, elfb::kObject}}, {}), kBase,
         LOAD_ERR_UNRESOLVED, "a_fn;b_obj;"},
        {"REL section", rel, kBase, LOAD_ERR_REL_SECTION, ""},
        {"no main", noMain, kBase, LOAD_ERR_UNRESOLVED, "DlmEntry;"},
        {"unknown type", module_with({printf_}, {{0x100, 3, 2}}), kBase, LOAD_ERR_UNRESOLVED,
         "Unknown reloc type 0x00000003 for section .rela.dyn;"},
        {"REL24 without symbol", module_with({}, {{0x108, 10, 0}}), kBase, LOAD_ERR_UNRESOLVED,
         "R_PPC_REL24 no symbol!;"},
        {"REL24 too far", module_with({far}, {{0x108, 10, 2}}), kBase, LOAD_ERR_BRANCH_REACH, ""},
        {"offset outside image", module_with({printf_}, {{0x13E, 1, 2}}), kBase, LOAD_ERR_UNRESOLVED,
         "Relocation offset 0x0000013E outside the image for section .rela.dyn;"},
        {"offset wraps", module_with({printf_}, {{0xFFFFFFFEu, 1, 2}}), kBase, LOAD_ERR_UNRESOLVED,
         "Relocation offset 0xFFFFFFFE outside the image for section .rela.dyn;"},
        {"symbol index outside", module_with({}, {{0x100, 1, 9}}), kBase, LOAD_ERR_UNRESOLVED,
         "Relocation symbol 9 missing for section .rela.dyn;"},
    };
    in_task([&] {
        for (FailCase &c : cases) {
            Linked l = link_file(elfb::build(c.layout), c.base);
            EXPECT_EQ(l.status, c.status) << c.what;
            EXPECT_EQ(l.unres, c.unres) << c.what;
        }
    });
    EXPECT_GE(kfx::log_count("unresolved symbol: no_such_fn"), 1) << kfx::log_dump();
    EXPECT_GE(kfx::log_count("Absolute branch too large: 0x05000000"), 1);
}

TEST_F(LinkerTest, FileHeadersAreCheckedBeforeUse)
{
    elfb::Layout x86 = module_with({}, {});
    x86.machine = 62;
    elfb::Layout wide = module_with({}, {});
    wide.elfClass = 2;
    std::vector<uint8_t> good = elfb::build(module_with({}, {}));
    // Returns a copy of the good file with a few bytes replaced. The bytes must fit inside the
    // file, as nothing is resized.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        memcpy(&f[at], bytes.data(), bytes.size());
        return f;
    };
    // Offsets 28 and 32 hold the file positions of the program and section header tables. In the
    // program header at 52, + 16 is the file size and + 20 the memory size, where 1 is less than
    // the 0x140 bytes in the file. The file has six section headers at its end, so 40 * 5 back
    // from the end is the second one, .text, and + 20 is its size.
    struct Case { const char *what; std::vector<uint8_t> file; UINT32 status; } cases[] = {
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 51), LOAD_ERR_BAD_ELF},
        {"no magic", patched(0, {'X'}), LOAD_ERR_BAD_ELF},
        {"not PowerPC", elfb::build(x86), LOAD_ERR_NOT_PPC},
        {"64-bit class", elfb::build(wide), LOAD_ERR_NOT_PPC},
        {"program headers outside", patched(28, {0xFF, 0xFF, 0xFF, 0x00}), LOAD_ERR_BAD_ELF},
        {"section headers outside", patched(32, {0x7F, 0xFF, 0xFF, 0xF0}), LOAD_ERR_BAD_ELF},
        {"segment beyond file", patched(52 + 16, {0x00, 0x10, 0x00, 0x00}), LOAD_ERR_BAD_ELF},
        {"file size above memory size", patched(52 + 20, {0x00, 0x00, 0x00, 0x01}), LOAD_ERR_BAD_ELF},
        {"section beyond file", patched(good.size() - 40 * 5 + 20, {0x7F, 0, 0, 0}), LOAD_ERR_BAD_ELF},
    };
    in_task([&] {
        for (Case &c : cases)
            EXPECT_EQ(link_file(c.file).status, c.status) << c.what;
        // The unpatched file must link, which ties the refusals above to the changed bytes.
        Linked ok = link_file(good);
        EXPECT_EQ(ok.status, 0u);
        // The entry is an offset into the image, 0x110, without the base added.
        EXPECT_EQ(ok.entry, elfb::kTextAddr + 0x10);
        EXPECT_EQ(ok.symbols, 1u);
    });
    EXPECT_GE(kfx::log_count("Wrong CPU type in DLM file. This board uses a PowerPC processor."), 1);
    EXPECT_GE(kfx::log_count("InitLinker: Received ELF size (51) less that expected size (52)"), 1);
}

TEST_F(LinkerTest, IdentityRecordIsReadFromItsSection)
{
    QZIDREC want;
    memset(&want, 0, sizeof want);
    want.idhdr.bcount = QZID_HDR_SIZE;
    strcpy(want.idhdr.mname, "mtp");
    elfb::Layout layout;
    // The record is stored as the raw bytes of the struct, in a section found by its name.
    layout.extra = {{".rkoinfo", std::vector<uint8_t>((const uint8_t *)&want, (const uint8_t *)&want + 256)}};
    std::vector<uint8_t> with = elfb::build(layout);
    std::vector<uint8_t> without = elfb::build(elfb::Layout());
    QZIDREC got;
    EXPECT_EQ(qzElfMemGetIdrec(with.data(), (UINT32)with.size(), &got), 0u);
    EXPECT_EQ(memcmp(&got, &want, sizeof got), 0);
    EXPECT_EQ(qzElfMemGetIdrec(without.data(), (UINT32)without.size(), &got), 1u);
    // 60 bytes hold the whole ELF header, but the section header table it points to lies past the
    // end.
    EXPECT_EQ(qzElfMemGetIdrec(with.data(), 60, &got), 1u);
    // One byte short of the 256-byte record is refused, not filled up.
    layout.extra[0].second.resize(255);
    std::vector<uint8_t> shortRec = elfb::build(layout);
    EXPECT_EQ(qzElfMemGetIdrec(shortRec.data(), (UINT32)shortRec.size(), &got), 1u);
}

}  // namespace
