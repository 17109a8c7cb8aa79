// Snapshot packets and the register record against their bytes on the wire, both ways.
#include <gtest/gtest.h>

#include <vector>

#include "qzsnapmsg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the packet header and the register record against literal wire bytes, then decodes the
// same bytes again, also with a length one byte too short, which each get must refuse. The
// literals catch a wrong byte order that a put and its get might share.
TEST(SnapMsg, PacketBytes)
{
    // 1008 is 0x03F0, hence the first case's last two bytes. The third case sets the reserved
    // fields to 7 and 0x0102 because the put has to carry them as given.
    struct {
        SNAPPKT pkt;
        Bytes wire;
    } cases[] = {
        {{SNAP_FN_READMEM, 0, 0, 0x00100200, 1008},
         {1, 0, 0, 0, 0, 0x10, 0x02, 0, 0, 0, 0x03, 0xF0}},
        {{SNAP_FN_GETADDR, 0, 0, 0x00345670, 0}, {2, 0, 0, 0, 0, 0x34, 0x56, 0x70, 0, 0, 0, 0}},
        {{SNAP_FN_PPCREGS, 7, 0x0102, 0, 152}, {3, 7, 1, 2, 0, 0, 0, 0, 0, 0, 0, 152}},
    };
    for (const auto &c : cases) {
        Bytes m(12, 0xEE);
        EXPECT_EQ(snapPutPkt(m.data(), &c.pkt), 12u);
        EXPECT_EQ(m, c.wire);
        SNAPPKT back{};
        EXPECT_EQ(snapGetPkt(m.data(), 11, &back), 0u);
        EXPECT_EQ(snapGetPkt(m.data(), 12, &back), 12u);
        EXPECT_EQ(back.func, c.pkt.func);
        EXPECT_EQ(back.addr, c.pkt.addr);
        EXPECT_EQ(back.count, c.pkt.count);
        EXPECT_EQ(back.avail, c.pkt.avail);
    }
}

TEST(SnapMsg, RegisterBytes)
{
    PPCREGS r{};
    r.srr0 = 0xAABBCCDD;
    r.lr = 0x00101234;
    for (uint32_t i = 0; i < 32; i++)
        r.gpr[i] = i;
    Bytes m(SNAP_PPCREGS_LEN);
    EXPECT_EQ(snapPutRegs(m.data(), &r), 152u);
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 4), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(Bytes(m.begin() + 16, m.begin() + 20), (Bytes{0, 0x10, 0x12, 0x34}));
    // The slice starts at 24 + 124 = 148, so it holds exactly the four bytes of gpr[31].
    EXPECT_EQ(Bytes(m.begin() + 24 + 4 * 31, m.end()), (Bytes{0, 0, 0, 31}));
    PPCREGS back{};
    EXPECT_EQ(snapGetRegs(m.data(), 151, &back), 0u);
    EXPECT_EQ(snapGetRegs(m.data(), 152, &back), 152u);
    EXPECT_EQ(back.lr, 0x00101234u);
    EXPECT_EQ(back.gpr[31], 31u);
}

}  // namespace
