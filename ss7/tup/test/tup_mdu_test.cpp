// The management unit's codec: golden octets of a unit and of the general configuration, and
// every record back as it went.
#include "tup_mdu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<U8>;

// The buffer is prefilled with 0xEE so that any octet the encoder writes outside its fields shows
// up in the golden octets. Multi-octet fields go most significant octet first: the code -1 is FF
// FF at offsets 8 and 9, the circuit 0x090A0B0C is 9, 10, 11, 12 from offset 20.
TEST(TupMdu, FieldsAtTheirWireOffsets)
{
    TupMduFields f{TUP_EV_MDU, TUP_MDU_TAG, -1, 0x01020304, 0x0506, 0x0708, 0x090A0B0C, 0x0D0E, 6, 35};
    U8 w[TUP_MDU_WIRE_LEN];
    memset(w, 0xEE, sizeof w);
    tupMduEncode(&f, w);
    const Bytes golden = {123, 0xEE, 0xEE, 0xEE, '!', 'M', 'D', 'U', 0xFF, 0xFF, 0xEE, 0xEE,
                          1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 6, 35, 0xEE};
    EXPECT_EQ(Bytes(w, w + golden.size()), golden); // spares and data untouched
    TupMduFields back{};
    tupMduDecode(w, &back);
    EXPECT_EQ(back.event, f.event);
    EXPECT_EQ(back.id, f.id);
    EXPECT_EQ(back.ccode, f.ccode);
    EXPECT_EQ(back.rvalu, f.rvalu);
    EXPECT_EQ(back.sapId, f.sapId);
    EXPECT_EQ(back.groupId, f.groupId);
    EXPECT_EQ(back.circId, f.circId);
    EXPECT_EQ(back.circCnt, f.circCnt);
    EXPECT_EQ(back.evntType, f.evntType);
    EXPECT_EQ(back.entType, f.entType);
    EXPECT_EQ(tupMduCcode(w), -1);
    // Starting from FF FF, setting 11 must rewrite both octets; were only the low one written, the
    // code would read back as 0xFF0B.
    tupMduSetCcode(w, 11);
    EXPECT_EQ(w[8], 0);
    EXPECT_EQ(w[9], 11);
}

TEST(TupMdu, GeneralConfigurationAtItsOffsets)
{
    TupGenParms g{};
    g.maxSaps = 0x0102;
    g.maxNetSaps = 0x0304;
    g.maxCircuits = 0x05060708;
    g.qzmonTimeout = 3000;
    g.maxCircGrp = 32;
    g.maxDpcs = 300;
    g.alarmLevel = 1;
    g.timerRes = -2;
    g.dfltGrpCfg.dpc = 0x00ABCDEF;
    g.dfltGrpCfg.count = 9;
    g.dfltGrpCfg.tmr[0] = {1, 5};
    g.dfltGrpCfg.tmr[20] = {1, 60};
    g.stkMgr.dstEnt = 0x55;
    g.traceFlags = 0x90;
    g.chkptType = 1;
    g.haState = 2;
    g.mcState = 1;
    g.mtpPauseTmr = {1, 0x1234};
    U8 d[TUP_MDU_DATA_LEN] = {};
    // Each entry pins a run of octets, so a shifted field fails at its own offset. The timers are
    // four octets each from 28 + 24: flag, spare, 16-bit value, which puts tmr[20] 80 octets
    // further on.
    tupGenEncode(&g, d);
    struct At {
        size_t off;
        Bytes octets;
    } at[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0x0B, 0xB8, 0, 32}},
        {16, {0x01, 0x2C}},
        {20, {0, 1}},
        {26, {0xFF, 0xFE}},
        {28 + 4, {0, 0xAB, 0xCD, 0xEF}},
        {28 + 20, {0, 9}},
        {28 + 24, {1, 0, 0, 5}},
        {28 + 24 + 80, {1, 0, 0, 60}},
        {136 + 4, {0x55}},
        {152, {0, 0, 0, 0x90, 1, 2, 1, 0, 1, 0, 0x12, 0x34}},
    };
    for (const At &a : at)
        EXPECT_EQ(Bytes(d + a.off, d + a.off + a.octets.size()), a.octets) << a.off;
    for (size_t i = TUP_GEN_LEN; i < sizeof d; i++)
        EXPECT_EQ(d[i], 0) << i;
    // Encoding the decoded record again compares all fields at once: one the decoder skipped would
    // stay 0 in back and differ from the non-zero octets in d.
    TupGenParms back{};
    tupGenDecode(d, &back);
    U8 again[TUP_MDU_DATA_LEN] = {};
    tupGenEncode(&back, again);
    EXPECT_EQ(memcmp(d, again, sizeof d), 0);
}

TEST(TupMdu, TraceControlAtItsOffsets)
{
    // The top bit of cirId is set so that its first octet, 0x80 at offset 12, has to survive the
    // shifts both ways.
    TupCntrl c{2, 4, 0x80000010};
    U8 d[TUP_CNTRL_LEN] = {};
    tupCntrlEncode(&c, d);
    const Bytes golden = {0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 0, 0, 0x80, 0, 0, 0x10};
    EXPECT_EQ(Bytes(d, d + sizeof d), golden);
    TupCntrl back{};
    tupCntrlDecode(d, &back);
    EXPECT_EQ(back.action, 2);
    EXPECT_EQ(back.subAction, 4);
    EXPECT_EQ(back.cirId, 0x80000010u);
}

} // namespace
