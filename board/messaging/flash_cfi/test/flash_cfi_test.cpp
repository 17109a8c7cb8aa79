// The flash driver against the flash model in both command-set personalities: detection,
// program, erase and verify, the error paths, and the table of contents.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <vector>

#include "kfixture.h"
#include "plat/models.h"
#include "plat/regmap/cfi_flash.h"
#include "rko/flash.h"
#include "rko/nobj.h"
#include "rko/sysinfo.h"

namespace {

// Runs the flash driver in a kernel task against a simulated device, once per command set and bus
// width under test. SetUp configures the model and clears these counters; on_board then starts the
// flash component and runs the test body in the same task, and most expectations are checked once
// it has returned. The model is also read, loaded and made to fail directly through the plat_flash
// calls, so results are compared with what the device holds and not just with what the driver
// reports.
int g_erase_progress, g_burn_progress, g_verify_progress;

}  // namespace

// The board manager sends these; here they are counted.
extern "C" void flash_erase_progress(void) { g_erase_progress++; }
extern "C" void flash_burn_progress(void) { g_burn_progress++; }
extern "C" void flash_verify_progress(void) { g_verify_progress++; }

namespace {

// One simulated device: cmdset is what detection must report as the vendor, and width is the bus
// width in bytes.
struct Personality {
    const char *name;
    uint32_t cmdset, width;
};

const Personality kIntel = {"intel", CFI_CMDSET_INTEL_EXT, 4};
const Personality kAmd = {"amd", CFI_CMDSET_AMD_STD, 4};

// Found by GoogleTest when it prints a parameter; a width of 4 shows as intel_x32.
void PrintTo(const Personality &p, std::ostream *os) { *os << p.name << "_x" << p.width * 8; }

// The i >> 9 term makes bytes 512 apart differ: with seed 0, byte 0 is 0 and byte 512 is 1.
// Without it the data would repeat every 256 bytes, and a block written to the wrong place could
// still compare equal.
std::vector<uint8_t> pattern(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> v(size);
    for (uint32_t i = 0; i < size; i++)
        v[i] = (uint8_t)(i * 7 + seed + (i >> 9));
    return v;
}

// Reads the model without going through the driver, so the answer does not depend on the mode the
// device was left in.
std::vector<uint8_t> peek(uint32_t off, uint32_t len)
{
    std::vector<uint8_t> v(len);
    plat_flash_peek(off, v.data(), len);
    return v;
}

class FlashTest : public kfx::KernelTest, public ::testing::WithParamInterface<Personality> {
protected:
    void SetUp() override
    {
        kfx::KernelTest::SetUp();
        PLAT_BOARD_CFG cfg;
        cfg.flash_cmdset = GetParam().cmdset;
        cfg.flash_width = GetParam().width;
        ASSERT_EQ(plat_flash_configure(cfg), 0);
        // The counters are globals and outlive a single test, so each test has to start them from
        // zero.
        g_erase_progress = g_burn_progress = g_verify_progress = 0;
    }
    // Runs `body` in a task after the flash component's start-up.
    void on_board(std::function<void()> body)
    {
        // flash_init also runs detection, so a body can program and erase straight away. Bodies
        // hand results back through captured references, which the tests read after run() returns.
        kfx::spawn_fn("flash", 10, [body] {
            if (sysinfoGet() == nullptr)
                sysi_init();  // the fixture boots without the block
            flash_init(nullptr);
            body();
        });
        kfx::run();
    }
};

// Detection is run a second time here, on top of the one in flash_init, so it must also work with
// a sector table already in place.
TEST_P(FlashTest, DetectionDescribesTheDevice)
{
    QZFLASH_CFI_INFO info{};
    UINT32 found = 0;
    on_board([&] {
        found = qzFlashDetectCFI();
        qzFlashGetInfo(&info);
    });
    ASSERT_EQ(found, 1u);
    const QZFLASH_DESCRIPTION *d = qzFlashGetDescription();
    EXPECT_EQ(info.busWidth, GetParam().width);
    EXPECT_EQ(info.vendor, GetParam().cmdset);
    EXPECT_EQ(info.devSize, 25u);
    // The running total proves the table has no gaps or overlaps, and its final value proves no
    // sector was lost.
    uint32_t total = 0;
    for (uint32_t i = 0; i < d->numSectors; i++) {
        EXPECT_EQ(d->sectorStartOffset[i], total) << i;
        total += d->sectorSize[i];
    }
    EXPECT_EQ(total, CFI_FLASH_SIZE);
    if (GetParam().cmdset == CFI_CMDSET_INTEL_EXT) {
        EXPECT_EQ(info.maxBytes, 256u);
        EXPECT_EQ(d->numSectors, 256u);
        EXPECT_EQ(info.blockEraseTout, 16384u);  // 2^10 ms * 2^4
        EXPECT_EQ(info.bufferWriteTout, 5u);     // 2^8 us * 2^4 = 4096 us, rounded up
    } else {
        EXPECT_EQ(info.maxBytes, 64u);
        // Eight 8 KiB sectors make 64 KiB and 511 sectors of 64 KiB make 32704 KiB, together the
        // 32768 KiB of the device.
        EXPECT_EQ(d->numSectors, 519u);
        EXPECT_EQ(d->sectorSize[0], 0x2000u);
        EXPECT_EQ(d->sectorSize[8], 0x10000u);
    }
    // the device is back in read mode: the array reads erased
    EXPECT_EQ(qzFlashRead32(0x100, 0), 0xFFFFFFFFu);
}

// One table, run on both personalities: burn, read back, erase.
TEST_P(FlashTest, ProgramEraseVerifyTable)
{
    struct Case {
        const char *what;
        uint32_t offset, size;
        bool preload;       // the area holds other data first
        uint32_t status;
    };
    // The rows share one device and run in order. The last one covers 0xFFF000 to 0x1001000 and so
    // burns over the kernel written by the row before it. Both show that a burn may enter the
    // protected section, which qzFlashEraseArea refuses.
    const Case cases[] = {
        {"small image in one sector", 0x40000, 1000, false, 0},
        {"image over several sectors", 0x100000, 0x5A000, false, 0},
        {"odd length", 0x200000, 0x1003, false, 0},
        {"over old contents", 0x300000, 0x30000, true, 0},
        {"exactly 4 MiB", 0x400000, 0x400000, false, 0},
        {"4 MiB + 1", 0x900000, 0x400001, false, QZFLASH_ERR_TOO_BIG},
        {"a new kernel in the protected section", 0x1000000, 0x1000, false, 0},
        {"across the protected section's start", 0xFFF000, 0x2000, false, 0},
    };
    on_board([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<uint8_t> img = pattern(c.size, c.offset >> 12);
            // Loaded straight into the model. Programming cannot turn the 0 bits of 0x5A back into
            // 1, so the image can match only if the area was erased first.
            if (c.preload) {
                std::vector<uint8_t> junk(c.size, 0x5A);
                plat_flash_load(c.offset, junk.data(), c.size);
            }
            // Taken after the preload and capped at 64 KiB; a refused burn is compared against
            // this.
            std::vector<uint8_t> before = peek(c.offset, c.size < 0x10000 ? c.size : 0x10000);
            UINT32 status = qzflash_burn(img.data(), c.offset, c.size);
            EXPECT_EQ(status, c.status);
            if (c.status == 0)
                EXPECT_TRUE(peek(c.offset, c.size) == img);
            else
                EXPECT_TRUE(peek(c.offset, before.size()) == before) << "refused burn changed flash";
            // the device is left in read mode either way
            EXPECT_EQ(qzFlashRead8(c.offset, 0), peek(c.offset, 1)[0]);
        }
    });
    // Totals over the whole table, so this shows that each phase reports progress, not how often.
    EXPECT_GT(g_erase_progress, 0);
    EXPECT_GT(g_burn_progress, 0);
    EXPECT_GT(g_verify_progress, 0);
}

// Eight groups over 4 MiB come to 512 KiB for each report; the range 7 to 9 allows for one more or
// less. Verification is expected to report once for the whole image.
TEST_P(FlashTest, AFourMiBBurnReportsAboutEightGroupsAPhase)
{
    std::vector<uint8_t> img = pattern(0x400000, 3);
    // Starts as a failure value, so a body that never ran could not pass for a successful burn.
    UINT32 status = 1;
    on_board([&] { status = qzflash_burn(img.data(), 0x800000, 0x400000); });
    ASSERT_EQ(status, 0u);
    EXPECT_GE(g_erase_progress, 7);
    EXPECT_LE(g_erase_progress, 9);
    EXPECT_EQ(g_burn_progress, g_erase_progress);
    EXPECT_EQ(g_verify_progress, 1);
}

// The area's end is exclusive: 0x40000 to 0x60000 must be erased up to its last 16 bytes, while
// the sector starting at 0x60000 keeps its zeros.
TEST_P(FlashTest, AnAreaEndingAtASectorStartLeavesThatSector)
{
    std::vector<uint8_t> junk(16, 0x00);
    const uint32_t next = 0x60000;  // a sector start in both geometries
    plat_flash_load(next, junk.data(), junk.size());
    plat_flash_load(next - 16, junk.data(), junk.size());
    UINT32 status = 1;
    on_board([&] { status = qzFlashEraseArea(0x40000, next - 0x40000); });
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(peek(next - 16, 16), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(peek(next, 16), junk);
}

TEST_P(FlashTest, EraseAreaRefusesTooLargeAndProtectedAreas)
{
    UINT32 big = 0, prot = 0, type = 0, pat = 0, patBig = 0;
    std::vector<uint8_t> before = peek(0x1000000, 0x100);
    on_board([&] {
        big = qzFlashEraseArea(0, CFI_FLASH_SIZE + 1);
        // Starts at 0x13FF000, in the last 0x1000 bytes of the protected section, and runs 0x1000
        // past its end at 0x1400000: overlapping the tail is enough to be refused.
        prot = qzFlashEraseArea(0x1000000 + 0x3FF000, 0x2000);  // last byte inside
        type = qzFlashEraseImage(10);
        // Ends at 0x1000100, so it would reach the first 0x100 bytes of the section, exactly the
        // bytes saved in before.
        pat = qzFlashWritePattern(0xFFFF00, 0x200, 0x00);      // into the section's start
        patBig = qzFlashWritePattern(0, CFI_FLASH_SIZE + 1, 0x00);
    });
    EXPECT_EQ(big, QZFLASH_ERR_AREA_SIZE);
    EXPECT_EQ(prot, QZFLASH_ERR_PROTECTED);
    EXPECT_EQ(pat, QZFLASH_ERR_PROTECTED);
    EXPECT_EQ(patBig, QZFLASH_ERR_AREA_SIZE);
    EXPECT_TRUE(peek(0x1000000, 0x100) == before);
    EXPECT_EQ(type, QZFLASH_ERR_IMAGE_TYPE);
    EXPECT_EQ(kfx::log_count("Invalid image type 10"), 1);
}

// The same fault surfaces at different points. The Intel style reads it from the status register
// right after programming; for the AMD style wait_ready reports ready without polling, so the bad
// data is noticed when the image is compared.
TEST_P(FlashTest, AnInjectedProgramErrorFailsTheBurn)
{
    std::vector<uint8_t> img = pattern(0x8000, 9);
    UINT32 status = 0;
    on_board([&] {
        plat_flash_inject_error(CFI_SR_PROGRAM_ERROR, 0);
        status = qzflash_burn(img.data(), 0x40000, img.size());
    });
    if (GetParam().cmdset == CFI_CMDSET_INTEL_EXT) {
        EXPECT_EQ(status, QZFLASH_ERR_LOCKING);  // bit 0x10
        EXPECT_EQ(kfx::log_count("Locking Error"), 1);
        EXPECT_EQ(kfx::log_count("Write Failed: Address: 0x00040000"), 1);
    } else {
        EXPECT_EQ(status, QZFLASH_ERR_VERIFY);   // the AMD style shows it at verification
        EXPECT_EQ(kfx::log_count("Write Failed:Address:0x00040000"), 1);
    }
    // Shows that the injected fault hit one operation and that the burn did not go on to further
    // failing ones.
    EXPECT_EQ(plat_flash_counts().failed, 1u);
}

TEST_P(FlashTest, AnInjectedEraseErrorFailsTheBurn)
{
    // Zeros in the sector give the erase something to remove, so its failure cannot be hidden by
    // an area that was already blank.
    std::vector<uint8_t> junk(16, 0x00);
    plat_flash_load(0x40000, junk.data(), junk.size());
    std::vector<uint8_t> img = pattern(0x100, 1);
    UINT32 status = 0;
    on_board([&] {
        plat_flash_inject_error(CFI_SR_ERASE_ERROR, 1);
        status = qzflash_burn(img.data(), 0x40000, img.size());
    });
    EXPECT_EQ(status, GetParam().cmdset == CFI_CMDSET_INTEL_EXT ? QZFLASH_ERR_ERASE
                                                                 : QZFLASH_ERR_TOO_BIG);
    EXPECT_EQ(kfx::log_count("Failed to erase sector"), 1);
}

// The generator puts the personality's name in the test name, which then ends in /intel or /amd.
INSTANTIATE_TEST_SUITE_P(BothCommandSets, FlashTest, ::testing::Values(kIntel, kAmd),
                         [](const auto &i) { return std::string(i.param.name); });

// ---- Intel-style specifics and bus widths ----------------------------------------------------

class FlashWidthTest : public FlashTest {};

// The info comes from the detection inside flash_init. A length of 0x3001 leaves one byte over at
// widths 2 and 4, so the last bus word has to be filled up with 0xFF there.
TEST_P(FlashWidthTest, TheQueryIsFoundAtTheDevicesWidthAndBurnsWork)
{
    QZFLASH_CFI_INFO info{};
    std::vector<uint8_t> img = pattern(0x3001, 4);
    UINT32 status = 1;
    on_board([&] {
        qzFlashGetInfo(&info);
        status = qzflash_burn(img.data(), 0x80000, img.size());
    });
    EXPECT_EQ(info.busWidth, GetParam().width);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(peek(0x80000, img.size()) == img);
}

// A fixture class of its own keeps these four devices from running every FlashTest case as well.
INSTANTIATE_TEST_SUITE_P(Widths, FlashWidthTest,
                         ::testing::Values(Personality{"intel8", 1, 1}, Personality{"intel16", 1, 2},
                                           Personality{"amd8", 2, 1}, Personality{"amd16", 2, 2}),
                         [](const auto &i) { return std::string(i.param.name); });

class FlashIntelTest : public FlashTest {};

// Intel style only, because the AMD path never polls and could not time out. The model never shows
// ready, so wait_ready uses up its polls and the time-out code has to survive the error-bit
// checks.
TEST_P(FlashIntelTest, ADeviceThatStaysBusyTimesOut)
{
    UINT32 status = 0;
    on_board([&] {
        plat_flash_set_stuck_busy(1);
        status = qzFlashSectorErase(3);
        plat_flash_set_stuck_busy(0);
    });
    EXPECT_EQ(status, QZFLASH_ERR_TIMEOUT);
}

TEST_P(FlashIntelTest, ErrorBitsCountEvenWhenTheDeviceIsReady)
{
    // Vpp low on a word program: the device finishes at once, the bit still fails it
    UINT32 status = 0;
    // Calls the word program directly, so the code under test is the one qzFlashFullStatusCheck
    // returns, with no burn logic in between.
    on_board([&] {
        plat_flash_inject_error(CFI_SR_VPP_LOW, 0);
        status = qzFlashCfiWrite(0x1000, 0x12345678);
    });
    EXPECT_EQ(status, QZFLASH_ERR_VPP);
    EXPECT_EQ(kfx::log_count("Vpp Low Error"), 1);
}

// ---- the table of contents ---------------------------------------------------------------------

class FlashTocTest : public FlashTest {};

TEST_P(FlashTocTest, WithoutATableTheDefaultIsBuiltAndNothingIsWritten)
{
    // An empty body is enough, since everything checked below is done by flash_init.
    on_board([] {});
    SYSINFO *si = sysinfoGet();
    ASSERT_NE(si->flash.flash_toc, nullptr);
    EXPECT_EQ(si->flash.toc_source, QZFLASH_TOC_SRC_DEFAULT);
    EXPECT_EQ(si->flash.type, 13u);
    EXPECT_EQ(si->flash.algorithm, 4u);
    EXPECT_EQ(si->flash.size, 32768u);
    EXPECT_EQ(si->flash.base_addr, 0xFE000000u);
    QZFLASH_TOC *toc = si->flash.flash_toc;
    EXPECT_EQ(nobj_find(NOBJ_MEMORY, QZFLASH_TOC_NAME), toc);
    EXPECT_EQ(be_get32(toc->tocId), QZFLASH_TOC_ID);
    EXPECT_EQ(be_get32(toc->tocSectionCount), 128u);
    struct Row {
        uint32_t index, owner, info, id, offset;
    };
    // Offsets are the flash size minus each section's distance from the end: 0x2000000 - 0x1800000
    // = 0x800000 for section 5.
    const Row rows[] = {{4, 0x10, 0x11, 0, 0}, {5, 0x10, 0x14, 1, 0x800000},
                        {2, 0x10, 0x12, 2, 0x1000000}, {1, 0x20, 0x21, 3, 0x1C00000}};
    for (const Row &r : rows) {
        const QZFLASH_TOC_SECTION &s = toc->section[r.index];
        EXPECT_EQ(s.sectionOwner, r.owner) << r.index;
        EXPECT_EQ(s.sectionInfo, r.info) << r.index;
        EXPECT_EQ(s.sectionIdIndex, r.id) << r.index;
        EXPECT_EQ(be_get32(s.sectionOffset), r.offset) << r.index;
        EXPECT_EQ(be_get32(s.sectionSize), 0x400000u) << r.index;
    }
    for (uint32_t i : {0u, 3u, 6u, 7u, 8u, 9u, 127u})
        EXPECT_EQ(toc->section[i].sectionOwner, 0u) << i;
    // The default table stays in memory; starting up must not program or erase anything.
    EXPECT_EQ(plat_flash_counts().programs, 0u);
    EXPECT_EQ(plat_flash_counts().erases, 0u);
    UINT32 start = 0, size = 0;
    // Section 1 is filled from its end: 0x1C00000 + 0x400000 - 0x100000 gives the start. Section 5
    // below ignores the image size and returns the whole section.
    qzFlashGetSectionInfo(1, 0x100000, &start, &size);
    EXPECT_EQ(start, 0x1C00000u + 0x300000u);
    EXPECT_EQ(size, 0x100000u);
    qzFlashGetSectionInfo(5, 0x100000, &start, &size);
    EXPECT_EQ(start, 0x800000u);
    EXPECT_EQ(size, 0x400000u);
}

TEST_P(FlashTocTest, ATableOfAnotherVersionIsIgnored)
{
    // An id word followed by version 2 in byte 4, the byte flash_init compares separately, placed
    // at the table's offset on this 32 MiB device.
    uint8_t head[8] = {'F', 'T', 'O', 'C', 2, 1, 0, 0};
    plat_flash_load(0x400000, head, sizeof head);
    on_board([] {});
    EXPECT_EQ(sysinfoGet()->flash.toc_source, QZFLASH_TOC_SRC_DEFAULT);
}

// Backs the model with a temporary file so that the flash contents outlive the kernel shutdown in
// the middle of the test.
TEST_P(FlashTocTest, AnUpdatedRecordIsReadBackAfterARestart)
{
    char path[] = "/tmp/flash_toc_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    PLAT_BOARD_CFG cfg;
    cfg.flash = path;
    cfg.flash_cmdset = GetParam().cmdset;
    ASSERT_EQ(plat_flash_configure(cfg), 0);
    QZIDREC rec{};
    rec.idhdr.bcount = 48;
    memcpy(rec.idhdr.mname, "newimage", 8);
    be_put32(rec.imagehdr.imagesize, 12345);
    UINT32 status = 1;
    // Image type 5 uses identity record 1 in the default table, which is why idrec[1] is compared
    // after the restart.
    on_board([&] { status = qzFlashUpdateTOC(&rec, 5); });
    ASSERT_EQ(status, 0u);

    // The model is configured with the same file again before flash_init runs, so the second start
    // finds the table that the first one wrote.
    kfx::shutdown();
    kfx::boot();
    ASSERT_EQ(plat_flash_configure(cfg), 0);
    on_board([] {});
    unlink(path);
    QZFLASH_TOC *toc = sysinfoGet()->flash.flash_toc;
    ASSERT_NE(toc, nullptr);
    EXPECT_EQ(sysinfoGet()->flash.toc_source, QZFLASH_TOC_SRC_FLASH);
    EXPECT_EQ(memcmp(&toc->idrec[1], &rec, sizeof rec), 0);
    // The update writes the whole table, so a record it did not replace must come back too.
    EXPECT_EQ(toc->idrec[0].idhdr.rectyp, QZID_RECTYP);  // the others kept
}

TEST_P(FlashTocTest, ATableCutShortByAResetIsNotTaken)
{
    // everything of a table but its id word, as a burn interrupted before its last step leaves it
    on_board([] {});
    // Copied by value before the shutdown, because the table lives in memory of the kernel being
    // shut down.
    QZFLASH_TOC copy = *sysinfoGet()->flash.flash_toc;
    // 0xFF is what erased flash reads, the state qzFlashUpdateTOC leaves the id word in until its
    // final write.
    memset(copy.tocId, 0xFF, 4);
    kfx::shutdown();
    kfx::boot();
    PLAT_BOARD_CFG cfg;
    cfg.flash_cmdset = GetParam().cmdset;
    ASSERT_EQ(plat_flash_configure(cfg), 0);
    plat_flash_load(0x400000, &copy, sizeof copy);
    on_board([] {});
    EXPECT_EQ(sysinfoGet()->flash.toc_source, QZFLASH_TOC_SRC_DEFAULT);
}

INSTANTIATE_TEST_SUITE_P(BothCommandSets, FlashTocTest, ::testing::Values(kIntel, kAmd),
                         [](const auto &i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Intel, FlashIntelTest, ::testing::Values(kIntel),
                         [](const auto &i) { return std::string(i.param.name); });

}  // namespace
