// The SCCP message codec: every message type to its octets and back, the pointer layout of the
// variable and optional parts, and the refusals of bad input.
#include "sp_pdus.h"
#include "sp_pcap.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

namespace {

using namespace spmf;
using Bytes = std::vector<U8>;

const Bytes kCd = {0x43, 0x05, 0x00, 0x08}; // SSN and point code present, route on SSN
// Differs from kCd in one octet, so called and calling address exchanged by the codec would show
// in the expected octets.
const Bytes kCg = {0x43, 0x07, 0x00, 0x08};
const Bytes kData = {0x01, 0x02, 0x03};

// A token is a presence flag followed by its value; both are set, because a value without the flag
// counts as absent.
void u8(TknU8 &t, U8 v) { t = {1, v}; }
void u32(TknU32 &t, U32 v) { t = {1, v}; }
// An empty b gives an address that is flagged present but has length 0, which the withdrawal test
// needs. The size must fit both the one-octet length and the val array, as nothing is checked
// here.
void addr(SpPtyAddr &a, const Bytes &b)
{
    a.eh.pres = 1;
    a.spAddr.pres = 1;
    a.spAddr.len = U8(b.size());
    if (!b.empty())
        std::memcpy(a.spAddr.val, b.data(), b.size());
}
// Works for any message structure with both references under these member names. The destination
// comes first in the arguments as on the wire, and each goes out least significant octet first:
// 0x010203 becomes 03 02 01.
template <typename T> void refs(T &p, U32 d, U32 s)
{
    p.dstLclRef.eh.pres = 1;
    u32(p.dstLclRef.dLclRef, d);
    p.srcLclRef.eh.pres = 1;
    u32(p.srcLclRef.sLclRef, s);
}
void dst(SpDstLclRef &r, U32 v) { r.eh.pres = 1; u32(r.dLclRef, v); }
void cause(SpCause &c, U8 v) { c.eh.pres = 1; u8(c.cause, v); }
// For messages whose class octet holds the class alone: class 2 is sent as 02.
void pc1(SpProtClass1 &p, U8 v) { p.eh.pres = 1; u8(p.pClass, v); }
// Class and return option share one octet, the option in the upper half: class 1 with option 8 is
// sent as 81.
void pc(SpProtClass &p, U8 cls, U8 ret) { p.eh.pres = 1; u8(p.pClass, cls); u8(p.retOpt, ret); }
// Only marks the parameter present. Its octets come from the buffer in ctl.sccpInfo.data, so a
// case that calls this also sets withData.
void data(SpData &d) { d.eh.pres = 1; u8(d.data, 1); }
void credit(SpCredit &c, U8 v) { c.eh.pres = 1; u8(c.credit, v); }
void hop(SpHopCntr &h, U8 v) { h.eh.pres = 1; u8(h.cnt, v); }
// The two numbers take the upper seven bits of two octets, and the more-data flag is the lowest
// bit of the second: 3, 1, 5 gives 06 and 5 * 2 + 1 = 0B.
void seqSeg(SpSeqSeg &s, U8 ps, U8 m, U8 pr)
{
    s.eh.pres = 1;
    u8(s.senSeqNum, ps);
    u8(s.moreData, m);
    u8(s.recSeqNum, pr);
}
// The two flags are the top bits of one octet with the remaining count below them: 2 with both
// flags set gives C2. Unlike the connection references, this one goes out most significant octet
// first: 0xABCDEF as AB CD EF.
void seg(SpSeg &s, U8 remain, U8 inSeq, U8 first, U32 ref)
{
    s.eh.pres = 1;
    u8(s.remainSeg, remain);
    u8(s.inSeq, inSeq);
    u8(s.firstSeg, first);
    u32(s.lclRef, ref);
}

// The caller owns the buffer and must free it, or pass it to drain(). EXPECT is used because
// ASSERT needs a function returning void.
Buffer *msg(const Bytes &b)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
    if (!b.empty()) {
        EXPECT_EQ(SAddPstMsgMult(b.data(), MsgLen(b.size()), m), ROK);
    }
    return m;
}
// Copies the octets out and frees the buffer, so m must not be used after this call.
Bytes drain(Buffer *m)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    // A length that is not positive becomes an empty result; cast straight to size_t, a negative
    // one would ask for a huge vector.
    Bytes b(size_t(len > 0 ? len : 0));
    MsgLen got = 0;
    if (len > 0)
        SCpyMsgFix(m, 0, len, b.data(), &got);
    SPutMsg(m);
    return b;
}

// Holds the profile and control block for one test and hides the buffer handling: enc() and dec()
// free every buffer they create or receive, and leave no data buffer in ctl. The error fields of
// ctl stay readable after a call.
struct Codec {
    MfCfgProf prof{};
    MfMsgCtl ctl{};
    // Switch type 1 stands for ITU and 2 for ANSI. The profile is filled before mfInitMsgCtl is
    // given it.
    explicit Codec(U8 swtch = 1, bool validate = true)
    {
        mfFillProf(&prof);
        mfInitMsgCtl(&ctl, &prof, swtch);
        ctl.validate = validate;
    }
    // The octets of one message; the result code in *r.
    Bytes enc(U8 type, const SpAllPdus &u, const Bytes *dat, S16 *r)
    {
        // The output starts as an empty message that the header and then the body are appended to.
        // A null dat means no data buffer at all, which is a different case from an empty one.
        ctl.mp = msg({});
        Buffer *d = dat ? msg(*dat) : nullptr;
        ctl.sccpInfo.data = d;
        SpPduHdr h{};
        h.eh.pres = 1;
        u8(h.msgType, type);
        *r = mfEncPduHdr(&ctl, &h);
        // mfEncPdu is not told the message type; it depends on the header step having set it in
        // ctl, so it runs only after that step succeeded.
        if (*r == MFROK)
            *r = mfEncPdu(&ctl, &u);
        // The encoder leaves the data buffer to its caller, on success and on failure. The pointer
        // in ctl is cleared as well, or a later dec() with the same Codec would find a freed
        // buffer.
        if (d)
            SPutMsg(d);
        ctl.sccpInfo.data = nullptr;
        // After a failure this returns whatever octets had been written, so look at *r before
        // using them.
        return drain(ctl.mp);
    }
    // Decodes octets into u; the data parameter's octets in *dat.
    S16 dec(const Bytes &b, SpAllPdus &u, Bytes *dat)
    {
        ctl.mp = msg(b);
        SpPduHdr h{};
        S16 r = mfDecPduHdr(&ctl, &h);
        // As in encoding, the header has to come first, because it tells the body decoder which
        // message to read.
        if (r == MFROK)
            r = mfDecPdu(&ctl, &u);
        SPutMsg(ctl.mp);
        // Cleared first, so a message without data, or one that is refused, gives an empty vector
        // and not the octets of an earlier call.
        dat->clear();
        // The decoder hands the data over in a separate buffer, which now belongs to this side;
        // drain() frees it and the pointer is reset.
        if (ctl.sccpInfo.data) {
            *dat = drain(ctl.sccpInfo.data);
            ctl.sccpInfo.data = nullptr;
        }
        return r;
    }
};

// The party addresses a case is filled with (opaque octets to the codec).
struct Ad {
    Bytes cd, cg;
};
const Ad kItu = {kCd, kCg};

// The expected octets hold only for the kItu addresses. With other addresses the lengths and
// pointers change, and a test can check no more than the round trip.
struct Case {
    const char *name;
    U8 type;
    // Expects a zeroed structure and sets just the parameters that are present.
    std::function<void(SpAllPdus &, const Ad &)> fill;
    bool withData;
    Bytes octets;
};

// Built once, on the first call. The position matters: the full-buffer test picks UDT as entry 11,
// so new cases belong after it, or that index must change too.
const std::vector<Case> &cases()
{
    static const std::vector<Case> c = {
        {"CR without optional part", 1, [](SpAllPdus &u, const Ad &a) {
             // The pointer 02 at offset 5 leads to offset 7, the address length. The next pointer
             // is 00 because there is no optional part.
             auto &p = u.conReq;
             p.srcLclRef.eh.pres = 1;
             u32(p.srcLclRef.sLclRef, 0x123456);
             pc1(p.pClass, 2);
             addr(p.cdAddr, a.cd);
         }, false, {0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x00, 0x04, 0x43, 0x05, 0x00, 0x08}},
        {"CR with credit, calling address, data and hop counter", 1, [](SpAllPdus &u, const Ad &a) {
             // The pointer 06 at offset 6 leads to offset 12, the credit. Each optional parameter
             // is name, length, value, and the closing 00 is written even though endOp is not set
             // here.
             auto &p = u.conReq;
             p.srcLclRef.eh.pres = 1;
             u32(p.srcLclRef.sLclRef, 0x123456);
             pc1(p.pClass, 2);
             addr(p.cdAddr, a.cd);
             credit(p.credit, 5);
             addr(p.cgAddr, a.cg);
             data(p.data);
             hop(p.hopCntr, 15);
         }, true, {0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x06, 0x04, 0x43, 0x05, 0x00, 0x08,
                   0x09, 0x01, 0x05, 0x04, 0x04, 0x43, 0x07, 0x00, 0x08, 0x0F, 0x03, 0x01, 0x02,
                   0x03, 0x11, 0x01, 0x0F, 0x00}},
        {"CC with a credit", 2, [](SpAllPdus &u, const Ad &a) {
             // CC has no variable parameter, so its one pointer, 01, leads to the very next octet.
             refs(u.conCfm, 1, 2);
             pc1(u.conCfm.pClass, 2);
             credit(u.conCfm.credit, 5);
         }, false, {0x02, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x01, 0x09, 0x01, 0x05,
                    0x00}},
        {"CC with a called address", 2, [](SpAllPdus &u, const Ad &a) {
             // The called address is an optional parameter in CC, so it carries its name 03 in
             // front of the length; in CR it is reached by a pointer and has no name.
             refs(u.conCfm, 1, 2);
             pc1(u.conCfm.pClass, 3);
             addr(u.conCfm.cdAddr, a.cd);
         }, false, {0x02, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x01, 0x03, 0x04, 0x43,
                    0x05, 0x00, 0x08, 0x00}},
        {"CREF", 3, [](SpAllPdus &u, const Ad &a) {
             dst(u.conRef.dstLclRef, 0xABCDEF);
             cause(u.conRef.refCause, 1);
         }, false, {0x03, 0xEF, 0xCD, 0xAB, 0x01, 0x00}},
        {"CREF with data", 3, [](SpAllPdus &u, const Ad &a) {
             // Here the data is optional and goes out as 0F 03 and its octets. In DT1 it is a
             // variable parameter, with a pointer and a length but no name.
             dst(u.conRef.dstLclRef, 0xABCDEF);
             cause(u.conRef.refCause, 1);
             data(u.conRef.data);
         }, true, {0x03, 0xEF, 0xCD, 0xAB, 0x01, 0x01, 0x0F, 0x03, 0x01, 0x02, 0x03, 0x00}},
        {"RLSD", 4, [](SpAllPdus &u, const Ad &a) {
             refs(u.relsd, 1, 2);
             cause(u.relsd.relCause, 3);
         }, false, {0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00}},
        {"RLC", 5, [](SpAllPdus &u, const Ad &a) { refs(u.relCmp, 0x010203, 0x040506); }, false,
         {0x05, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04}},
        {"DT1", 6, [](SpAllPdus &u, const Ad &a) {
             dst(u.data1.dstLclRef, 1);
             u.data1.segReas.eh.pres = 1;
             u8(u.data1.segReas.segReas, 1);
             data(u.data1.data);
         }, true, {0x06, 0x01, 0x00, 0x00, 0x01, 0x01, 0x03, 0x01, 0x02, 0x03}},
        {"DT2", 7, [](SpAllPdus &u, const Ad &a) {
             // 3 * 2 gives 06; 5 * 2 plus the more-data flag gives 0B. The 01 after them is the
             // pointer to the data.
             dst(u.data2.dstLclRef, 1);
             seqSeg(u.data2.seqSeg, 3, 1, 5);
             data(u.data2.data);
         }, true, {0x07, 0x01, 0x00, 0x00, 0x06, 0x0B, 0x01, 0x03, 0x01, 0x02, 0x03}},
        {"AK", 8, [](SpAllPdus &u, const Ad &a) {
             // The sequence number 5 is shifted up one bit to 0A, while the credit 7 is sent as it
             // is.
             dst(u.dataAck.dstLclRef, 1);
             u.dataAck.recSeqNum.eh.pres = 1;
             u8(u.dataAck.recSeqNum.recSeqNum, 5);
             credit(u.dataAck.credit, 7);
         }, false, {0x08, 0x01, 0x00, 0x00, 0x0A, 0x07}},
        {"UDT", 9, [](SpAllPdus &u, const Ad &a) {
             // The pointers 03, 07 and 0B stand at offsets 2, 3 and 4 and lead to 5, 10 and 15,
             // where the two addresses and the data start with their lengths.
             pc(u.uData.pClass, 0, 8);
             addr(u.uData.cdAddr, a.cd);
             addr(u.uData.cgAddr, a.cg);
             data(u.uData.data);
         }, true, {0x09, 0x80, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x05, 0x00, 0x08, 0x04, 0x43,
                   0x07, 0x00, 0x08, 0x03, 0x01, 0x02, 0x03}},
        {"UDTS", 10, [](SpAllPdus &u, const Ad &a) {
             // Same layout as UDT, with the return cause in place of the class octet.
             cause(u.uDataSrv.retCause, 1);
             addr(u.uDataSrv.cdAddr, a.cd);
             addr(u.uDataSrv.cgAddr, a.cg);
             data(u.uDataSrv.data);
         }, true, {0x0A, 0x01, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x05, 0x00, 0x08, 0x04, 0x43,
                   0x07, 0x00, 0x08, 0x03, 0x01, 0x02, 0x03}},
        {"ED", 11, [](SpAllPdus &u, const Ad &a) {
             dst(u.expData.dstLclRef, 1);
             data(u.expData.data);
         }, true, {0x0B, 0x01, 0x00, 0x00, 0x01, 0x03, 0x01, 0x02, 0x03}},
        {"EA", 12, [](SpAllPdus &u, const Ad &a) { dst(u.expDataAck.dstLclRef, 1); }, false,
         {0x0C, 0x01, 0x00, 0x00}},
        {"RSR", 13, [](SpAllPdus &u, const Ad &a) {
             // RSR has fixed parameters only, so no pointer follows the cause, unlike RLSD, which
             // ends with one.
             refs(u.resReq, 1, 2);
             cause(u.resReq.resCause, 3);
         }, false, {0x0D, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03}},
        {"RSC", 14, [](SpAllPdus &u, const Ad &a) { refs(u.resCfm, 1, 2); }, false,
         {0x0E, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00}},
        {"ERR", 15, [](SpAllPdus &u, const Ad &a) {
             dst(u.pduErr.dstLclRef, 1);
             cause(u.pduErr.errCause, 2);
         }, false, {0x0F, 0x01, 0x00, 0x00, 0x02}},
        {"IT", 16, [](SpAllPdus &u, const Ad &a) {
             // Everything after the class is zero, which shows that present parameters with value
             // 0 are still written.
             refs(u.inactTst, 1, 2);
             pc1(u.inactTst.pClass, 3);
             seqSeg(u.inactTst.seqSeg, 0, 0, 0);
             credit(u.inactTst.credit, 0);
         }, false, {0x10, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}},
        {"XUDT without segmentation", 17, [](SpAllPdus &u, const Ad &a) {
             // The hop counter moves the pointers one octet on, and a fourth pointer for the
             // optional part is added, 00 when there is none.
             pc(u.xuData.pClass, 1, 8);
             hop(u.xuData.hopCntr, 15);
             addr(u.xuData.cdAddr, a.cd);
             addr(u.xuData.cgAddr, a.cg);
             data(u.xuData.data);
         }, true, {0x11, 0x81, 0x0F, 0x04, 0x08, 0x0C, 0x00, 0x04, 0x43, 0x05, 0x00, 0x08,
                   0x04, 0x43, 0x07, 0x00, 0x08, 0x03, 0x01, 0x02, 0x03}},
        {"XUDT with segmentation", 17, [](SpAllPdus &u, const Ad &a) {
             // The fourth pointer, 0F at offset 6, leads to offset 21, right behind the data,
             // where the segmentation begins with its name 10.
             pc(u.xuData.pClass, 1, 8);
             hop(u.xuData.hopCntr, 15);
             addr(u.xuData.cdAddr, a.cd);
             addr(u.xuData.cgAddr, a.cg);
             data(u.xuData.data);
             seg(u.xuData.segment, 2, 1, 1, 0xABCDEF);
         }, true, {0x11, 0x81, 0x0F, 0x04, 0x08, 0x0C, 0x0F, 0x04, 0x43, 0x05, 0x00, 0x08,
                   0x04, 0x43, 0x07, 0x00, 0x08, 0x03, 0x01, 0x02, 0x03, 0x10, 0x04, 0xC2,
                   0xAB, 0xCD, 0xEF, 0x00}},
        {"XUDTS with segmentation", 18, [](SpAllPdus &u, const Ad &a) {
             // Both flags and the count are zero, so the octet after the length 04 is 00, and
             // 0x000102 follows as 00 01 02.
             cause(u.xuDataSrv.retCause, 1);
             hop(u.xuDataSrv.hopCntr, 15);
             addr(u.xuDataSrv.cdAddr, a.cd);
             addr(u.xuDataSrv.cgAddr, a.cg);
             data(u.xuDataSrv.data);
             seg(u.xuDataSrv.segment, 0, 0, 0, 0x000102);
         }, true, {0x12, 0x01, 0x0F, 0x04, 0x08, 0x0C, 0x0F, 0x04, 0x43, 0x05, 0x00, 0x08,
                   0x04, 0x43, 0x07, 0x00, 0x08, 0x03, 0x01, 0x02, 0x03, 0x10, 0x04, 0x00,
                   0x00, 0x01, 0x02, 0x00}},
    };
    return c;
}

TEST(SpMf, EveryMessageEncodesToItsOctetsAndBackInBothVariants)
{
    // The same octets are expected in both variants, because the codec does not look inside the
    // addresses.
    for (U8 sw : {U8(1), U8(2)}) {
        for (const Case &c : cases()) {
            SCOPED_TRACE(std::string(c.name) + (sw == 1 ? " ITU" : " ANSI"));
            Codec k(sw);
            SpAllPdus u;
            // Zeroing marks every parameter absent, so the message holds only what fill sets.
            std::memset(&u, 0, sizeof u);
            c.fill(u, kItu);
            S16 r = -1;
            Bytes got = k.enc(c.type, u, c.withData ? &kData : nullptr, &r);
            ASSERT_EQ(r, MFROK);
            EXPECT_EQ(got, c.octets);

            SpAllPdus d;
            // The structure is filled with a nonzero pattern before decoding. A presence flag the
            // decoder failed to clear would then read as present and could change the second
            // encoding.
            std::memset(&d, 0xA5, sizeof d);
            Bytes dat;
            ASSERT_EQ(k.dec(c.octets, d, &dat), MFROK);
            EXPECT_EQ(k.ctl.msgType, c.type);
            EXPECT_EQ(dat, c.withData ? kData : Bytes{});
            // Encoding the decoded structure again checks its fields without naming them one by
            // one: a value lost on the way in is missing from the octets.
            Bytes again = k.enc(c.type, d, c.withData ? &dat : nullptr, &r);
            ASSERT_EQ(r, MFROK);
            EXPECT_EQ(again, c.octets);
        }
    }
}

TEST(SpMf, ABufferThatRefusesAnOctetFailsTheEncoding)
{
    Codec k;
    SpAllPdus u;
    std::memset(&u, 0, sizeof u);
    cases()[11].fill(u, kItu); // UDT
    Buffer *m = msg({});
    // Appends until the buffer refuses, so m is at its limit and before holds that length.
    while (SAddPstMsg(0x77, m) == ROK) {
    }
    MsgLen before = 0;
    SFndLenMsg(m, &before);
    // The UDT takes 19 octets, so none of these gaps is enough. With 0 even the message type is
    // refused; with 3 or 12 the header fits and the body runs out of room.
    for (MsgLen cut : {MsgLen(0), MsgLen(3), MsgLen(12)}) {
        SCOPED_TRACE(cut);
        // room for `cut` octets only: the header or a parameter is refused
        Buffer *d = msg(kData);
        Data x;
        for (MsgLen i = 0; i < cut; i++)
            SRemPstMsg(&x, m);
        k.ctl.mp = m;
        k.ctl.sccpInfo.data = d;
        SpPduHdr h{};
        h.eh.pres = 1;
        u8(h.msgType, 9);
        S16 r = mfEncPduHdr(&k.ctl, &h);
        if (r == MFROK)
            r = mfEncPdu(&k.ctl, &u);
        EXPECT_EQ(r, MFRESFAIL);
        // The count is 1 in every round although k is reused, so each encoding has to start
        // counting afresh.
        EXPECT_EQ(k.ctl.errCnt, 1);
        SPutMsg(d);
        MsgLen now = 0;
        SFndLenMsg(m, &now);
        // A failed attempt may leave the message shorter than before. It is topped up so that the
        // next round again starts from a full buffer and cut gives the exact room.
        while (now < before && SAddPstMsg(0x77, m) == ROK)
            now++;
    }
    SPutMsg(m);
}

TEST(SpMf, MessageRowsAndIndexes)
{
    // ED and EA sit in rows 11 and 10; XUDT and XUDTS carry indexes 17 and 18.
    struct { U8 code, idx; } rows[] = {{1, 0}, {9, 8}, {11, 10}, {12, 11}, {16, 15}, {17, 17},
                                       {18, 18}};
    // The index that spChkMsgType sets is not a row of this table: type 11 gets index 10, but row
    // 10 holds id 12. Row 18, behind the last message, has a null melp, yet 18 is the index of
    // type 18.
    EXPECT_EQ(cpAllPduDefs[10].id, 12);
    EXPECT_EQ(cpAllPduDefs[11].id, 11);
    EXPECT_EQ(cpAllPduDefs[18].melp, nullptr);
    // In these samples the index is the type minus one up to 16 and the type itself for 17 and 18,
    // so 16 is skipped.
    for (auto &r : rows) {
        Codec k;
        U32 v = r.code;
        ASSERT_EQ(spChkMsgType(&k.ctl, &v), MFROK);
        EXPECT_EQ(k.ctl.msgIdx, r.idx);
        EXPECT_EQ(k.ctl.msgType, r.code);
    }
}

TEST(SpMf, DecodingPicksUpLocalReferences)
{
    Codec k;
    SpAllPdus d;
    Bytes dat;
    // An RLC is enough here, since it consists of the type and the two references. The octets 03
    // 02 01 must come out as 0x010203, both in ctl and in the message structure.
    ASSERT_EQ(k.dec({0x05, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04}, d, &dat), MFROK);
    EXPECT_TRUE(k.ctl.sccpInfo.dlrPres);
    EXPECT_TRUE(k.ctl.sccpInfo.slrPres);
    EXPECT_EQ(k.ctl.sccpInfo.dstLclRef, 0x010203u);
    EXPECT_EQ(k.ctl.sccpInfo.srcLclRef, 0x040506u);
    EXPECT_EQ(d.relCmp.dstLclRef.dLclRef.val, 0x010203u);
}

TEST(SpMf, OptionalParametersInAnyOrderAndUnknownOnesSkipped)
{
    Codec k;
    SpAllPdus d;
    Bytes dat;
    // CR: hop counter, an unknown parameter 0x20, then the credit.
    const Bytes b = {0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x06, 0x04, 0x43, 0x05, 0x00, 0x08,
                     0x11, 0x01, 0x0F, 0x20, 0x02, 0xAA, 0xBB, 0x09, 0x01, 0x05, 0x00};
    // The unknown parameter is stepped over by its length: after 20 02 two octets are passed, and
    // reading resumes at 09, the credit.
    ASSERT_EQ(k.dec(b, d, &dat), MFROK);
    EXPECT_EQ(d.conReq.credit.eh.pres, 1);
    EXPECT_EQ(d.conReq.credit.credit.val, 5);
    EXPECT_EQ(d.conReq.hopCntr.cnt.val, 15);
    // d was not initialised, so this also shows that the decoder marks an absent optional
    // parameter as absent by itself.
    EXPECT_EQ(d.conReq.cgAddr.eh.pres, 0);
    EXPECT_EQ(d.conReq.cdAddr.spAddr.len, 4);
}

// A zero optional-part pointer means the message ends with its last variable parameter: octets
// after it are refused (96); without them the message decodes.
TEST(SpMf, OptionalPointerZeroWithALongerMessage)
{
    Codec k;
    SpAllPdus d;
    Bytes dat;
    // The octet at offset 8 is the zero pointer; the three octets behind it would be a well-formed
    // credit, but nothing refers to them.
    ASSERT_EQ(k.dec({0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x09, 0x01, 0x05},
                    d, &dat), MFMISSMAND);
    EXPECT_EQ(k.ctl.errCnt, 1);
    // A second Codec keeps the error count of the refused message out of the check below.
    Codec ok;
    ASSERT_EQ(ok.dec({0x04, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00}, d, &dat), MFROK);
    EXPECT_EQ(d.relsd.relCause.cause.val, 3);
    EXPECT_EQ(d.relsd.endOp.eh.pres, 0);
    EXPECT_EQ(ok.ctl.errCnt, 0);
}

// A bad optional parameter (99) or an unknown one (100) is recorded with its name and skipped;
// decoding goes on and the rest of the message is read.
TEST(SpMf, BadOrUnknownOptionalParametersAreRecordedAndDecodingGoesOn)
{
    // Hides the outer Case within this test. err is the recorded code and errId the name octet of
    // the parameter it belongs to.
    struct Case {
        const char *name;
        Bytes b;
        S16 err;
        U16 errId;
    } cases[] = {
        // CR: called address, then the optional part
        {"credit of two octets",
         {0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x06, 0x04, 0x43, 0x05, 0x00, 0x08, 0x09, 0x02,
          0x05, 0x05, 0x11, 0x01, 0x0F, 0x00}, MFOPTFAIL, 0x09},
        {"data of 129 octets",
         [] {
             // Put together in code because of its length: the mandatory part, the name 0F with
             // length 129, that many filler octets, then a good credit. The decoder must pass over
             // all 129 to find the credit.
             Bytes b = {0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x06, 0x04, 0x43, 0x05, 0x00, 0x08,
                        0x0F, 129};
             b.resize(b.size() + 129, 0x55);
             b.insert(b.end(), {0x09, 0x01, 0x05, 0x00});
             return b;
         }(),
         MFOPTFAIL, 0x0F},
        {"unknown parameter 0x20",
         {0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x06, 0x04, 0x43, 0x05, 0x00, 0x08, 0x20, 0x02,
          0xAA, 0xBB, 0x09, 0x01, 0x05, 0x00}, MFINVPARM, 0x20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Codec k;
        SpAllPdus d;
        Bytes dat;
        // The result is MFROK in spite of the error, so a caller learns of the bad parameter only
        // from errCnt, err and errId.
        EXPECT_EQ(k.dec(c.b, d, &dat), MFROK);
        EXPECT_EQ(k.ctl.errCnt, 1);
        EXPECT_EQ(k.ctl.err, c.err);
        EXPECT_EQ(k.ctl.errId, c.errId);
        EXPECT_EQ(d.conReq.cdAddr.spAddr.len, 4); // the mandatory part read
        // the good optional parameter after the bad one is read too
        EXPECT_EQ(d.conReq.credit.eh.pres, c.errId != 0x09);
        // In the first case the credit is itself the bad parameter and must be absent, so there is
        // no value to compare.
        if (c.errId != 0x09) {
            EXPECT_EQ(d.conReq.credit.credit.val, 5);
        }
        EXPECT_TRUE(dat.empty()); // a bad data parameter leaves no data
    }
}

TEST(SpMf, BadMessagesAreRefused)
{
    // Most entries damage one spot of a good message. In the UDT with pointer 30, offset 4 plus 48
    // gives 52, far beyond its 19 octets; in the next one the data length says 9 where 3 octets
    // remain. want is the exact code, as an unknown type gives a different one with and without
    // validation.
    struct { const char *name; Bytes b; S16 want; bool validate; } bad[] = {
        {"empty", {}, MFINVMSG, true},
        {"type 0 validating", {0x00}, MFINVPARM, true},
        {"type 19 without validation", {0x13, 0x00}, MFUNKMSG, false},
        {"RLC short", {0x05, 0x01, 0x00, 0x00, 0x02, 0x00}, MFINVMSG, true},
        {"UDT pointers missing", {0x09, 0x80, 0x03}, MFINVMSG, true},
        {"UDT variable pointer beyond the message",
         {0x09, 0x80, 0x03, 0x07, 0x30, 0x04, 0x43, 0x05, 0x00, 0x08, 0x04, 0x43, 0x07, 0x00,
          0x08, 0x03, 0x01, 0x02, 0x03}, MFINVMSG, true},
        {"UDT parameter longer than the message",
         {0x09, 0x80, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x05, 0x00, 0x08, 0x04, 0x43, 0x07, 0x00,
          0x08, 0x09, 0x01, 0x02, 0x03}, MFINVMSG, true},
        {"UDT pointer 0", {0x09, 0x80, 0x00, 0x07, 0x0B}, MFINVMSG, true},
        {"UDT return option 4",
         {0x09, 0x40, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x05, 0x00, 0x08, 0x04, 0x43, 0x07, 0x00,
          0x08, 0x03, 0x01, 0x02, 0x03}, MFINVPARM, true},
        {"CR optional part without end octet",
         {0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x06, 0x04, 0x43, 0x05, 0x00, 0x08, 0x09, 0x01,
          0x05}, MFINVMSG, true},
        {"ED data over 33 octets",
         [] { Bytes b = {0x0B, 0x01, 0x00, 0x00, 0x01, 34}; b.resize(b.size() + 34, 0x55);
              // Claims 34 octets and really carries them, so the refusal comes from the size limit
              // and not from a short message.
              return b; }(), MFINVMSG, true},
    };
    for (auto &c : bad) {
        SCOPED_TRACE(c.name);
        Codec k(1, c.validate);
        SpAllPdus d;
        Bytes dat;
        EXPECT_EQ(k.dec(c.b, d, &dat), c.want);
        // Refused messages must hand over no data, even when the fault lies elsewhere than in the
        // data parameter.
        EXPECT_TRUE(dat.empty());
        EXPECT_EQ(k.ctl.errCnt, 1);
    }
}

TEST(SpMf, EncodingRefusesBadStructures)
{
    // One Codec and one structure serve all steps, and each step repairs or changes what the one
    // before left, so their order matters.
    Codec k;
    SpAllPdus u;
    std::memset(&u, 0, sizeof u);
    S16 r = 0;
    // A UDT without its called address.
    pc(u.uData.pClass, 0, 0);
    data(u.uData.data);
    k.enc(9, u, &kData, &r);
    EXPECT_EQ(r, MFMISSMAND);
    // Return option 4.
    addr(u.uData.cdAddr, kCd);
    pc(u.uData.pClass, 0, 4);
    // The calling address is still missing here, but the class octet comes earlier in the message
    // and its error is the one reported.
    k.enc(9, u, &kData, &r);
    EXPECT_EQ(r, MFINVPARM);
    // The data parameter flagged without its buffer, or with an empty one: withdrawn, its
    // pointer at the message end.
    pc(u.uData.pClass, 0, 0);
    addr(u.uData.cgAddr, kCg);
    // The third pointer, 0B at offset 4, gives 15, which is the length of the whole message: it
    // points just past the last octet, and no length octet follows.
    const Bytes noData = {0x09, 0x00, 0x03, 0x07, 0x0B, 0x04, 0x43, 0x05, 0x00, 0x08,
                          0x04, 0x43, 0x07, 0x00, 0x08};
    EXPECT_EQ(k.enc(9, u, nullptr, &r), noData);
    EXPECT_EQ(r, MFROK);
    const Bytes empty;
    EXPECT_EQ(k.enc(9, u, &empty, &r), noData);
    EXPECT_EQ(r, MFROK);
    // Zero although earlier encodings with this Codec failed, and withdrawing the data does not
    // count as an error either.
    EXPECT_EQ(k.ctl.errCnt, 0);
    // A type outside 1 to 18.
    k.enc(19, u, nullptr, &r);
    EXPECT_EQ(r, MFINVPARM);
    // With validation off the same type is still refused, but with the code for an unknown
    // message.
    Codec nv(1, false);
    nv.enc(19, u, nullptr, &r);
    EXPECT_EQ(r, MFUNKMSG);
}


// ---- tshark's judgement: every case in both variants with each address form, written as MTP3
// frames (SI 3) into one pcap per variant, one tshark run each.

// A failing optional parameter is withdrawn whole and its error forgotten: the message goes
// without it.
TEST(SpMf, AFailingOptionalParameterIsWithdrawnOnEncoding)
{
    Codec k;
    SpAllPdus u;
    std::memset(&u, 0, sizeof u);
    SpConReq &c = u.conReq;
    c.srcLclRef.eh.pres = 1;
    u32(c.srcLclRef.sLclRef, 0x123456);
    pc1(c.pClass, 2);
    addr(c.cdAddr, kCd);
    credit(c.credit, 5);
    addr(c.cgAddr, {}); // an address needs at least one octet
    hop(c.hopCntr, 15);
    c.endOp.eh.pres = 1;
    S16 r = 0;
    Bytes b = k.enc(1, u, nullptr, &r);
    EXPECT_EQ(r, MFROK);
    EXPECT_EQ(k.ctl.errCnt, 0);
    // The credit is followed directly by the hop counter, with no trace of the calling address,
    // not even its name 04. The optional pointer stays 06, because the part still begins with the
    // credit.
    EXPECT_EQ(b, (Bytes{0x01, 0x56, 0x34, 0x12, 0x02, 0x02, 0x06, 0x04, 0x43, 0x05, 0x00, 0x08,
                        0x09, 0x01, 0x05, 0x11, 0x01, 0x0F, 0x00}));
}

TEST(SpMf, EveryMessageDecodesCleanlyInTshark)
{
    // Address forms: point code and SSN routed on SSN; SSN and a global title routed on it.
    const std::vector<Ad> forms[3] = {
        {},
        {kItu, {{0x12, 0x08, 0x00, 0x12, 0x04, 0x21, 0x43, 0x65}, {0x42, 0x06}}},
        {{{0xC3, 0x08, 0x05, 0x00, 0x00}, {0xC3, 0x08, 0x07, 0x00, 0x00}},
         {{0x89, 0x08, 0x00, 0x21, 0x43}, {0xC1, 0x06}}},
    };
    // forms is indexed by the switch type, so entry 0 is empty and unused. ANSI needs addresses of
    // its own: the codec treats them as opaque, but tshark interprets their octets.
    for (U8 sw : {U8(1), U8(2)}) {
        std::vector<Bytes> frames;
        std::vector<std::string> what;
        for (const Ad &a : forms[sw])
            for (const Case &c : cases()) {
                SCOPED_TRACE(c.name);
                Codec k(sw);
                SpAllPdus u;
                std::memset(&u, 0, sizeof u);
                c.fill(u, a);
                S16 r = -1;
                Bytes got = k.enc(c.type, u, c.withData ? &kData : nullptr, &r);
                ASSERT_EQ(r, MFROK);
                SpAllPdus d;
                Bytes dat;
                ASSERT_EQ(k.dec(got, d, &dat), MFROK);
                // The expected octets of the cases do not fit these addresses, so the check is
                // that decoding and encoding again changes nothing.
                EXPECT_EQ(k.enc(c.type, d, c.withData ? &dat : nullptr, &r), got);
                // frames and what grow together; the index of a packet in the pcap later finds the
                // name of its case.
                frames.push_back(tshark::mtp3(sw, got));
                what.push_back(c.name);
            }
        std::string pcap = ::testing::TempDir() + "sccp_codec_" + std::to_string(sw) + "_" +
                           std::to_string(getpid()) + ".pcap";
        ASSERT_TRUE(tshark::writePcap(pcap, frames));
        // The MTP3 label written by tshark::mtp3 depends on the variant, and without the ANSI
        // option tshark would read it in its default form.
        auto pk = tshark::packets(pcap, sw == 2 ? "-o mtp3.standard:ANSI" : "");
        ASSERT_EQ(pk.size(), frames.size());
        for (size_t i = 0; i < pk.size(); i++) {
            SCOPED_TRACE(what[i] + (sw == 1 ? " ITU" : " ANSI"));
            // Needed beside the two checks below: a frame that tshark did not take for SCCP at all
            // could show no error and still pass them.
            EXPECT_NE(pk[i].find("<proto name=\"sccp\""), std::string::npos);
            EXPECT_EQ(pk[i].find("_ws.malformed"), std::string::npos);
            EXPECT_EQ(pk[i].find("showname=\"Severity level: Error\""), std::string::npos);
            char mt[64];
            snprintf(mt, sizeof mt, "name=\"sccp.message_type\" showname");
            EXPECT_NE(pk[i].find(mt), std::string::npos);
        }
        // Setting SP_KEEP_PCAP in the environment keeps the capture, so the frames can be opened
        // by hand after a failure.
        if (!getenv("SP_KEEP_PCAP"))
            std::remove(pcap.c_str());
    }
}

} // namespace
