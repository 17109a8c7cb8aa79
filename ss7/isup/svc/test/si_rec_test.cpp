// The service interface's records: the octets each token kind travels as, absent records, cut
// content, room in front, over-long strings, and every record type packed and unpacked again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "isup/si_rec.h"

namespace {

using Bytes = std::vector<U8>;

// Packing works towards the front, so room limits how many octets can still be put before b. The
// caller releases the buffer with SPutMsg.
Buffer *make(const Bytes &b, U16 room = 400)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, room) != ROK)
        return nullptr;
    if (!b.empty())
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
    return m;
}

// Looks at the octets by index without consuming them, so a test can check a buffer and go on
// unpacking it.
Bytes content(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    Bytes b(static_cast<size_t>(n));
    for (MsgLen i = 0; i < n; i++)
        SExamMsg(&b[static_cast<size_t>(i)], m, i);
    return b;
}

// Uses EXPECT_EQ because the fatal ASSERT macros cannot be used in a function that returns a
// value.
Bytes packed(U32 id, const void *rec)
{
    Buffer *m = make({});
    EXPECT_EQ(siPkRec(id, rec, m), ROK);
    Bytes b = content(m);
    SPutMsg(m);
    return b;
}

// Tokens not set here stay zero and so absent. The two address octets differ, which makes their
// reversal on the wire visible.
SiCdPtyNum cdPty()
{
    SiCdPtyNum c;
    memset(&c, 0, sizeof c);
    c.eh.pres = 1;
    c.natAddrInd = {1, 3, 0};
    c.numPlan = {1, 1, 0};
    c.addrSig.pres = 1;
    c.addrSig.len = 2;
    c.addrSig.val[0] = 0x21;
    c.addrSig.val[1] = 0x43;
    return c;
}

TEST(SiRec, CalledPartyNumberTravelsAsThirteenOctets)
{
    SiCdPtyNum c = cdPty();
    // Record presence, then natAddrInd as 01 03, three absent tokens of one octet each, numPlan as
    // 01 01, another absent token, and the string as presence, length 2 and its octets last first.
    Bytes want = {0x01, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x43, 0x21};
    Buffer *m = make({0xEE}); // content already there stays behind the record
    ASSERT_EQ(siPkCdPtyNum(&c, m), ROK);
    Bytes w = want;
    w.push_back(0xEE);
    EXPECT_EQ(content(m), w);
    EXPECT_EQ(siRecLen(SI_REC_CdPtyNum, &c), 13u);
    SiCdPtyNum back;
    // A filler other than zero shows which members unpacking leaves alone.
    memset(&back, 0x5A, sizeof back);
    ASSERT_EQ(siUnpkCdPtyNum(&back, m), ROK);
    EXPECT_EQ(content(m), Bytes{0xEE});
    EXPECT_EQ(back.eh.pres, 1);
    EXPECT_EQ(back.natAddrInd.pres, 1);
    EXPECT_EQ(back.natAddrInd.val, 3);
    EXPECT_EQ(back.oddEven.pres, 0);
    EXPECT_EQ(back.oddEven.val, 0x5A); // an absent number keeps its old value
    EXPECT_EQ(back.numPlan.val, 1);
    EXPECT_EQ(back.addrSig.len, 2);
    EXPECT_EQ(back.addrSig.val[0], 0x21);
    EXPECT_EQ(back.addrSig.val[1], 0x43);
    SPutMsg(m);
}

TEST(SiRec, TokenKinds)
{
    // Each fill function views the start of the shared SiAllPdus storage as its own record type,
    // so one loop can serve them all through the record id.
    struct Case {
        const char *what;
        U32 id;
        void (*fill)(SiAllPdus &);
        Bytes wire;
    } cases[] = {
        {"absent record", SI_REC_CdPtyNum, [](SiAllPdus &) {}, {0x00}},
        {"present, every token absent", SI_REC_CCNR,
         [](SiAllPdus &p) { reinterpret_cast<SiCCNR *>(&p)->eh.pres = 1; }, {0x01, 0x00, 0x00}},
        {"zero-length string", SI_REC_CorrId,
         [](SiAllPdus &p) {
             auto *r = reinterpret_cast<SiCorrelationID *>(&p);
             r->eh.pres = 1;
             r->digits.pres = 1;
         },
         {0x01, 0x01, 0x00}},
        {"string reversed", SI_REC_CorrId,
         [](SiAllPdus &p) {
             auto *r = reinterpret_cast<SiCorrelationID *>(&p);
             r->eh.pres = 1;
             r->digits = {1, 4, 0, {1, 2, 3, 4}};
         },
         {0x01, 0x01, 0x04, 0x04, 0x03, 0x02, 0x01}},
        {"extension in memory order", SI_REC_ElementExt,
         [](SiAllPdus &p) {
             auto *r = reinterpret_cast<SiElementExt *>(&p);
             r->eh.pres = 1;
             r->tknExt.pres = 1;
             r->tknExt.type = 0xC0;
             r->tknExt.len = 3;
             r->tknExt.val[0] = 1, r->tknExt.val[1] = 2, r->tknExt.val[2] = 3;
         },
         {0x01, 0x01, 0xC0, 0x03, 0x01, 0x02, 0x03}},
        {"presence 5 kept", SI_REC_CgPtyCat,
         [](SiAllPdus &p) {
             // Both presence octets, 5 for the record and 7 for the token, must travel unchanged
             // and not be reduced to 1.
             auto *r = reinterpret_cast<SiCgPtyCat *>(&p);
             r->eh.pres = 5;
             r->cgPtyCat = {7, 0x0A, 0};
         },
         {0x05, 0x07, 0x0A}},
        {"u16 and u32 most significant first", SI_REC_CallRef,
         [](SiAllPdus &p) {
             auto *r = reinterpret_cast<SiCallRef *>(&p);
             r->eh.pres = 1;
             r->callId.pres = 1, r->callId.val = 0x01020304;
             r->pntCde.pres = 1, r->pntCde.val = 0x00A0B0C0;
         },
         {0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0x01, 0x00, 0xA0, 0xB0, 0xC0}},
        {"u16", SI_REC_PropDly,
         [](SiAllPdus &p) {
             auto *r = reinterpret_cast<SiPropDly *>(&p);
             r->eh.pres = 1;
             r->delayVal.pres = 1, r->delayVal.val = 0x1234;
         },
         {0x01, 0x01, 0x12, 0x34}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Static storage keeps these large structures off the stack, but it survives from case to
        // case, so both are cleared each time.
        static SiAllPdus rec, back;
        memset(&rec, 0, sizeof rec);
        c.fill(rec);
        Bytes wire = packed(c.id, &rec);
        EXPECT_EQ(wire, c.wire);
        EXPECT_EQ(siRecLen(c.id, &rec), c.wire.size());
        // Unpacking starts from the expected octets, not from the packed result, so a mistake made
        // alike in both directions still shows.
        Buffer *m = make(c.wire);
        memset(&back, 0, sizeof back);
        ASSERT_EQ(siUnpkRec(c.id, &back, m), ROK);
        EXPECT_EQ(content(m), Bytes{});
        SPutMsg(m);
        // Comparing repacked octets avoids comparing memory that never travels, such as padding
        // and values of absent tokens.
        EXPECT_EQ(packed(c.id, &back), c.wire);
        EXPECT_EQ(reinterpret_cast<U8 *>(&back)[0], reinterpret_cast<U8 *>(&rec)[0]);
    }
}

// A null record pointer is accepted and packs as the single presence octet 0.
TEST(SiRec, AbsentElementExtIsOneOctetAndNullPacksAbsent)
{
    Buffer *m = make({});
    ASSERT_EQ(siPkElementExt(nullptr, m), ROK);
    EXPECT_EQ(content(m), Bytes{0x00});
    SPutMsg(m);
}

// An absent record ends after its presence octet, so the old token values must survive. A present
// record visits every token, and an absent string then has its length cleared.
TEST(SiRec, AbsentRecordTouchesNothingAndAbsentStringsGetLengthZero)
{
    SiCdPtyNum c = cdPty();
    Buffer *m = make({0x00});
    ASSERT_EQ(siUnpkCdPtyNum(&c, m), ROK);
    EXPECT_EQ(c.eh.pres, 0);
    EXPECT_EQ(c.natAddrInd.val, 3);
    EXPECT_EQ(c.addrSig.len, 2);
    SPutMsg(m);
    // a present record whose string is absent: its length goes to 0
    c = cdPty();
    // One presence octet for the record and one 0 for each of its seven tokens.
    m = make({0x01, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(siUnpkCdPtyNum(&c, m), ROK);
    EXPECT_EQ(c.addrSig.pres, 0);
    EXPECT_EQ(c.addrSig.len, 0);
    SPutMsg(m);
}

// Running out of content gives ROKDNA, unlike the RFAILED of an over-long string. The cuts from 1
// to 12 octets end after the record presence, between tokens and inside the string; the empty
// buffer is tried separately.
TEST(SiRec, ContentEndingInsideTheRecordFails)
{
    Bytes full = {0x01, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x43, 0x21};
    for (size_t cut = 1; cut < full.size(); cut++) {
        SCOPED_TRACE(cut);
        Buffer *m = make(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
        SiCdPtyNum c;
        memset(&c, 0, sizeof c);
        EXPECT_EQ(siUnpkCdPtyNum(&c, m), ROKDNA);
        SPutMsg(m);
    }
    Buffer *m = make({});
    SiCdPtyNum c;
    EXPECT_EQ(siUnpkCdPtyNum(&c, m), ROKDNA);
    SPutMsg(m);
}

// The record needs 13 octets. With room for 13 the start index reaches 0, and with 12 the packing
// must fail.
TEST(SiRec, RoomInFrontForExactlyTheRecord)
{
    SiCdPtyNum c = cdPty();
    Buffer *m = make({}, 13);
    ASSERT_EQ(siPkCdPtyNum(&c, m), ROK);
    EXPECT_EQ(m->start, 0);
    SPutMsg(m);
    m = make({}, 12);
    EXPECT_EQ(siPkCdPtyNum(&c, m), RFAILED);
    SPutMsg(m);
}

TEST(SiRec, OverLongStringsAreRefusedAndNeverWrittenBeyond)
{
    // a received length of 137 for a 136-octet field
    Bytes w = {0x01, 0x01, 137};
    // All 137 octets are supplied, so the refusal can only come from the field's limit and not
    // from missing content.
    w.resize(w.size() + 137, 0x77);
    // The guard lies behind the record, so a copy running past the string's end would change its
    // zeros.
    struct {
        SiCorrelationID r;
        U8 guard[200];
    } s;
    memset(&s, 0, sizeof s);
    Buffer *m = make(w);
    EXPECT_EQ(siUnpkCorrId(&s.r, m), RFAILED);
    for (U8 g : s.guard)
        ASSERT_EQ(g, 0);
    EXPECT_EQ(s.r.digits.val[0], 0);
    SPutMsg(m);
    // 136 octets fit
    w[2] = 136;
    // One octet less keeps the content in step with the new length, leaving nothing over.
    w.pop_back();
    m = make(w);
    EXPECT_EQ(siUnpkCorrId(&s.r, m), ROK);
    EXPECT_EQ(s.r.digits.len, 136);
    SPutMsg(m);
    // a record with a length beyond its field is not packed either
    s.r.digits.len = 137;
    m = make({});
    // Packing has to check the length as well, since an octet 137 would be read from outside the
    // string.
    EXPECT_EQ(siPkCorrId(&s.r, m), RFAILED);
    SPutMsg(m);
}

// Every record type with every token present and a patterned value: unpacked and packed again
// to the same octets, the presence octets followed as the descriptions say.
TEST(SiRec, EveryRecordTypeRoundTrips)
{
    // Adding or removing a record type means changing this number too.
    EXPECT_EQ(SI_NMB_REC, 103);
    static SiAllPdus rec, back;
    for (U32 id = 0; id < SI_NMB_REC; id++) {
        const SiRecDef &d = siRecDefs[id];
        SCOPED_TRACE(d.name);
        // rec serves as raw storage for every record type, so each must fit in it.
        ASSERT_LE(d.size, sizeof rec);
        memset(&rec, 0, sizeof rec);
        U8 *r = reinterpret_cast<U8 *>(&rec);
        r[0] = 1;
        // A lower bound for the packed size: the record presence plus one octet per absent token.
        // With seven tokens, numbers 2 and 5 are absent, giving 3.
        U32 octets = 1;
        for (U32 t = 0; t < d.nmbTkns; t++) {
            U8 *p = r + d.tkns[t].off;
            ASSERT_LT(d.tkns[t].off, d.size);
            p[0] = static_cast<U8>(t % 3 == 2 ? 0 : 1); // every third token absent
            // The pattern depends on record, token and position, so swapped or shifted octets do
            // not come back equal by chance as easily as with a constant.
            for (U32 i = 1; i < 16; i++)
                p[i] = static_cast<U8>(id + t + i);
            // A string's length is its second octet, where the pattern could exceed the field. It
            // is replaced by a small value, 2 for the first token.
            if (d.tkns[t].kind == SI_TK_STR || d.tkns[t].kind == SI_TK_STRE)
                p[1] = static_cast<U8>(t + 2);
            // An extension has its type in the second octet and its length in the third, so only
            // the third is replaced.
            if (d.tkns[t].kind == SI_TK_EXT)
                p[2] = static_cast<U8>(t + 3);
            octets += p[0] == 0 ? 1 : 0;
        }
        Bytes wire = packed(id, &rec);
        // siRecLen computes the size without packing and must agree with what packing really
        // produced.
        EXPECT_EQ(wire.size(), siRecLen(id, &rec));
        EXPECT_GE(wire.size(), octets + 0u);
        Buffer *m = make(wire);
        memset(&back, 0, sizeof back);
        ASSERT_EQ(siUnpkRec(id, &back, m), ROK);
        EXPECT_EQ(content(m), Bytes{});
        SPutMsg(m);
        // Equal octets after the second packing show that unpacking restored every value that
        // travels.
        EXPECT_EQ(packed(id, &back), wire);
    }
}

}  // namespace
