// Global title translation (masks, replGt, inherited SSN) and the route check (backups, default
// routing, SSN 1 on the point-code level), on lists and SAPs built directly in spCb.
#include "sp_rout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace {

using spcm::SpAddr;
using Bytes = std::vector<U8>;

// Tests title translation, route choice, SAP and route lookups, request validation and key
// clearing by calling the functions directly on spCb, with no configuration messages. gtAddr
// builds the addresses; map and route link entries into the two hash lists, which SetUp places
// over bins owned by the fixture. A test then compares the return code, the rewritten address and
// the flags. The results hang on two fixture values: point code 100 of the network SAP is this
// node, and SSN 8 is its one local subsystem. Entries must be in the lists before the call that
// should find them, and they accumulate within a test.
SpAddr gtAddr(Bytes digits, bool ssnInd = false, U8 ssn = 0, bool pcInd = false, U32 pc = 0,
              bool rtg = false)
{
    SpAddr a;
    memset(&a, 0, sizeof a);
    a.pres = 1;
    a.sw = 1;
    a.rtgInd = rtg;
    a.ssnInd = ssnInd;
    a.ssn = ssn;
    a.pcInd = pcInd;
    a.pc = pc;
    // No digits means format 0, which is how the tests express an address without a global title.
    // Otherwise the title has format 4, with numbering plan 1 in gt[1] and encoding scheme 2 in
    // gt[2].
    a.gt.format = digits.empty() ? 0 : 4;
    a.gt.gt[0] = 0;
    a.gt.gt[1] = 1;
    a.gt.gt[2] = 2;
    a.gt.gt[3] = 4;
    a.gt.addr.length = U8(digits.size());
    if (!digits.empty()) // an empty vector's data() may be null, which memcpy must not get
        memcpy(a.gt.addr.strg, digits.data(), digits.size());
    return a;
}

class SpRout : public ::testing::Test {
protected:
    // The bins, SAPs and pointer arrays live in the fixture while spCb holds plain pointers to
    // them, so spCb must not be used once the test object is gone.
    LstEnt addrBins[SP_NMB_BINS], rteBins[SP_NMB_BINS];
    SpNSapCb nsap;
    SpSapCb sap;
    SpNSapCb *nsaps[1] = {&nsap};
    SpSapCb *saps[1] = {&sap};
    // A deque leaves its elements in place when it grows at the end. The hash lists link entries
    // by address and the tests keep references from route, so a vector that reallocates would
    // break both.
    std::deque<SpAddrCb> amap;
    std::deque<SpRteCb> rtes;

    void SetUp() override
    {
        spReset();
        // The network address cases change this option word, so it starts from 0 for each test.
        spTaskOpts = 0;
        spCb.addrHl = addrBins;
        spCb.rteHl = rteBins;
        // The offset of hl tells the list where its link sits within an entry, which lets the
        // entries be inserted by their start address.
        spCb.addrHlCp = {spCb.addrHl, SP_NMB_BINS, 0, 0, offsetof(SpAddrCb, hl), 0, 0};
        cmHshLstInit(&spCb.addrHlCp);
        spCb.rteHlCp = {spCb.rteHl, SP_NMB_BINS, 0, 0, offsetof(SpRteCb, hl), 0, 0};
        cmHshLstInit(&spCb.rteHlCp);
        memset(&nsap, 0, sizeof nsap);
        nsap.swtch = 1;
        nsap.status = 1;
        nsap.dpc = 100;
        memset(&sap, 0, sizeof sap);
        // The SAP numbers variants differently from the network SAP: its 3 matches variant 1 and
        // not variant 2, as SapLookups shows.
        sap.swtch = 3;
        sap.ssn = 8;
        sap.sapStatus = 1;
        spCb.nSapList = nsaps;
        spCb.nmbNSaps = 1;
        spCb.sapList = saps;
        spCb.nmbSaps = 1;
    }
    // Drops the pointers into this fixture before its members are destroyed.
    void TearDown() override { spReset(); }

    // An address map entry translating `key` to `to` (written in its configuration image).
    void map(const Bytes &key, const SpAddr &to, bool replGt)
    {
        SpAddrCb &e = amap.emplace_back();
        memset(&e, 0, sizeof e);
        // The key is a length octet followed by the digits, so 21 43 is stored as 02 21 43 and
        // hashed with length 3.
        e.key[0] = U8(key.size());
        if (!key.empty())
            memcpy(e.key + 1, key.data(), key.size());
        e.replGt = replGt;
        // The target is stored as the configuration image, not as an SpAddr: fixed offsets,
        // numbers with the high octet first. Point code 200 becomes 00 00 00 C8 at offsets 12 to
        // 15.
        U8 *i = e.addr;
        i[0] = to.pres;
        i[2] = U8(to.sw >> 8);
        i[3] = U8(to.sw);
        i[4] = to.niInd;
        i[5] = to.rtgInd;
        i[6] = to.ssnInd;
        i[7] = to.pcInd;
        i[8] = to.ssn;
        for (int k = 0; k < 4; k++)
            i[12 + k] = U8(to.pc >> (24 - 8 * k));
        i[16] = to.gt.format;
        memcpy(i + 20, to.gt.gt, 4);
        i[24] = to.gt.addr.length;
        memcpy(i + 28, to.gt.addr.strg, to.gt.addr.length);
        // The key pointer refers to the entry itself, so the entry must stay where it is while it
        // is linked.
        e.hl.id = e.key;
        e.hl.len = U16(key.size() + 1);
        ASSERT_EQ(cmHshLstInsertFresh(&spCb.addrHlCp, reinterpret_cast<U8 *>(&e)), ROK);
    }
    // Status 1 makes the destination accessible and 0 inaccessible. The returned reference stays
    // valid across later calls, so a test can alter the route after linking it.
    SpRteCb &route(U32 dpc, U8 status = 1)
    {
        SpRteCb &r = rtes.emplace_back();
        memset(&r, 0, sizeof r);
        r.key = dpc;
        r.dpc = dpc;
        r.swtch = 1;
        r.nmbRteOpc = 1;
        r.opc[0].status = status;
        r.hl.id = reinterpret_cast<U8 *>(&r.key);
        r.hl.len = 4;
        EXPECT_EQ(cmHshLstInsertFresh(&spCb.rteHlCp, reinterpret_cast<U8 *>(&r)), ROK);
        return r;
    }
};

TEST_F(SpRout, MasksAndExactMatches)
{
    // The entry has its own title, 99, different from the received digits, so the result shows
    // which of the two titles was kept.
    map({0x21, 0x43}, gtAddr({0x99}, false, 0, true, 200, true), false);
    SpShrtAddrs mask[4] = {};
    // Two octets of FF cut the received 21 43 65 down to 21 43, which is the key of the entry.
    mask[0].length = 2;
    mask[0].strg[0] = mask[0].strg[1] = 0xFF;
    SpAddr in = gtAddr({0x21, 0x43, 0x65}), out;
    EXPECT_EQ(spResolveAddr(&nsap, &in, &out, 1, mask), SP_RTE_RELAY);
    EXPECT_EQ(out.pc, 200u);
    // replGt clear after a masked match: the received global title stays.
    EXPECT_EQ(out.gt.addr.length, 3);
    EXPECT_EQ(out.gt.addr.strg[2], 0x65);
    // Without masks only the exact digits translate; the entry's global title is taken.
    EXPECT_EQ(spResolveAddr(&nsap, &in, &out, 0, mask), SP_RTE_NONE);
    SpAddr exact = gtAddr({0x21, 0x43});
    EXPECT_EQ(spResolveAddr(&nsap, &exact, &out, 0, mask), SP_RTE_RELAY);
    EXPECT_EQ(out.gt.addr.length, 1);
    EXPECT_EQ(out.gt.addr.strg[0], 0x99);
    // Three calls, three counts: the lookup that found nothing is counted as well.
    EXPECT_EQ(spCb.sts.c[20], 3u);
}

TEST_F(SpRout, FirstMaskThatFindsWinsAndReplGtTakesTheEntrysTitle)
{
    // Both entries can match 21 43 65, since the first mask leaves 21 and the second 21 43. The
    // order of the masks decides, not the longer match, so the result is 201 and not 202.
    map({0x21}, gtAddr({0x11}, false, 0, true, 201, true), true);
    map({0x21, 0x43}, gtAddr({0x22}, false, 0, true, 202, true), true);
    SpShrtAddrs mask[4] = {};
    mask[0].length = 1;
    mask[0].strg[0] = 0xFF;
    mask[1].length = 2;
    mask[1].strg[0] = mask[1].strg[1] = 0xFF;
    // Neither entry carries an SSN, so the 6 in the result can come only from this address.
    SpAddr in = gtAddr({0x21, 0x43, 0x65}, true, 6), out;
    EXPECT_EQ(spResolveAddr(&nsap, &in, &out, 2, mask), SP_RTE_RELAY);
    EXPECT_EQ(out.pc, 201u);
    EXPECT_EQ(out.gt.addr.strg[0], 0x11); // replGt set
    EXPECT_TRUE(out.ssnInd);              // inherited SSN
    EXPECT_EQ(out.ssn, 6);
}

TEST_F(SpRout, NetworkAddressesWithoutTranslation)
{
    SpAddr out;
    // Point code 100 is this node and 300 is not. The two rows with SSN 8 and point code 300
    // differ just in the option, which turns relay into local.
    struct { SpAddr in; U32 opts; S16 want; } cases[] = {
        {gtAddr({}, false, 0, false, 0, false), 0, SP_RTE_DROP},           // GT routing, no GT
        {gtAddr({}, false, 0, true, 5, true), 0, SP_RTE_DROP},             // PC routing, no SSN
        {gtAddr({0x21}, false, 0, true, 100, false), 0, SP_RTE_LOCAL},     // GT and own PC
        {gtAddr({0x21}, false, 0, true, 300, false), 0, SP_RTE_RELAY},     // GT and other PC
        {gtAddr({}, true, 8, true, 300, true), SP_TOPT_SSN_LOCAL, SP_RTE_LOCAL},
        {gtAddr({}, true, 8, true, 300, true), 0, SP_RTE_RELAY},
        {gtAddr({}, true, 8, false, 0, true), 0, SP_RTE_LOCAL},
    };
    for (auto &c : cases) {
        spTaskOpts = c.opts;
        EXPECT_EQ(spResolveAddr(&nsap, &c.in, &out, 0, nullptr), c.want);
    }
    // Two of the cases carry digits, yet their point code settles the route and no translation is
    // counted.
    EXPECT_EQ(spCb.sts.c[20], 0u);
}

TEST_F(SpRout, TranslationWithoutPointCodeIsLocalFromTheNetworkRoutedForAUser)
{
    map({0x21}, gtAddr({}, true, 8, false, 0, true), false);
    SpAddr in = gtAddr({0x21}), out;
    EXPECT_EQ(spResolveAddr(&nsap, &in, &out, 0, nullptr), SP_RTE_LOCAL);
    // The same entry, without a point code, ends locally for a message from the network but is
    // handed on for routing when a local user sends it.
    EXPECT_EQ(spUiResolveAddr(&nsap, &sap, &in, &out, 0, nullptr), SP_RTE_RELAY);
    SpAddr noGt = gtAddr({}, false, 0, false, 0, false);
    // With neither title, SSN nor point code the user's call answers NONE, where the network's
    // call answers DROP for the same address.
    EXPECT_EQ(spUiResolveAddr(&nsap, &sap, &noGt, &out, 0, nullptr), SP_RTE_NONE);
}

TEST_F(SpRout, RouteCheck)
{
    // Preset to a value that the checks do not expect, so that the 0 below proves the flags were
    // written.
    U8 flags = 0xFF;
    SpAddr a = gtAddr({}, true, 9, true, 500, true);
    EXPECT_EQ(spCheckRoute(&nsap, 100, &a, &flags), SP_RTE_NONE);
    spCb.DefRouting = 1;
    EXPECT_EQ(spCheckRoute(&nsap, 100, &a, &flags), SP_RTE_REMOTE);
    EXPECT_EQ(flags, 0);
    spCb.DefRouting = 0;

    // SSN 1 goes on the point-code level although no subsystem 1 is configured.
    SpRteCb &r = route(500, 0x01 | 0x02);
    r.opc[0].cLvl = 2;
    SpAddr mgmt = gtAddr({}, true, 1, true, 500, true);
    EXPECT_EQ(spCheckRoute(&nsap, 100, &mgmt, &flags), SP_RTE_REMOTE);
    EXPECT_EQ(flags, 2);
    // A subsystem not configured at the destination.
    EXPECT_EQ(spCheckRoute(&nsap, 100, &a, &flags), SP_RTE_NONE);

    // A prohibited remote subsystem whose backup is this node, with the local SAP allowed.
    r.nmbSsns = 1;
    // SSN 8 is also the SSN of the local SAP, so this node can stand in for the prohibited
    // subsystem.
    r.ssn[0].ssn = 8;
    r.ssn[0].status = 0;
    r.ssn[0].bpcInd = 1;
    r.ssn[0].bpc = 100;
    SpAddr s8 = gtAddr({}, true, 8, true, 500, true);
    EXPECT_EQ(spCheckRoute(&nsap, 100, &s8, &flags), SP_RTE_LOCAL);
    EXPECT_EQ(flags, SP_RTE_FLG_BACKUP);
    EXPECT_EQ(s8.pc, 100u);
    // Without a backup: subsystem failure.
    r.ssn[0].bpcInd = 0;
    // The check before rewrote the point code to the backup's 100; left so, the address would name
    // this node instead of the remote one.
    s8.pc = 500;
    EXPECT_EQ(spCheckRoute(&nsap, 100, &s8, &flags), SP_RTE_SSNFAIL);

    // An inaccessible destination: 4 without a backup; through an available backup 0 with 0x08.
    SpRteCb &down = route(600, 0);
    SpAddr pcOnly = gtAddr({}, false, 0, true, 600, true);
    EXPECT_EQ(spCheckRoute(&nsap, 100, &pcOnly, &flags), SP_RTE_MTPFAIL);
    // The backup has an accessible route of its own, so the check moves from 600 to 601 and writes
    // 601 into the address.
    route(601, 1);
    down.bpcInd = 1;
    down.bpc = 601;
    EXPECT_EQ(spCheckRoute(&nsap, 100, &pcOnly, &flags), SP_RTE_REMOTE);
    EXPECT_EQ(flags, SP_RTE_FLG_BACKUP);
    EXPECT_EQ(pcOnly.pc, 601u);

    // Local destination: allowed SAP 1; prohibited without backup 3; no SAP 255.
    SpAddr local = gtAddr({}, true, 8, true, 100, true);
    EXPECT_EQ(spCheckRoute(&nsap, 100, &local, &flags), SP_RTE_LOCAL);
    // Bit 0x40 prohibits the subsystem while bit 0x01 stays set, so the SAP is still found and the
    // answer is a subsystem failure instead of NONE.
    sap.sapStatus |= 0x40;
    EXPECT_EQ(spCheckRoute(&nsap, 100, &local, &flags), SP_RTE_SSNFAIL);
    local.ssn = 77;
    EXPECT_EQ(spCheckRoute(&nsap, 100, &local, &flags), SP_RTE_NONE);
}

TEST_F(SpRout, FirstRouteInBucketOrder)
{
    EXPECT_EQ(spFirstRte(), nullptr);
    route(258);
    SpRteCb &one = route(1);
    // Route 1 comes first although 258 was inserted before it.
    EXPECT_EQ(spFirstRte(), &one);
    EXPECT_EQ(spFindRte(258, 0)->dpc, 258u);
    EXPECT_EQ(spFindRte(259, 0), nullptr);
}

TEST_F(SpRout, SapLookups)
{
    EXPECT_TRUE(spMatchSwtch(1, 7));
    EXPECT_FALSE(spMatchSwtch(1, 5));
    EXPECT_TRUE(spMatchSwtch(2, 8));
    EXPECT_EQ(spFindUpperSap(1, 8), &sap);
    EXPECT_EQ(spFindUpperSap(2, 8), nullptr);
    // The network SAP's own point code gives index 0 even though this SAP lists no OPC. 101 is
    // found after it is put in slot 1 and nmbSapOpc covers that slot.
    EXPECT_EQ(spFindOpcFromSap(&sap, 100), 0);
    EXPECT_EQ(spFindOpcFromSap(&sap, 101), -1);
    sap.nmbSapOpc = 2;
    sap.opc[1].opc = 101;
    EXPECT_EQ(spFindOpcAllSap(101), 0);
    EXPECT_EQ(spFindOpcFromSap(&sap, 101), 1);
    // With the status cleared, both the OPC lookup and the SSN lookup pass over the SAP.
    sap.sapStatus = 0;
    EXPECT_EQ(spFindOpcFromSap(&sap, 101), -1);
    EXPECT_EQ(spFindUpperSap(1, 8), nullptr);
}

TEST_F(SpRout, UserRequestValidation)
{
    // Varies the format and the first three type octets while keeping one digit, so a refusal
    // comes from the type fields and not from missing digits.
    auto gt = [](S16 sw, U8 fmt, U8 g0, U8 g1, U8 g2) {
        SpAddr a = gtAddr({0x21});
        a.sw = sw;
        a.gt.format = fmt;
        a.gt.gt[0] = g0;
        a.gt.gt[1] = g1;
        a.gt.gt[2] = g2;
        return a;
    };
    SpAddr noAddr = gtAddr({});
    noAddr.pres = 0;
    SpAddr emptyGt = gt(1, 2, 0, 0, 0);
    emptyGt.gt.addr.length = 0;
    // 0 accepts and 255 refuses. The user owns SSN 8 at point code 100: SSN 9 is refused there but
    // accepted at 101, which is remote.
    struct { const char *name; U8 pClass, retOpt; SpAddr cd; S16 want; } cases[] = {
        {"valid GT", 0, 8, gtAddr({0x21}), 0},
        {"class 2", 2, 0, gtAddr({0x21}), 255},
        {"return option 4", 1, 4, gtAddr({0x21}), 255},
        {"no called address", 0, 0, noAddr, 255},
        {"GT routing without GT", 0, 0, gtAddr({}), 255},
        {"SSN routing without SSN", 0, 0, gtAddr({}, false, 0, true, 5, true), 255},
        {"own point code, another SSN", 0, 0, gtAddr({}, true, 9, true, 100, true), 255},
        {"own point code, own SSN", 0, 0, gtAddr({}, true, 8, true, 100, true), 0},
        {"remote point code, another SSN", 0, 0, gtAddr({}, true, 9, true, 101, true), 0},
        {"ANSI format 3", 0, 0, gt(2, 3, 0, 1, 1), 255},
        {"format 5", 0, 0, gt(1, 5, 0, 0, 0), 255},
        {"empty digits", 0, 0, emptyGt, 255},
        {"format 1 odd/even 2", 0, 0, gt(1, 1, 2, 0, 0), 255},
        {"format 3 plan 8", 0, 0, gt(1, 3, 0, 8, 1), 255},
        {"format 4 scheme 3", 0, 0, gt(1, 4, 0, 1, 3), 255},
        {"ANSI format 1 as format 3", 0, 0, gt(2, 1, 0, 1, 3), 255},
        {"ANSI format 2", 0, 0, gt(2, 2, 9, 0, 0), 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spValidateEvnt(&sap, c.pClass, c.retOpt, &c.cd), c.want);
    }
}

TEST_F(SpRout, ZeroKeyClearsOnlyItsSize)
{
    // Four octets longer than the largest size, 116, so an overrun shows up in the 0xEE fill.
    U8 k[120];
    for (U8 which : {0, 1, 2, 3, 4}) {
        memset(k, 0xEE, sizeof k);
        spZeroKey(k, which);
        // Kind 4 has no size and must leave the buffer untouched.
        size_t n = which == 0 ? 116 : which == 1 ? 36 : which == 2 ? 4 : which == 3 ? 20 : 0;
        for (size_t i = 0; i < sizeof k; i++)
            ASSERT_EQ(k[i], i < n ? 0 : 0xEE) << int(which) << " at " << i;
    }
}

} // namespace
