/*
 * Checks the wire images of the SS7 address and management records, then the digit, copy and print
 * helpers. One table pairs a filled record with its pack and unpack functions and the exact octets
 * expected, and both the round-trip test and the short-image test run over that same table.
 * Further cases feed images with impossible lengths or types, which unpacking must refuse, and
 * check that packing refuses such records as well.
 */
#include "ss7/cm_ss7.h"

#include "ss_pkrows.h"

#include <cstring>
#include <functional>
#include <string>

using sstest::content;
using sstest::Bytes;
using sstest::Row;
using sstest::rt;
using sstest::zeroed;

namespace {

class Ss7AddrTest : public sstest::PkRowsTest {};

// An address with each optional part present apart from the ssf, so that its image shows where the
// parts go. The ni flag changes one bit of that image, and the global title is also used alone as
// the format 4 row.
SpAddr fullAddr(bool ni)
{
    SpAddr a = zeroed<SpAddr>();
    a.spHdrOpt = 9;
    a.pres = TRUE;
    a.sw = 2;
    a.niInd = ni;
    a.rtgInd = 1;
    a.pcInd = TRUE;
    a.pc = 0x00123456;
    a.ssnInd = TRUE;
    a.ssn = 8;
    a.gt.format = GTFRMT_4;
    a.gt.gt.f4.tType = 0;
    a.gt.gt.f4.numPlan = 1;
    a.gt.gt.f4.encSch = 2;
    // Shares its octet pair with nothing, whereas numPlan and encSch above are packed together as
    // 0x12, numPlan in the high half.
    a.gt.gt.f4.natAddr = 4;
    a.gt.addr.length = 2;
    a.gt.addr.strg[0] = 0x21;
    a.gt.addr.strg[1] = 0x43;
    return a;
}

// The table behind both the round-trip and the short-image tests, so a record added here is
// covered by each. The octets are written out by hand and not taken from the packer, because a
// pack and unpack that were wrong in the same way would still agree with each other.
std::vector<Row> rows()
{
    std::vector<Row> v;
    v.push_back(rt<StOctet>("StOctet", {1, 0x42}, cmPkStOctet, cmUnpkStOctet, {1, 0x42}));
    v.push_back(rt<StOctet>("StOctet absent", {0, 0}, cmPkStOctet, cmUnpkStOctet, {0}));

    // The length takes two octets on the wire, most significant first, so "abc" begins 0, 3.
    StStr ss = zeroed<StStr>();
    cmBldStStr(&ss, "abc");
    v.push_back(rt<StStr>("StStr", ss, cmPkStStr, cmUnpkStStr, {0, 3, 'a', 'b', 'c'}));
    v.push_back(rt<StStr>("StStr empty", zeroed<StStr>(), cmPkStStr, cmUnpkStStr, {0, 0}));

    // The packer has a third argument that reports the octets written, which the lambda checks and
    // hides to fit the table. The report counts the length octet too: three address octets give 4.
    LngAddrs la = zeroed<LngAddrs>();
    la.length = 3;
    la.strg[0] = 1;
    la.strg[1] = 2;
    la.strg[2] = 3;
    v.push_back(rt<LngAddrs>(
        "LngAddrs", la,
        [](LngAddrs *a, Buffer *m) {
            U8 l = 0;
            S16 r = cmPkLngAddr(a, m, &l);
            return r == ROK && l == 4 ? ROK : RFAILED;
        },
        cmUnpkLngAddr, {3, 1, 2, 3}));

    // The network ids go out with the highest index first, each with its high octet first: nid[1]
    // = 0x0304 comes before nid[0] = 0x0102. An absent record is just its 0 presence octet.
    SpIns ins = zeroed<SpIns>();
    ins.insPres = 1;
    ins.insInfTypInd = 1;
    ins.insRteInd = 2;
    ins.insCounter = 3;
    ins.noOfNids = 2;
    ins.nid[0] = 0x0102;
    ins.nid[1] = 0x0304;
    v.push_back(rt<SpIns>("SpIns", ins, cmPkSpIns, cmUnpkSpIns, {1, 1, 2, 3, 2, 3, 4, 1, 2}));
    v.push_back(rt<SpIns>("SpIns absent", zeroed<SpIns>(), cmPkSpIns, cmUnpkSpIns, {0}));

    // Same reversed order with three ids: nid[2] comes first and nid[0] last.
    SpIsni isni = zeroed<SpIsni>();
    isni.isniPres = 1;
    isni.isniMiInd = 1;
    isni.isniRteInd = 2;
    isni.isniTypInd = 3;
    isni.isniCounter = 4;
    isni.isniRtCtrlExt = 5;
    isni.noOfNids = 3;
    isni.nid[0] = 0x0A0B;
    isni.nid[1] = 0x0C0D;
    isni.nid[2] = 0x0E0F;
    v.push_back(rt<SpIsni>("SpIsni", isni, cmPkSpIsni, cmUnpkSpIsni,
                           {1, 1, 2, 3, 4, 5, 3, 0xE, 0xF, 0xC, 0xD, 0xA, 0xB}));

    struct Gt {
        const char *name;
        U8 format;
        Bytes fmtOctets;
    };
    // The first octet counts what follows it: format, type, plan with encoding, nature, digit
    // length and two digit octets make 7. The format decides which octets stand between itself and
    // the digit length.
    GlbTi g4 = fullAddr(false).gt;
    v.push_back(rt<GlbTi>("GlbTi 4", g4, cmPkGlbTi, cmUnpkGlbTi, {7, 4, 0, 0x12, 4, 2, 0x21, 0x43}));
    GlbTi g1 = zeroed<GlbTi>();
    g1.format = 1;
    // The odd/even flag is the top bit over the nature of address: 0x80 + 3 = 0x83.
    g1.gt.f1.oddEven = TRUE;
    g1.gt.f1.natAddr = 3;
    g1.addr.length = 1;
    g1.addr.strg[0] = 0x99;
    v.push_back(rt<GlbTi>("GlbTi 1", g1, cmPkGlbTi, cmUnpkGlbTi, {4, 1, 0x83, 1, 0x99}));
    GlbTi g2 = zeroed<GlbTi>();
    g2.format = 2;
    g2.gt.f2.tType = 0x77;
    v.push_back(rt<GlbTi>("GlbTi 2", g2, cmPkGlbTi, cmUnpkGlbTi, {3, 2, 0x77, 0}));
    GlbTi g3 = zeroed<GlbTi>();
    g3.format = 3;
    g3.gt.f3.tType = 1;
    g3.gt.f3.numPlan = 0xE;
    g3.gt.f3.encSch = 1;
    v.push_back(rt<GlbTi>("GlbTi 3", g3, cmPkGlbTi, cmUnpkGlbTi, {4, 3, 1, 0xE1, 0}));
    // Format 5 carries an IPv4 address, most significant octet first, ahead of the digit length.
    GlbTi g5 = zeroed<GlbTi>();
    g5.format = 5;
    g5.gt.f5.ipAddr = 0x0A000001;
    v.push_back(rt<GlbTi>("GlbTi 5", g5, cmPkGlbTi, cmUnpkGlbTi, {6, 5, 10, 0, 0, 1, 0}));
    v.push_back(rt<GlbTi>("GlbTi 0", zeroed<GlbTi>(), cmPkGlbTi, cmUnpkGlbTi, {1, 0}));

    // the Part's examples: an absent address is 2, spHdrOpt, 0; indicator 0x53 (0xD3 with NI)
    SpAddr none = zeroed<SpAddr>();
    // The header option is carried even for an absent address, so unpacking has to give 9 back.
    // The packer reports 3 octets: the length octet and the 2 it counts.
    none.spHdrOpt = 9;
    v.push_back(rt<SpAddr>(
        "SpAddr absent", none,
        [](SpAddr *a, Buffer *m) {
            U8 l = 0;
            S16 r = cmPkSpAddr(a, m, &l);
            return r == ROK && l == 3 ? ROK : RFAILED;
        },
        cmUnpkSpAddr, {2, 9, 0}));
    // Indicator 0x53 is 0x40 for rtgInd 1, 4 << 2 = 0x10 for the title format, and 0x03 for the
    // point code and subsystem bits; NI adds 0x80. The title inside an address has no length or
    // format octet of its own, since the indicator gives the format.
    for (bool ni : {false, true}) {
        v.push_back(rt<SpAddr>(
            ni ? "SpAddr NI" : "SpAddr", fullAddr(ni),
            [](SpAddr *a, Buffer *m) { return cmPkSpAddr(a, m, nullptr); }, cmUnpkSpAddr,
            {17, 9, 1, 0, 2, 0, static_cast<U8>(ni ? 0xD3 : 0x53), 0, 0x12, 0x34, 0x56, 8, 0,
             0x12, 4, 2, 0x21, 0x43}));
    }
    // The ssf octet is there just when its flag is 1, which the image above shows with a single 0
    // in that place. A switch value of -1 travels as 0xFF, 0xFF and must come back negative.
    SpAddr ssf = zeroed<SpAddr>();
    ssf.pres = TRUE;
    ssf.sw = -1;
    ssf.ssfPres = TRUE;
    ssf.ssf = 0xC;
    ssf.rtgInd = 0;
    v.push_back(rt<SpAddr>(
        "SpAddr ssf, route on PC", ssf, [](SpAddr *a, Buffer *m) { return cmPkSpAddr(a, m, nullptr); },
        cmUnpkSpAddr, {7, 0, 1, 0xFF, 0xFF, 1, 0xC, 0}));

    // Adds one management event row. The type selects which member of mgmt is packed, so fill must
    // write the member that belongs to that type; the type is also the first octet of the image.
    auto ste = [&](const char *name, U8 type, std::function<void(CmSS7SteMgmt &)> fill, Bytes w) {
        CmSS7SteMgmt s = zeroed<CmSS7SteMgmt>();
        s.evntType = type;
        fill(s);
        v.push_back(rt<CmSS7SteMgmt>(name, s, cmPkSteMgmt, cmUnpkSteMgmt, std::move(w)));
    };
    ste("ste 1", 1, [](CmSS7SteMgmt &s) { s.mgmt.pcEvnt.pc = 0x01020304; s.mgmt.pcEvnt.octet = 5; },
        {1, 1, 2, 3, 4, 5});
    // These three types share one layout, so a change to it has to hold for all of them.
    for (U8 t : {2, 5, 7})
        ste("ste 2/5/7", t, [](CmSS7SteMgmt &s) { s.mgmt.ssnEvnt.ssn = 8; s.mgmt.ssnEvnt.octet = 1; },
            {t, 8, 1});
    ste("ste 3", 3,
        [](CmSS7SteMgmt &s) {
            s.mgmt.ssnSta.aDpc = 0x0A0B0C0D;
            s.mgmt.ssnSta.aSsn = 1;
            s.mgmt.ssnSta.uStat = 2;
            s.mgmt.ssnSta.smi = 3;
        },
        {3, 0xA, 0xB, 0xC, 0xD, 1, 2, 3});
    for (U8 t : {4, 6, 9})
        ste("ste 4/6/9", t, [](CmSS7SteMgmt &s) { s.mgmt.one.octet = 0x66; }, {t, 0x66});
    ste("ste 8", 8,
        [](CmSS7SteMgmt &s) {
            s.mgmt.pcSsn.status = 1;
            s.mgmt.pcSsn.dpc = 0x11223344;
            s.mgmt.pcSsn.ssn = 2;
        },
        {8, 1, 0x11, 0x22, 0x33, 0x44, 2});
    // Like type 8 with ustat and smi added after the subsystem number.
    ste("ste 10", 10,
        [](CmSS7SteMgmt &s) {
            s.mgmt.pcSsnSta.status = 1;
            s.mgmt.pcSsnSta.dpc = 0x11223344;
            s.mgmt.pcSsnSta.ssn = 2;
            s.mgmt.pcSsnSta.ustat = 3;
            s.mgmt.pcSsnSta.smi = 4;
        },
        {10, 1, 0x11, 0x22, 0x33, 0x44, 2, 3, 4});
    return v;
}

TEST_F(Ss7AddrTest, RecordsRoundTrip)
{
    expectRoundTrips(rows());
}

TEST_F(Ss7AddrTest, EveryShortImageIsRefused)
{
    expectShortImagesRefused(rows());
}

// In the StStr, LngAddrs and SpIns cases the announced octets are really in the Buffer, so refusal
// must come from the limit and not from running out of data. For example, 101 characters exceed
// the 100 an StStr holds although 108 octets follow. Other cases have lengths that disagree with
// the content: a format 2 title without digits is 3 octets long, not 5.
TEST_F(Ss7AddrTest, BadLengthsRefused)
{
    struct Case {
        const char *name;
        Bytes wire;
        std::function<S16(Buffer *)> unpack;
    } cases[] = {
        {"StStr len 101", [] { Bytes b(110, 'x'); b[0] = 0; b[1] = 101; return b; }(),
         [](Buffer *m) { StStr s = {}; return cmUnpkStStr(&s, m); }},
        {"LngAddrs len 65", Bytes(70, 65), [](Buffer *m) { LngAddrs a = {}; return cmUnpkLngAddr(&a, m); }},
        {"SpIns 3 nids", {1, 0, 0, 0, 3, 0, 1, 0, 2, 0, 3},
         [](Buffer *m) { SpIns s = {}; return cmUnpkSpIns(&s, m); }},
        {"SpIsni 8 nids", [] { Bytes b(30, 0); b[0] = 1; b[6] = 8; return b; }(),
         [](Buffer *m) { SpIsni s = {}; return cmUnpkSpIsni(&s, m); }},
        {"GlbTi 33 digits", [] { Bytes b(40, 0); b[0] = 35; b[1] = 2; b[3] = 33; return b; }(),
         [](Buffer *m) { GlbTi g = {}; return cmUnpkGlbTi(&g, m); }},
        {"GlbTi length mismatch", {5, 2, 0x77, 0, 0, 0},
         [](Buffer *m) { GlbTi g = {}; return cmUnpkGlbTi(&g, m); }},
        {"SpAddr absent but long", {3, 0, 0, 0},
         [](Buffer *m) { SpAddr a = {}; return cmUnpkSpAddr(&a, m); }},
        {"SpAddr length 1", {1, 0}, [](Buffer *m) { SpAddr a = {}; return cmUnpkSpAddr(&a, m); }},
        {"SteMgmt type 11", {11, 0, 0, 0, 0},
         [](Buffer *m) { CmSS7SteMgmt s = {}; return cmUnpkSteMgmt(&s, m); }},
        {"SteMgmt type 0", {0, 0}, [](Buffer *m) { CmSS7SteMgmt s = {}; return cmUnpkSteMgmt(&s, m); }},
    };
    for (const Case &c : cases) {
        Buffer *m = make(c.wire);
        EXPECT_EQ(c.unpack(m), RFAILED) << c.name;
        // The Buffer still belongs to the caller after a refused unpack, so it is released here.
        SPutMsg(m);
    }
    // The packing side has the same limits: type 11 does not exist and an SpIns has room for two
    // ids. Packing must fail before it reads past nid.
    Buffer *m = make({});
    CmSS7SteMgmt s = {};
    s.evntType = 11;
    EXPECT_EQ(cmPkSteMgmt(&s, m), RFAILED);
    SpIns ins = {};
    ins.insPres = 1;
    ins.noOfNids = 3;
    EXPECT_EQ(cmPkSpIns(&ins, m), RFAILED);
    SPutMsg(m);
}

LngAddrs text(const char *s)
{
    LngAddrs a = zeroed<LngAddrs>();
    // Nothing here checks the size, so s has to fit into strg; the octets are copied without a
    // terminator.
    a.length = static_cast<U8>(strlen(s));
    memcpy(a.strg, s, a.length);
    return a;
}

// Two digits go into an octet, the first in the high half. An odd count is filled with a zero:
// "123" becomes 0x12, 0x30, the same octets as "1230". Lower and upper case letters give the same
// result, and empty text is accepted as an empty address.
TEST(Ss7Digits, AsciiToPackedDigits)
{
    struct Row {
        const char *text;
        bool hex;
        S16 result;
        Bytes out;
    } rows[] = {
        {"12AB", true, ROK, {0x12, 0xAB}}, {"123", false, ROK, {0x12, 0x30}},
        {"12ab", true, ROK, {0x12, 0xAB}}, {"12A", false, RFAILED, {}},
        {"1g", true, RFAILED, {}},         {"", false, ROK, {}},
    };
    for (const Row &r : rows) {
        LngAddrs in = text(r.text);
        ShrtAddrs out = zeroed<ShrtAddrs>();
        S16 got = r.hex ? cmAscHexAdrToBcd(&in, &out) : cmAscDecAdrToBcd(&in, &out);
        EXPECT_EQ(got, r.result) << r.text;
        if (r.result == ROK) {
            EXPECT_EQ(Bytes(out.strg, out.strg + out.length), r.out) << r.text;
        }
    }
    LngAddrs big = text("1");
    // Set by hand to one more than the 64 octets the long address may hold; the conversion has to
    // refuse the length before it reads strg.
    big.length = 65;
    ShrtAddrs out;
    EXPECT_EQ(cmAscHexAdrToBcd(&big, &out), RFAILED);
    S16 d;
    // The last argument is the number base, so '8' is a digit in base 10 or 16 but not in base 8.
    EXPECT_TRUE(cmIsANumber(&d, 'F', 16));
    EXPECT_EQ(d, 15);
    EXPECT_TRUE(cmIsANumber(&d, '7', 8));
    EXPECT_FALSE(cmIsANumber(&d, '8', 8));
}

TEST(Ss7Digits, CopiesAndStrings)
{
    StStr s;
    std::string longText(150, 'q');
    cmBldStStr(&s, longText.c_str());
    // Text that is too long is cut to 100 characters, not refused, and the builder gives no sign
    // of it in len.
    EXPECT_EQ(s.len, 100);
    StStr d;
    EXPECT_EQ(cmCopyStStr(&s, &d), ROK);
    EXPECT_EQ(d.len, 100);
    SpAddr a = fullAddr(true), b = zeroed<SpAddr>();
    EXPECT_EQ(cmCopySpAddr(&a, &b), ROK);
    EXPECT_EQ(b.pc, a.pc);
    EXPECT_EQ(b.gt.addr.strg[1], 0x43);
    EXPECT_EQ(b.gt.gt.f4.natAddr, 4);
    // A null source counts as an absent address and clears the target. b still holds the full copy
    // from above, so the two checks that follow show that old content is really wiped.
    EXPECT_EQ(cmCopySpAddr(nullptr, &b), ROK);
    EXPECT_EQ(b.pres, FALSE);
    EXPECT_EQ(b.gt.format, 0);
    LngAddrs l1 = text("55"), l2;
    EXPECT_EQ(cmCopyLngAddrs(&l1, &l2), ROK);
    EXPECT_EQ(l2.length, 2);
}

TEST_F(Ss7AddrTest, PrintsShortAddress)
{
    ShrtAddrs a = zeroed<ShrtAddrs>();
    a.length = 2;
    a.strg[0] = 'h';
    a.strg[1] = 'i';
    cmPrntShrtAddrs(&a);
    // Each print call is recorded as its own string, so the test fixes how the output is split as
    // well as its text. The octets are printed as characters, not as numbers.
    EXPECT_EQ(rec.prints, (std::vector<std::string>{"Address: ", "\t Length 2 \n\t", "h", "i", "\n"}));
}

} // namespace
