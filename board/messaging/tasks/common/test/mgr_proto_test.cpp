// The board manager's requests as a host tool sends them: an update with its checks, the burn
// with its progress, the identity record read back, and refused requests.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <vector>

#include "kfixture.h"
#include "mgr.h"
#include "plat/models.h"
#include "rko/sysinfo.h"
#include "rko/timer.h"

namespace {

using Msg = std::vector<uint8_t>;
std::vector<Msg> g_sent;

void capture(void *, const UINT8 *m, UINT32 len) { g_sent.emplace_back(m, m + len); }

Msg hdr(uint8_t cat, uint8_t cmd, size_t size)
{
    Msg m(size, 0);
    m[0] = 2;
    m[1] = 1;
    m[2] = cat;
    m[3] = cmd;
    m[4] = 1;
    return m;
}

Msg begin(uint32_t type, uint32_t size, uint16_t seq, const char *name)
{
    Msg m = hdr(1, 0x82, 18 + 256);
    be_put32(&m[8], type);
    be_put32(&m[12], size);
    be_put16(&m[16], seq);
    m[18] = 48;
    m[19] = 50;
    memcpy(&m[20], name, strlen(name));
    return m;
}

Msg data(uint32_t type, uint32_t offset, const Msg &bytes, uint16_t seq)
{
    Msg m = hdr(1, 0x83, 22 + bytes.size());
    be_put32(&m[8], type);
    be_put32(&m[12], offset);
    be_put32(&m[16], bytes.size());
    be_put16(&m[20], seq);
    memcpy(&m[22], bytes.data(), bytes.size());
    return m;
}

Msg done(uint32_t type, uint16_t sum, uint16_t seq)
{
    Msg m = hdr(1, 0x84, 16);
    be_put32(&m[8], type);
    be_put16(&m[12], sum);
    be_put16(&m[14], seq);
    return m;
}

uint32_t result(const Msg &m) { return m.size() >= 16 ? be_get32(&m[12]) : 0xFFFFFFFFu; }

class MgrTest : public kfx::KernelTest {
protected:
    void SetUp() override
    {
        kfx::Options o;
        o.ram_top = 0x06000000;
        kfx::boot(o);
        g_sent.clear();
    }
    // Sends each request in a task, after the flash start-up; the answers to each, in order.
    std::vector<std::vector<Msg>> exchange(const std::vector<Msg> &reqs,
                                           std::function<void()> prepare = nullptr)
    {
        std::vector<std::vector<Msg>> out;
        kfx::spawn_fn("$manager", 24, [&] {
            if (sysinfoGet() == nullptr)
                sysi_init();
            flash_init(nullptr);
            if (prepare)
                prepare();
            MGR_CTX ctx{};
            ctx.ctxId = MGR_CTX_ID;
            ctx.send = capture;
            for (const Msg &r : reqs) {
                g_sent.clear();
                mgr_handle_request(&ctx, r.data(), r.size());
                out.push_back(g_sent);
            }
            mgr_release(&ctx);
        });
        kfx::run();
        return out;
    }
};

TEST_F(MgrTest, AnUpdateIsBurntAndItsRecordReadsBack)
{
    Msg img(3000);
    for (size_t i = 0; i < img.size(); i++)
        img[i] = (uint8_t)(i * 13);
    Msg a(img.begin(), img.begin() + 1001), b(img.begin() + 1001, img.end());
    uint16_t sum = chkSum(chkSum(0, a.data(), a.size()), b.data(), b.size());
    Msg idreq = hdr(1, 0x81, 12);
    be_put32(&idreq[8], 5);
    Msg burn = hdr(1, 0x80, 8);
    auto r = exchange({begin(5, 3000, 7, "newimg"), data(5, 0, a, 8), data(5, 1001, b, 9),
                       done(5, sum, 10), burn, idreq});
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(r[i].size(), 1u) << i;
        EXPECT_EQ(result(r[i][0]), 0u) << i;
        EXPECT_EQ(r[i][0][4], 2u) << i;  // a reply
    }
    // burn: progress messages, then the reply
    ASSERT_GE(r[4].size(), 4u);
    EXPECT_EQ(r[4].front()[3], 0x85u);
    EXPECT_EQ(r[4].front()[4], 3u);
    EXPECT_EQ(result(r[4].back()), 0u);
    Msg flash(img.size());
    plat_flash_peek(0x800000, flash.data(), flash.size());
    EXPECT_TRUE(flash == img);
    ASSERT_EQ(r[5].size(), 1u);
    EXPECT_EQ(r[5][0].size(), 272u);
    EXPECT_EQ(memcmp(&r[5][0][18], "newimg", 6), 0);
    uint8_t id[4];
    plat_flash_peek(0x400000, id, 4);  // the table rewritten in flash
    EXPECT_EQ(memcmp(id, "FTOC", 4), 0);
}

TEST_F(MgrTest, RefusedRequests)
{
    Msg small(4, 1);
    Msg bad_chunk = data(5, 3000 - 10, Msg(100, 1), 1);  // beyond the announced image
    auto r = exchange({
        Msg(7, 2),                           // too short: no answer
        hdr(1, 0x80, 8),                     // burn without begin
        begin(2, 100, 0, "kernel"),          // the kernel's section takes updates too
        begin(10, 100, 0, "x"),              // no such image type
        begin(5, 3000, 0, "img"),
        data(5, 0, small, 2),                // skips sequence number 1
        bad_chunk,                           // offset + length outside the image
        data(5, 0, small, 1),
        done(5, 0x1234, 2),                  // not all data received
        hdr(9, 1, 8),                        // unknown category
    });
    EXPECT_TRUE(r[0].empty());
    EXPECT_EQ(result(r[1][0]), 0x13000005u);
    EXPECT_EQ(result(r[2][0]), 0u);
    EXPECT_EQ(result(r[3][0]), 0x13000008u);
    EXPECT_EQ(result(r[4][0]), 0u);
    EXPECT_EQ(result(r[5][0]), 0x13000009u);
    EXPECT_EQ(result(r[6][0]), 0x13000004u);
    EXPECT_EQ(result(r[7][0]), 0u);
    EXPECT_EQ(result(r[8][0]), 0x1300000Au);
    EXPECT_EQ(result(r[9][0]), 0x13000002u);
}

Msg image(size_t n, int seed)
{
    Msg img(n);
    for (size_t i = 0; i < n; i++)
        img[i] = (uint8_t)(i * 7 + seed);
    return img;
}

Msg idrec_req(uint32_t type)
{
    Msg m = hdr(1, 0x81, 12);
    be_put32(&m[8], type);
    return m;
}

Msg write_req(uint32_t offset, const Msg &bytes)
{
    Msg m = hdr(1, 2, 16 + bytes.size());
    be_put32(&m[8], offset);
    be_put16(&m[12], (uint16_t)bytes.size());
    memcpy(&m[16], bytes.data(), bytes.size());
    return m;
}

// The running kernel's section takes a new image like any other; only erasing an area and
// writing a pattern keep away from it.
TEST_F(MgrTest, ANewKernelImageIsBurntIntoItsSection)
{
    Msg img = image(5000, 3);
    uint16_t sum = chkSum(0, img.data(), img.size());
    auto r = exchange({begin(2, 5000, 0, "kernel-2"), data(2, 0, img, 1), done(2, sum, 2),
                       hdr(1, 0x80, 8), idrec_req(2)});
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(result(r[i][0]), 0u) << i;
    EXPECT_EQ(result(r[3].back()), 0u);
    Msg flash(img.size());
    plat_flash_peek(0x1000000, flash.data(), flash.size());
    EXPECT_TRUE(flash == img);
    ASSERT_EQ(r[4].size(), 1u);
    EXPECT_EQ(memcmp(&r[4][0][18], "kernel-2", 8), 0);
}

// A write is staged in a copy of the flash and reaches the flash with the next burn: only the
// sectors it changed are burnt.
TEST_F(MgrTest, WritesReachTheFlashWithTheBurn)
{
    Msg a = image(700, 1), b = image(300, 2);
    auto r = exchange({write_req(0x100010, a), write_req(0x1FFFF0, b), hdr(1, 0x80, 8),
                       hdr(1, 0x80, 8)});
    EXPECT_EQ(result(r[0][0]), 700u);
    EXPECT_EQ(result(r[1][0]), 300u);
    EXPECT_EQ(result(r[2].back()), 0u);
    EXPECT_EQ(result(r[3][0]), 0x13000005u);  // the burn ended the staging
    Msg got(700);
    plat_flash_peek(0x100010, got.data(), got.size());
    EXPECT_TRUE(got == a);
    got.resize(300);
    plat_flash_peek(0x1FFFF0, got.data(), got.size());
    EXPECT_TRUE(got == b);
    // the table of contents was not rewritten by raw writes
    uint8_t id[4];
    plat_flash_peek(0x400000, id, 4);
    EXPECT_NE(memcmp(id, "FTOC", 4), 0);
}

// A legacy section is staged in a copy of the whole flash: its image at its own offset, its
// record at its record offset, and image 3's section placed behind image 2.
TEST_F(MgrTest, ALegacySectionIsStagedAndPlacedInTheFlash)
{
    const uint32_t base = 0x1000000, idAt = 0x13FFF00;
    Msg img = image(4000, 5);
    uint16_t sum = chkSum(0, img.data(), img.size());
    Msg b = begin(2, 4000, 0, "legacy-2");
    // the record's image size, little-endian in a legacy section
    const uint32_t kImageSizeAt = 18 + QZID_HDR_SIZE + 4;
    b[kImageSizeAt] = 0xA0;
    b[kImageSizeAt + 1] = 0x0F;
    QZFLASH_TOC_SECTION s3{};
    auto r = exchange({b, data(2, 0, img, 1), done(2, sum, 2), hdr(1, 0x80, 8), idrec_req(2)},
                      [&] {
                          QZFLASH_TOC *toc = qzFlashGetTOC();
                          be_put32(toc->section[2].legacyFlags, QZFLASH_LEGACY);
                          be_put32(toc->section[2].legacyIdOffset, idAt);
                          QZFLASH_TOC_SECTION &t = toc->section[3];
                          t = toc->section[5];
                          t.sectionIdIndex = 1;
                          s3 = t;
                      });
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(result(r[i][0]), 0u) << i;
    EXPECT_EQ(result(r[3].back()), 0u);
    Msg flash(img.size());
    plat_flash_peek(base, flash.data(), flash.size());
    EXPECT_TRUE(flash == img);
    uint8_t name[8];
    plat_flash_peek(idAt + 2, name, sizeof name);
    EXPECT_EQ(memcmp(name, "legacy-2", 8), 0);
    // the table in flash has image 3 right behind image 2's record and image
    QZFLASH_TOC toc;
    plat_flash_peek(0x400000, &toc, sizeof toc);
    EXPECT_EQ(be_get32(toc.section[3].sectionOffset), base + 256 + 4000);
    EXPECT_EQ(be_get32(toc.section[3].legacyIdOffset), base + 4000);
    EXPECT_EQ(memcmp(&r[4][0][18], "legacy-2", 8), 0);
}

TEST_F(MgrTest, ChecksumFoldsCarriesAndAddsAnOddLastByte)
{
    const uint8_t b[] = {0xFF, 0xFF, 0x00, 0x02, 0x05};
    EXPECT_EQ(chkSum(0, b, 4), 0x0002u);  // 0xFFFF + 2 = 0x10001 -> 0x0002
    EXPECT_EQ(chkSum(0, b, 5), 0x0007u);
    EXPECT_EQ(chkSum(0xFFFF, b + 2, 2), 0x0002u);
}

}  // namespace

namespace {

MGR_CTX g_led_ctx;

TEST_F(MgrTest, LedToggleAnswersAfterItsPassesAndRefusesWhileBusy)
{
    Msg toggle = hdr(3, 0x80, 24);
    be_put32(&toggle[8], 100);
    be_put32(&toggle[12], 3);
    Msg zero = toggle;
    be_put32(&zero[12], 0);
    kfx::spawn_fn("$manager", 24, [&] {
        memset(&g_led_ctx, 0, sizeof g_led_ctx);
        g_led_ctx.ctxId = MGR_CTX_ID;
        g_led_ctx.send = capture;
        g_led_ctx.led_timer = timer_create(&g_led_ctx, mgr_led_timer);
        mgr_handle_request(&g_led_ctx, zero.data(), zero.size());
        mgr_handle_request(&g_led_ctx, toggle.data(), toggle.size());
        mgr_handle_request(&g_led_ctx, toggle.data(), toggle.size());
    });
    kfx::run();
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(result(g_sent[0]), 0x01000008u);
    EXPECT_EQ(result(g_sent[1]), 0x01000007u);
    kfx::advance_ms(450);  // on, off, on, off, on: still toggling
    EXPECT_EQ(g_sent.size(), 2u);
    kfx::advance_ms(200);
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(result(g_sent[2]), 0u);
    EXPECT_EQ(g_sent[2][2], 3u);
    EXPECT_EQ(g_led_ctx.led_stage, 0u);
    EXPECT_EQ(kfx::log_count("Invalid parameter (holdtime=100, passes=0)"), 1);
}

}  // namespace
