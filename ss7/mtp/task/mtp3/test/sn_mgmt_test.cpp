// The SnMngmt codec: golden header and field offsets, every element read back as written, the
// host framing and the board framing with short messages refused.

#include "mtp3/sn_mgmt.h"

#include "ss_testrt.h"

#include <cstring>
#include <vector>

namespace {

// Pins the octet layout of SnMngmt images with literal offsets, then checks that encoding and
// decoding undo each other, and last that the framings around the image refuse short input. The
// tests start from a zeroed configuration request with distinct header values, so a misplaced
// field or a stray octet shows up. Images are high octet first and of fixed length, whatever the
// element. Host frames are plain arrays, while the message tests need the runtime fixture for
// buffers and recorded posts.
SnMngmt cfgOf(S16 elmnt)
{
    SnMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SN_MGMT_LEN;
    m.hdr.msgType = TCFG;
    m.hdr.version = 2;
    m.hdr.seqNmb = 0x1234;
    m.hdr.entId.ent = 21;
    m.hdr.entId.inst = 1;
    m.hdr.elmId = {elmnt, 7, -3, 1};
    return m;
}

// Every octet of the element's area set from a counter: what the codec carries comes back.
template <typename T> void fillPattern(T &area, U8 seed)
{
    // Steps of 7 wrap modulo 256 without repeating a value within 256 octets, so a shifted field
    // is noticed; seed 3 gives 3, 10, 17. Padding is written as well, so whole structures can't be
    // compared after decoding.
    U8 *p = reinterpret_cast<U8 *>(&area);
    for (size_t i = 0; i < sizeof area; i++)
        p[i] = static_cast<U8>(seed + i * 7);
}

TEST(SnMngmtImg, HeaderAndGeneralFieldsAtTheirOffsets)
{
    SnMngmt m = cfgOf(STGEN);
    SnGenCfg &c = m.t.cfg.sp;
    c.spCode1 = 0x11223344;
    c.nmbDLSap = 0x0102;
    c.masks[7] = 0xA0B0C0D0;
    c.rteTimeRes = 0x0506;
    c.tmr.tResync = {1, 0, 0x0708};
    c.sm.dstProcId = 0x0A0B;
    c.sm.selector = 2;
    c.sm.bufLen = 0x0C0D;
    c.transparentMode = 1;
    U8 img[SN_MGMT_LEN];
    snMngmtToImg(&m, img);
    // Multi-octet fields are high octet first: the length 1060 is 04 24, and the signed instance
    // -3 is FF FD.
    const U8 hdr[20] = {0x04, 0x24, 1, 2, 0x12, 0x34, 0, 0, 21, 1, 0, 0, 0, 1, 0, 7, 0xFF, 0xFD, 0, 1};
    EXPECT_EQ(memcmp(img, hdr, 20), 0);
    EXPECT_EQ(std::vector<U8>(img + 20, img + 24), (std::vector<U8>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(img[32], 1);
    EXPECT_EQ(img[33], 2);
    EXPECT_EQ(std::vector<U8>(img + 72, img + 76), (std::vector<U8>{0xA0, 0xB0, 0xC0, 0xD0}));
    EXPECT_EQ(img[82], 5);
    EXPECT_EQ(img[83], 6);
    // Timers take four octets from 84 on, so ten of them before this one give 84 + 40 = 124. The
    // enable flag comes first and the value fills the last two octets.
    EXPECT_EQ(img[124], 1); // tResync, the eleventh timer
    EXPECT_EQ(img[126], 7);
    EXPECT_EQ(img[127], 8);
    EXPECT_EQ(img[128], 0x0A);
    EXPECT_EQ(img[141], 2);
    EXPECT_EQ(img[142], 0x0C);
    EXPECT_EQ(img[146], 1);
    // img starts uninitialised, so these zeros prove that the encoder clears the tail that a short
    // area leaves.
    for (int i = 148; i < SN_MGMT_LEN; i++)
        ASSERT_EQ(img[i], 0) << i;
}

TEST(SnMngmtImg, DLSapAndLinkSetOffsets)
{
    SnMngmt m = cfgOf(STDLSAP);
    SnDLSapCfg &d = m.t.cfg.dlSap;
    d.tst[15] = 0x99;
    d.tmr.t44 = {1, 0, 0x0102};
    d.spId = 0x0304;
    d.traceData = 1;
    U8 img[SN_MGMT_LEN];
    snMngmtToImg(&m, img);
    // The test pattern begins at octet 52, so its index 15 falls on 67.
    EXPECT_EQ(img[67], 0x99);
    EXPECT_EQ(img[160], 1);
    EXPECT_EQ(img[162], 1);
    EXPECT_EQ(img[163], 2);
    EXPECT_EQ(img[178], 3);
    EXPECT_EQ(img[179], 4);
    EXPECT_EQ(img[182], 1);

    SnMngmt s = cfgOf(STLNKSET);
    s.t.cfg.lnkSet.nmbCmbLnkSet = 256;
    s.t.cfg.lnkSet.cmbLnkSet[255] = {0xABCD, 9};
    snMngmtToImg(&s, img);
    EXPECT_EQ(img[34], 1);
    EXPECT_EQ(img[35], 0);
    // Entries take four octets from 36 on: 36 + 255 * 4 = 1056. This entry ends at 1059, the last
    // octet of the image, so the area has no room to grow.
    EXPECT_EQ(img[1056], 0xAB);
    EXPECT_EQ(img[1057], 0xCD);
    EXPECT_EQ(img[1058], 9);
}

struct Elmnt {
    S16 elmnt;
    size_t areaSize;
};

class SnMngmtRoundTrip : public ::testing::TestWithParam<Elmnt> {};

TEST_P(SnMngmtRoundTrip, WhatIsWrittenIsReadBack)
{
    SnMngmt m = cfgOf(GetParam().elmnt);
    switch (GetParam().elmnt) {
    case STGEN: fillPattern(m.t.cfg.sp, 1); break;
    case STNSAP: fillPattern(m.t.cfg.nSap, 2); break;
    case STDLSAP:
    // Both elements share the one dlSap area, so they are filled and checked alike.
    case STDLSAP_ACT: fillPattern(m.t.cfg.dlSap, 3); break;
    case STLNKSET: fillPattern(m.t.cfg.lnkSet, 4); break;
    case STROUT: fillPattern(m.t.cfg.rout, 5); break;
    }
    U8 img[SN_MGMT_LEN], img2[SN_MGMT_LEN];
    snMngmtToImg(&m, img);
    SnMngmt back;
    snMngmtFromImg(img, &back);
    // the image of what was read is the image of what was written, and the fields carried
    // compare equal
    snMngmtToImg(&back, img2);
    // Equal images alone would also result if the codec left a field out in both directions. The
    // field comparisons below catch that for the fields they sample.
    EXPECT_EQ(memcmp(img, img2, SN_MGMT_LEN), 0);
    EXPECT_EQ(back.hdr.seqNmb, 0x1234);
    // The instance must come back sign-extended, not as 65533.
    EXPECT_EQ(back.hdr.elmId.elmntInst2, -3);
    switch (GetParam().elmnt) {
    case STGEN:
        EXPECT_EQ(back.t.cfg.sp.spCode2, m.t.cfg.sp.spCode2);
        EXPECT_EQ(back.t.cfg.sp.tmr.t27.val, m.t.cfg.sp.tmr.t27.val);
        EXPECT_EQ(back.t.cfg.sp.sm.route, m.t.cfg.sp.sm.route);
        break;
    case STDLSAP:
    case STDLSAP_ACT:
        EXPECT_EQ(memcmp(back.t.cfg.dlSap.tst, m.t.cfg.dlSap.tst, SN_TST_LEN), 0);
        EXPECT_EQ(back.t.cfg.dlSap.tmr.t23.val, m.t.cfg.dlSap.tmr.t23.val);
        EXPECT_EQ(back.t.cfg.dlSap.portType, m.t.cfg.dlSap.portType);
        break;
    case STLNKSET:
        EXPECT_EQ(back.t.cfg.lnkSet.cmbLnkSet[100].cmbLnkSetId,
                  m.t.cfg.lnkSet.cmbLnkSet[100].cmbLnkSetId);
        break;
    case STROUT:
        EXPECT_EQ(back.t.cfg.rout.tmr.t30.val, m.t.cfg.rout.tmr.t30.val);
        EXPECT_EQ(back.t.cfg.rout.ssf, m.t.cfg.rout.ssf);
        break;
    case STNSAP:
        EXPECT_EQ(back.t.cfg.nSap.opc, m.t.cfg.nSap.opc);
        EXPECT_EQ(back.t.cfg.nSap.mem.pool, m.t.cfg.nSap.mem.pool);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Elements, SnMngmtRoundTrip,
                         ::testing::Values(Elmnt{STGEN, 0}, Elmnt{STNSAP, 0}, Elmnt{STDLSAP, 0},
                                           Elmnt{STDLSAP_ACT, 0}, Elmnt{STLNKSET, 0},
                                           Elmnt{STROUT, 0}));

TEST(SnMngmtImg, UnknownElementCarriesTheHeaderOnly)
{
    SnMngmt m = cfgOf(99);
    // The area is filled with a nonzero pattern, so the zeros expected below can't simply be
    // copied from an empty structure.
    fillPattern(m.t.cfg.lnkSet, 9);
    U8 img[SN_MGMT_LEN];
    snMngmtToImg(&m, img);
    for (int i = 20; i < SN_MGMT_LEN; i++)
        ASSERT_EQ(img[i], 0);
}

TEST(SnMngmtFrame, HostFrameAndShortFrame)
{
    SnMngmt m = cfgOf(STROUT);
    m.t.cfg.rout.dpc = 0x3003;
    // The image starts after four octets here but after three in a message, hence one octet more
    // than SN_MGMT_MSG.
    U8 f[SN_MGMT_MSG + 1];
    snMngmtFrame(EVTSNMILSNCFGREQ, &m, f);
    // The event goes low octet first, unlike the fields in the image: 60 is 3C 00 00 00.
    EXPECT_EQ(f[0], 60);
    EXPECT_EQ(f[1] | f[2] | f[3], 0);
    // The route's DPC takes octets 20 to 23 of the image, so 0x3003 has its low octet at 23.
    EXPECT_EQ(f[4 + 23], 0x03);
    Event e = 0;
    SnMngmt back;
    ASSERT_EQ(snMngmtUnframe(f, sizeof f, &e, &back), ROK);
    EXPECT_EQ(e, 60);
    EXPECT_EQ(back.t.cfg.rout.dpc, 0x3003u);
    EXPECT_EQ(snMngmtUnframe(f, sizeof f - 1, &e, &back), RFAILED);
}

class SnMngmtMsg : public sstest::SsTest {};

TEST_F(SnMngmtMsg, ShorterThanItsFramingIsRefusedUnread)
{
    std::vector<U8> bytes(SN_MGMT_MSG - 1, 0);
    Buffer *m = make(bytes);
    SnMngmt out;
    EXPECT_EQ(snUnpkMngmt(m, &out), RFAILED);
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    EXPECT_EQ(len, SN_MGMT_MSG - 1); // nothing taken off
    // The unpackers leave the message with the caller, refused or not, so it is freed here and
    // after the successful calls below.
    SPutMsg(m);
}

TEST_F(SnMngmtMsg, StatisticsRequestTakesItsOwnShorterFraming)
{
    std::vector<U8> f(SN_STS_MSG, 0);
    f[3 + 2] = TSTS;       // msgType
    f[3 + 13] = STDLSAP;  // elmnt
    // The low octet of the two-octet element at 12 and 13; the high one stays 0.
    f[3 + 36] = 0x01;     // action 0x0102
    f[3 + 37] = 0x02;
    Buffer *m = make(f);
    SnMngmt out;
    Action a = 0;
    ASSERT_EQ(snUnpkMngmtSts(m, &out, &a), ROK);
    SPutMsg(m);
    EXPECT_EQ(out.hdr.msgType, TSTS);
    EXPECT_EQ(out.hdr.elmId.elmnt, STDLSAP);
    EXPECT_EQ(a, 0x0102);
    // One octet less is already too short, which pins SN_STS_MSG as the exact minimum.
    f.pop_back();
    m = make(f);
    EXPECT_EQ(snUnpkMngmtSts(m, &out, &a), RFAILED);
    SPutMsg(m);
}

TEST_F(SnMngmtMsg, PackedConfirmationIsTheFramingAndTheImage)
{
    SnMngmt m = cfgOf(STNSAP);
    m.t.cfg.nSap.opc = 0x01020304;
    Pst p{};
    ASSERT_EQ(snPkMngmt(&p, EVTSNMILSNCFGCFM, &m), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    // Checks the number itself and not the constant, since the receiver tells messages apart by
    // it.
    EXPECT_EQ(rec.posts[0].pst.event, 61);
    const std::vector<U8> &c = rec.posts[0].content;
    ASSERT_EQ(c.size(), static_cast<size_t>(SN_MGMT_MSG));
    // Three framing octets come first, then opc at octets 40 to 43 of the image.
    EXPECT_EQ(std::vector<U8>(c.begin() + 3 + 40, c.begin() + 3 + 44),
              (std::vector<U8>{1, 2, 3, 4}));
    // The recorded octets go back through the unpacker, so both directions must agree on the
    // framing.
    Buffer *b = make(c);
    SnMngmt back;
    ASSERT_EQ(snUnpkMngmt(b, &back), ROK);
    SPutMsg(b);
    EXPECT_EQ(back.t.cfg.nSap.opc, 0x01020304u);
}

} // namespace
