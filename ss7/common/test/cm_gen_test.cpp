/*
 * Checks the generic record packers and unpackers octet for octet against wire images written out
 * by hand. A shared table pairs sample records with their two functions and expected octets; three
 * tests run over it, for the round trip, for images cut short and for messages without enough
 * header room. The remaining tests cover what a table row cannot express: pointer octet order, a
 * field that stays local, oversized lengths, absent tokens and the handover of a message inside a
 * token. Messages come from the pool, so each test puts back the ones it still owns.
 */
#include "ss7/cm_gen.h"

#include "ss_pkrows.h"

#include <cstring>
#include <functional>

using sstest::content;
using sstest::Bytes;
using sstest::Row;
using sstest::rt;
using sstest::zeroed;

namespace {

class GenTest : public sstest::PkRowsTest {};

// Builds the table afresh at each call. A row holds the record, its packer and unpacker, and the
// expected image, with most members given different values so that two swapped fields change the
// octets. Records that hold a pointer add a comparison of their own, because after unpacking the
// pointer refers to other storage although the text is the same.
std::vector<Row> rows()
{
    std::vector<Row> v;

    // The image does not follow the order of the assignments below: selector 14 leads, event 11
    // closes, and both processor ids take two octets, high octet first. bufLen stays zero here
    // because it is not part of the image.
    Pst pst = zeroed<Pst>();
    pst.dstProcId = 0x0102;
    pst.srcProcId = 0x0304;
    pst.dstEnt = 5;
    pst.dstInst = 6;
    pst.srcEnt = 7;
    pst.srcInst = 8;
    pst.prior = 9;
    pst.route = 10;
    pst.event = 11;
    pst.region = 12;
    pst.pool = 13;
    pst.selector = 14;
    v.push_back(rt<Pst>("Pst", pst, cmPkPst, cmUnpkPst,
                        {14, 12, 13, 9, 10, 0x01, 0x02, 5, 6, 0x03, 0x04, 7, 8, 11}));

    EntityId eid = {20, 3, 0xA, 0xB};
    v.push_back(rt<EntityId>("EntityId", eid, cmPkEntityId, cmUnpkEntityId, {20, 3, 0xA, 0xB}));
    // Four signed 16-bit values, high octet first and negatives in two's complement: -2 travels as
    // 0xFF 0xFE, and 0x7FFF is the largest positive value.
    ElmntId el = {1, -2, 3, 0x7FFF};
    v.push_back(rt<ElmntId>("ElmntId", el, cmPkElmntId, cmUnpkElmntId,
                            {0, 1, 0xFF, 0xFE, 0, 3, 0x7F, 0xFF}));
    MemoryId mem = {4, 5, 0x0607};
    v.push_back(rt<MemoryId>("MemoryId", mem, cmPkMemoryId, cmUnpkMemoryId, {4, 5, 6, 7}));

    // Nested records are packed in place without length or separator: 6 octets of leading fields,
    // 4 of entId, 8 of elmId, 4 of transId and 7 of response give 29. A change to the layout of
    // EntityId, ElmntId or MemoryId therefore shows up in this row too.
    Header h = zeroed<Header>();
    h.msgLen = 0x0102;
    h.msgType = 3;
    h.version = 4;
    h.seqNmb = 0x0506;
    h.entId = {21, 1, 0, 0};
    h.elmId = {8, 0, 0, 1};
    h.transId = 0x0A0B0C0D;
    h.response.selector = 1;
    h.response.prior = 2;
    h.response.route = 3;
    h.response.mem = {4, 5, 0};
    v.push_back(rt<Header>("Header", h, cmPkHeader, cmUnpkHeader,
                           {1, 2, 3, 4, 5, 6, 21, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 1, 0xA, 0xB, 0xC,
                            0xD, 1, 2, 3, 4, 5, 0, 0}));

    // Three initialisers but three octets, of which 300 alone takes two (0x01 0x2C): the zero in
    // the middle is not sent.
    TmrCfg tc = {1, 0, 300};
    v.push_back(rt<TmrCfg>("TmrCfg", tc, cmPkTmrCfg, cmUnpkTmrCfg, {1, 0x01, 0x2C}));
    // Eight values give seven octets, so only one of the two closing zeros travels.
    DateTime dt = {12, 31, 125, 23, 59, 58, 0, 0};
    v.push_back(rt<DateTime>("DateTime", dt, cmPkDateTime, cmUnpkDateTime,
                             {12, 31, 125, 23, 59, 58, 0}));
    // The inner group of three zeros has no octets in the image, which ends after the five values.
    Duration du = {1, 2, 3, 4, 5, {0, 0, 0}};
    v.push_back(rt<Duration>("Duration", du, cmPkDuration, cmUnpkDuration, {1, 2, 3, 4, 5}));
    CmStatus st = {0x0102, 0x0304};
    v.push_back(rt<CmStatus>("CmStatus", st, cmPkCmStatus, cmUnpkCmStatus, {1, 2, 3, 4}));
    // Reuses dt, whose seven octets lead; 1, 2 and 3 follow at two octets each, which makes 13.
    // The closing 0 is not sent.
    CmAlarm al = {dt, 1, 2, 3, 0};
    v.push_back(rt<CmAlarm>("CmAlarm", al, cmPkCmAlarm, cmUnpkCmAlarm,
                            {12, 31, 125, 23, 59, 58, 0, 0, 1, 0, 2, 0, 3}));
    SmCfg sm = {1, 2, 3, 4, 5, 6, 7};
    v.push_back(rt<SmCfg>("SmCfg", sm, cmPkSmCfg, cmUnpkSmCfg, {1, 2, 3, 4, 5, 6, 7}));

    // Only the first character of usrId travels, so "M3UA" comes back as "M". The unpacker needs
    // usrId to point at storage already, which the lambda supplies; usrOut has room for exactly
    // one character and the NUL. It is static because a lambda without captures can only name such
    // storage, and because the row is used after this function has returned.
    static Txt usr[] = "M3UA";
    static Txt usrOut[] = "x";
    BndCfg bc = zeroed<BndCfg>();
    bc.usrId = usr;
    bc.bufOwnshp = 1;
    bc.flcTyp = 2;
    bc.wdw = 3;
    bc.ent = 4;
    bc.inst = 5;
    bc.region = 6;
    bc.pool = 7;
    bc.prior = 8;
    bc.route = 9;
    bc.selector = 10;
    bc.sapAdr.length = 2;
    bc.sapAdr.strg[0] = 0xAA;
    bc.sapAdr.strg[1] = 0xBB;
    // The address sits between route and selector as a length and just that many octets: 2, 0xAA,
    // 0xBB, then selector 10.
    v.push_back(rt<BndCfg>(
        "BndCfg", bc, cmPkBndCfg,
        [](BndCfg *b, Buffer *m) {
            b->usrId = usrOut;
            return cmUnpkBndCfg(b, m);
        },
        {'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 0xAA, 0xBB, 10},
        [](const BndCfg &a, const BndCfg &b) {
            return b.usrId[0] == 'M' && b.usrId[1] == 0 && a.selector == b.selector &&
                   a.route == b.route && a.bufOwnshp == b.bufOwnshp &&
                   b.sapAdr.length == 2 && b.sapAdr.strg[1] == 0xBB;
        }));

    // The part number travels with its terminating NUL, which is how the unpacker finds its end:
    // four 16-bit values take 8 octets, then "QZ-7" takes 5. As with usrId, the caller provides
    // the array that receives the text.
    static Txt part[] = "QZ-7";
    static Txt partOut[CM_SYSID_PTNMB_LEN];
    SystemId sid = {1, 2, 3, -1, part};
    v.push_back(rt<SystemId>(
        "SystemId", sid, cmPkSystemId,
        [](SystemId *s, Buffer *m) {
            s->ptNmb = partOut;
            return cmUnpkSystemId(s, m);
        },
        {0, 1, 0, 2, 0, 3, 0xFF, 0xFF, 'Q', 'Z', '-', '7', 0},
        [](const SystemId &a, const SystemId &b) {
            return a.bRev == b.bRev && a.mVer == b.mVer && strcmp(b.ptNmb, "QZ-7") == 0;
        }));

    ElmtHdr eh = {1, 0, 0};
    v.push_back(rt<ElmtHdr>("ElmtHdr", eh, cmPkElmtHdr, cmUnpkElmtHdr, {1}));

    // A token is a presence octet followed by its value. When presence is 0 the value is left out
    // altogether, so the absent rows are a single octet.
    v.push_back(rt<TknU8>("TknU8", {1, 0x42, 0}, cmPkTknU8, cmUnpkTknU8, {1, 0x42}));
    v.push_back(rt<TknU8>("TknU8 absent", {0, 0, 0}, cmPkTknU8, cmUnpkTknU8, {0}));
    v.push_back(rt<TknS8>("TknS8", {1, -1, 0}, cmPkTknS8, cmUnpkTknS8, {1, 0xFF}));
    v.push_back(rt<TknU16>("TknU16", {1, 0, 0xBEEF}, cmPkTknU16, cmUnpkTknU16, {1, 0xBE, 0xEF}));
    v.push_back(rt<TknU32>("TknU32", {1, 0, 0, 0xDEADBEEF}, cmPkTknU32, cmUnpkTknU32,
                           {1, 0xDE, 0xAD, 0xBE, 0xEF}));
    v.push_back(rt<TknU32>("TknU32 absent", {0, 0, 0, 0}, cmPkTknU32, cmUnpkTknU32, {0}));
    v.push_back(rt<TknS32>("TknS32", {1, 0, 0, -2}, cmPkTknS32, cmUnpkTknS32,
                           {1, 0xFF, 0xFF, 0xFF, 0xFE}));

    // the Part's example: 1, 2, 3 travel as pres, 3, 3, 2, 1
    TknStr4 s4 = zeroed<TknStr4>();
    s4.pres = 1;
    s4.len = 3;
    s4.val[0] = 1;
    s4.val[1] = 2;
    s4.val[2] = 3;
    v.push_back(rt<TknStr4>("TknStr4", s4, cmPkTknStr4, cmUnpkTknStr4, {1, 3, 3, 2, 1}));
    v.push_back(rt<TknStr>("TknStr absent", zeroed<TknStr>(), cmPkTknStr, cmUnpkTknStr, {0}));
    // This string type is reversed on the wire as well: 0x10, 0x20 in memory travel as 0x20, 0x10
    // behind presence and length.
    TknStrE se = zeroed<TknStrE>();
    se.pres = 1;
    se.len = 2;
    se.val[0] = 0x10;
    se.val[1] = 0x20;
    v.push_back(rt<TknStrE>("TknStrE", se, cmPkTknStrE, cmUnpkTknStrE, {1, 2, 0x20, 0x10}));
    // Fills the whole array to test the upper limit. The expected image is built by counting down
    // from 63, since the last octet of the string is sent first: 1, 64, 63, 62 and so on to 0, 66
    // octets in all.
    TknStr64 s64 = zeroed<TknStr64>();
    s64.pres = 1;
    s64.len = 64;
    Bytes w64 = {1, 64};
    for (int i = 0; i < 64; i++)
        s64.val[i] = static_cast<U8>(i);
    for (int i = 63; i >= 0; i--)
        w64.push_back(static_cast<U8>(i));
    v.push_back(rt<TknStr64>("TknStr64 full", s64, cmPkTknStr64, cmUnpkTknStr64, w64));

    // The length counts 32-bit words, not octets. The words are sent last to first, but inside a
    // word the high octet still leads, so 0x05060708 appears as 5, 6, 7, 8 ahead of 1, 2, 3, 4.
    TknOid oid = zeroed<TknOid>();
    oid.pres = 1;
    oid.len = 2;
    oid.val[0] = 0x01020304;
    oid.val[1] = 0x05060708;
    v.push_back(rt<TknOid>("TknOid", oid, cmPkTknOid, cmUnpkTknOid,
                           {1, 2, 5, 6, 7, 8, 1, 2, 3, 4}));

    // Addresses differ from token strings in two ways: they have no presence octet, and their
    // octets travel in array order.
    Addrs ad = zeroed<Addrs>();
    ad.length = 3;
    ad.strg[0] = 1;
    ad.strg[1] = 2;
    ad.strg[2] = 3;
    v.push_back(rt<Addrs>("Addrs", ad, cmPkAddrs, cmUnpkAddrs, {3, 1, 2, 3}));
    // A length of 32 must be accepted; BadLengthsRefused shows that 33 is not. The values start at
    // 0x80 so that the top bit is set in all of them.
    ShrtAddrs sa = zeroed<ShrtAddrs>();
    sa.length = 32;
    Bytes w32 = {32};
    for (int i = 0; i < 32; i++) {
        sa.strg[i] = static_cast<U8>(0x80 + i);
        w32.push_back(static_cast<U8>(0x80 + i));
    }
    v.push_back(rt<ShrtAddrs>("ShrtAddrs full", sa, cmPkShrtAddrs, cmUnpkShrtAddrs, w32));

    // Type in two octets, then len and preLen, then len octets of address. The prefix length 24 is
    // carried as a value and does not shorten the address.
    ProtAddr pa = zeroed<ProtAddr>();
    pa.protType = 0x0800;
    pa.len = 4;
    pa.preLen = 24;
    pa.address[0] = 10;
    pa.address[3] = 1;
    v.push_back(rt<ProtAddr>("ProtAddr", pa, cmPkProtAddr, cmUnpkProtAddr,
                             {0x08, 0x00, 4, 24, 10, 0, 0, 1}));
    // A count, then only that many entries, each as long as its own len makes it: 1 octet of
    // count, 8 for the first entry and 5 for the second, whose len is 1.
    ProtAddrTbl pt = zeroed<ProtAddrTbl>();
    pt.count = 2;
    pt.addr[0] = pa;
    pt.addr[1] = pa;
    pt.addr[1].len = 1;
    // The copy from pa left a 1 in address[3]. With len 1 that octet is not sent and unpacking
    // could not restore it, so everything behind the first octet is cleared.
    memset(pt.addr[1].address + 1, 0, 15);
    v.push_back(rt<ProtAddrTbl>("ProtAddrTbl", pt, cmPkProtAddrTbl, cmUnpkProtAddrTbl,
                                {2, 0x08, 0x00, 4, 24, 10, 0, 0, 1, 0x08, 0x00, 1, 24, 10}));
    return v;
}

TEST_F(GenTest, RecordsRoundTrip)
{
    expectRoundTrips(rows());
}

TEST_F(GenTest, EveryShortImageIsRefused)
{
    expectShortImagesRefused(rows());
}

TEST_F(GenTest, EveryPackWithoutRoomFails)
{
    for (const Row &r : rows()) {
        SCOPED_TRACE(r.name);
        Buffer *m;
        // Packers put octets in front of the content, so header room is what limits them. One
        // octet less than the image needs must fail whichever field meets the shortage; for a
        // one-octet image the room is 0.
        ASSERT_EQ(SGetMsgIdx(0, 0, &m, static_cast<U16>(r.wire.size() - 1)), ROK);
        EXPECT_EQ(r.pack(m), RFAILED);
        SPutMsg(m);
    }
}

TEST_F(GenTest, PointerLeastSignificantFirst)
{
    // Pointers go low octet first, the reverse of the 32-bit integers in the table. Unpacking
    // takes the four octets out again, so the address mask below starts on an empty message.
    Buffer *m = make({});
    ASSERT_EQ(cmPkPtr(0x11223344, m), ROK);
    EXPECT_EQ(content(m), (Bytes{0x44, 0x33, 0x22, 0x11}));
    U32 v = 0;
    EXPECT_EQ(cmUnpkPtr(&v, m), ROK);
    EXPECT_EQ(v, 0x11223344u);
    U8 mask[CM_ADDRMASK_LEN], back[CM_ADDRMASK_LEN];
    for (int i = 0; i < CM_ADDRMASK_LEN; i++)
        mask[i] = static_cast<U8>(i + 1);
    ASSERT_EQ(cmPkAddrMask(mask, m), ROK);
    // Reads the first content octet directly: the mask travels in array order, so mask[0], which
    // is 1, must lead.
    EXPECT_EQ(m->buffer[m->start], 1);
    EXPECT_EQ(cmUnpkAddrMask(back, m), ROK);
    EXPECT_EQ(memcmp(mask, back, sizeof mask), 0);
    SPutMsg(m);
}

TEST_F(GenTest, PstLeavesBufLen)
{
    Pst p = zeroed<Pst>();
    p.bufLen = 1600;
    p.event = 3;
    Buffer *m = make({});
    ASSERT_EQ(cmPkPst(&p, m), ROK);
    MsgLen n;
    SFndLenMsg(m, &n);
    // The 14 octets of the Pst row: a non-zero bufLen adds nothing, and the receiver's own bufLen
    // is left as it was.
    EXPECT_EQ(n, 14);
    Pst q = zeroed<Pst>();
    ASSERT_EQ(cmUnpkPst(&q, m), ROK);
    EXPECT_EQ(q.event, 3);
    EXPECT_EQ(q.bufLen, 0);
    SPutMsg(m);
}

// Lengths beyond the receiving array: refused by packers (which would read past it) and
// unpackers (which would write past it), nothing written.
TEST_F(GenTest, BadLengthsRefused)
{
    // In the string and address cases the wire holds as many octets as the bad length asks for,
    // such as 1, 25 and then 25 more. The refusal must therefore come from the limit of the array
    // and not from running out of input. The TknBuf case is the opposite: it claims 9 octets and
    // has 2.
    struct Case {
        const char *name;
        Bytes wire;
        std::function<S16(Buffer *)> unpack;
    } cases[] = {
        {"TknStr4 len 5", {1, 5, 1, 2, 3, 4, 5},
         [](Buffer *m) { TknStr4 t = {}; S16 r = cmUnpkTknStr4(&t, m); return t.len == 0 ? r : ROK; }},
        {"TknStrS len 25", [] { Bytes b(27, 0); b[0] = 1; b[1] = 25; return b; }(),
         [](Buffer *m) { TknStrS t = {}; return cmUnpkTknStrS(&t, m); }},
        {"TknOid len 33", [] { Bytes b(200, 0); b[0] = 1; b[1] = 33; return b; }(),
         [](Buffer *m) { TknOid t = {}; return cmUnpkTknOid(&t, m); }},
        {"Addrs len 21", Bytes(30, 21), [](Buffer *m) { Addrs a = {}; return cmUnpkAddrs(&a, m); }},
        {"ShrtAddrs len 33", Bytes(40, 33),
         [](Buffer *m) { ShrtAddrs a = {}; return cmUnpkShrtAddrs(&a, m); }},
        {"ProtAddr len 17", {0, 1, 17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
         [](Buffer *m) { ProtAddr a = {}; return cmUnpkProtAddr(&a, m); }},
        {"ProtAddrTbl count 5", {5, 0, 1, 0, 0},
         [](Buffer *m) { ProtAddrTbl t = {}; return cmUnpkProtAddrTbl(&t, m); }},
        {"SystemId no NUL", Bytes(60, 'A'),
         [](Buffer *m) {
             Txt out[CM_SYSID_PTNMB_LEN] = {};
             SystemId s = {0, 0, 0, 0, out};
             S16 r = cmUnpkSystemId(&s, m);
             // Returning ROK makes the case fail: if text was written before the refusal, the loop
             // must not see RFAILED. The TknStr4 case guards its len in the same way.
             return out[0] == 0 ? r : ROK;
         }},
        {"TknBuf length past content", {1, 0, 9, 1, 2},
         [](Buffer *m) { TknBuf t = {}; return cmUnpkTknBuf(&t, m); }},
    };
    for (const Case &c : cases) {
        Buffer *m = make(c.wire);
        EXPECT_EQ(c.unpack(m), RFAILED) << c.name;
        SPutMsg(m);
    }

    // The packers share one message, so the length check at the end catches octets left behind by
    // any of the three refusals.
    Buffer *m = make({});
    Addrs a = {};
    a.length = 21;
    EXPECT_EQ(cmPkAddrs(&a, m), RFAILED);
    TknStr4 t = {};
    t.pres = 1;
    t.len = 5;
    EXPECT_EQ(cmPkTknStr4(&t, m), RFAILED);
    ProtAddrTbl tbl = {};
    tbl.count = 5;
    EXPECT_EQ(cmPkProtAddrTbl(&tbl, m), RFAILED);
    MsgLen n;
    SFndLenMsg(m, &n);
    EXPECT_EQ(n, 0); // nothing packed
    SPutMsg(m);
}

TEST_F(GenTest, NumberedStringsKeepLenWhenAbsent)
{
    // Two absent tokens, one octet for each unpacker. The preset len of 3 shows the difference:
    // cmUnpkTknStr4 leaves it alone and cmUnpkTknStr clears it, so after unpacking an absent token
    // len may be stale and pres has to be looked at first.
    Buffer *m = make({0, 0});
    TknStr4 n4 = {};
    n4.len = 3;
    EXPECT_EQ(cmUnpkTknStr4(&n4, m), ROK);
    EXPECT_EQ(n4.len, 3);
    TknStr g = {};
    g.len = 3;
    EXPECT_EQ(cmUnpkTknStr(&g, m), ROK);
    EXPECT_EQ(g.len, 0);
    SPutMsg(m);
}

TEST_F(GenTest, TokenBufferTravelsAndIsConsumed)
{
    // Packing moves the content of data into m and clears t.val, so data is not put back here. The
    // 0xEE already in m shows that the token goes in front of existing content, with a two-octet
    // length of 0, 3.
    Buffer *data = make({7, 8, 9});
    Buffer *m = make({0xEE});
    TknBuf t = {1, 0, 0, data};
    ASSERT_EQ(cmPkTknBuf(&t, m), ROK);
    EXPECT_EQ(t.val, nullptr);
    EXPECT_EQ(content(m), (Bytes{1, 0, 3, 7, 8, 9, 0xEE}));
    TknBuf u = {};
    // Unpacking makes a new message of exactly the counted octets and leaves 0xEE for the next
    // unpacker. The new message belongs to the caller, who puts it.
    ASSERT_EQ(cmUnpkTknBuf(&u, m), ROK);
    ASSERT_NE(u.val, nullptr);
    EXPECT_EQ(content(u.val), (Bytes{7, 8, 9}));
    EXPECT_EQ(content(m), Bytes{0xEE});
    SPutMsg(u.val);
    SPutMsg(m);
}

} // namespace
