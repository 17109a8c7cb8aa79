/*
 * Packs SHT control requests and confirms, compares the octets that reach rec.posts with
 * hand-written ones, then unpacks them again. The handlers copy the event into file-level
 * variables, since the unpack functions take plain handlers, and the tests zero gCalls before each
 * unpack so that it shows whether that one reached its handler.
 */
#include "ss7/sht.h"

#include "ss_testrt.h"

#include <cstring>

using sstest::content;
using Bytes = std::vector<U8>;

namespace {

class ShtTest : public sstest::SsTest {};

ShtCntrlReqEvnt gReq;
ShtCntrlCfmEvnt gCfm;
int gCalls;
S16 onReq(Pst *, ShtCntrlReqEvnt *r) { gReq = *r; gCalls++; return ROK; }
S16 onCfm(Pst *, ShtCntrlCfmEvnt *c) { gCfm = *c; gCalls++; return ROK; }

ShtCntrlReqEvnt request(U8 type)
{
    ShtCntrlReqEvnt r;
    memset(&r, 0, sizeof r);
    r.hdr = {0x01020304, 5, 6, 7, 0, {8, 9, 0}};
    r.reqType = type;
    r.s.bndEna = {1, 0, 0x0A0B, {21, 1, 0, 0}};
    return r;
}

TEST_F(ShtTest, ControlRequestRoundTrip)
{
    // Wire order is not initializer order: the 0 that request() puts between 7 and the memory
    // fields {8, 9, 0} is not sent there, so 8 follows 7 directly.
    const Bytes hdr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0};
    struct Row {
        U8 type;
        // Starts with the request type. Types 1 and 2 carry the same seven octets after it, with
        // 0x0A0B high octet first; type 3 carries nothing more.
        Bytes tail;
    } rows[] = {{1, {1, 1, 0x0A, 0x0B, 21, 1, 0, 0}}, {2, {2, 1, 0x0A, 0x0B, 21, 1, 0, 0}}, {3, {3}}};
    for (const Row &r : rows) {
        rec.posts.clear();
        gCalls = 0;
        Pst pst = {};
        ShtCntrlReqEvnt req = request(r.type);
        ASSERT_EQ(cmPkMiShtCntrlReq(&pst, &req), ROK);
        ASSERT_EQ(rec.posts.size(), 1u);
        EXPECT_EQ(rec.posts[0].pst.event, EVTSHTCNTRLREQ);
        Bytes want = hdr;
        want.insert(want.end(), r.tail.begin(), r.tail.end());
        EXPECT_EQ(rec.posts[0].content, want);
        EXPECT_EQ(cmUnpkMiShtCntrlReq(onReq, &pst, make(want)), ROK);
        EXPECT_EQ(gCalls, 1);
        EXPECT_EQ(gReq.hdr.transId, 0x01020304u);
        EXPECT_EQ(gReq.hdr.mem.pool, 9);
        EXPECT_EQ(gReq.reqType, r.type);
        if (r.type != 3) {
            EXPECT_EQ(gReq.s.bndEna.dstProcId, 0x0A0B);
            EXPECT_EQ(gReq.s.bndEna.dstEnt.ent, 21);
        }
        // one octet short: freed, logged, handler not called
        gCalls = 0;
        rec.logged.clear();
        // Types 1 and 2 shrink from 19 octets to 18. Type 3 shrinks from 12 to 11, which leaves
        // the header without its request type.
        EXPECT_EQ(cmUnpkMiShtCntrlReq(onReq, &pst, make(Bytes(want.begin(), want.end() - 1))), ROKDNA);
        EXPECT_EQ(gCalls, 0);
        ASSERT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(rec.logged[0].desc, "Unpacking failure");
    }
}

TEST_F(ShtTest, ControlConfirmRoundTrip)
{
    Pst pst = {};
    ShtCntrlCfmEvnt cfm = {0xCAFEBABE, {1, 2}};
    ASSERT_EQ(cmPkMiShtCntrlCfm(&pst, &cfm), ROK);
    ASSERT_EQ(rec.posts.size(), 1u);
    EXPECT_EQ(rec.posts[0].pst.event, EVTSHTCNTRLCFM);
    EXPECT_EQ(rec.posts[0].content, (Bytes{0xCA, 0xFE, 0xBA, 0xBE, 0, 1, 0, 2}));
    gCalls = 0;
    EXPECT_EQ(cmUnpkMiShtCntrlCfm(onCfm, &pst, make(rec.posts[0].content)), ROK);
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(gCfm.transId, 0xCAFEBABEu);
    EXPECT_EQ(gCfm.status.reason, 2);
}

TEST_F(ShtTest, NoBufferIsLogged)
{
    std::vector<Buffer *> held;
    Buffer *b;
    // Holding every Buffer the pool will give makes the packer's own SGetMsg fail.
    while (SGetMsg(0, 0, &b) == ROK)
        held.push_back(b);
    Pst pst = {};
    ShtCntrlCfmEvnt cfm = {};
    EXPECT_EQ(cmPkMiShtCntrlCfm(&pst, &cfm), -1);
    ASSERT_EQ(rec.logged.size(), 1u);
    EXPECT_EQ(rec.logged[0].desc, "SGetMsg failed");
    for (Buffer *x : held)
        SPutMsg(x);
}

} // namespace
