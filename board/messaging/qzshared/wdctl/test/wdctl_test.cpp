// The two ends of the link in one process over one window: the board end with the board's no-op
// mutexes, the host end with real ones.

#include "wdctl.h"
#include "wdctl_ends.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "plat/be.h"

using namespace wdtest;

namespace {

std::vector<uint8_t> bytesAt(const uint8_t *p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> text(const char *s)
{
    return std::vector<uint8_t>(s, s + strlen(s));
}

// Nothing moves by itself here: what one end transmits lies in its ring until the test makes the
// other end receive. A test starts with the board able to transmit and the host refusing to until
// wdEnable, as after a real start.
class WdLink : public ::testing::Test {
protected:
    Window win;
    End board, host;

    QZWDLE_CTL *B() { return board.ctl.get(); }
    QZWDLE_CTL *H() { return host.ctl.get(); }

    void SetUp() override
    {
        testOsInit(&board.os, true);
        testOsInit(&host.os, false);
        // Puts the id word into the ring entries and clears workReady before either end can read
        // them.
        wdInitWindow(win.p());
        ASSERT_EQ(wdInitCtl(B(), win.p(), QZWD_BOARD, &board.os.api), 0u);
        ASSERT_EQ(wdInitCtl(H(), win.p(), QZWD_HOST, &host.os.api), 0u);
    }

    void TearDown() override
    {
        // Looks at the test's own thread; threads that a test starts keep separate lists, though
        // their order violations and unbalanced unlocks land in the counters below.
        EXPECT_EQ(heldLocks(), 0);
        for (End *e : {&board, &host}) {
            EXPECT_EQ(e->os.orderViolations.load(), 0);
            EXPECT_EQ(e->os.unbalanced.load(), 0);
            wdTermCtl(e->ctl.get());
        }
    }

    // Each receiver acknowledges every message with code(message), each sender collects its
    // completions; repeats until both rings are quiet.
    template <typename CodeOf>
    void pump(std::vector<Got> *boardAcks, std::vector<Got> *hostAcks, CodeOf codeOf)
    {
        // The limit ends a link that does not fall quiet. With messages waiting both ways, round 0
        // handles the messages and the host's completions, round 1 the board's completions, and
        // round 2 finds nothing and returns.
        for (int round = 0; round < 16; round++) {
            bool any = false;
            for (End *e : {&board, &host}) {
                for (Got &g : receiveAll(*e)) {
                    any = true;
                    // A failed ASSERT leaves pump but not the calling test, which then goes on
                    // with the completions collected so far.
                    ASSERT_EQ(g.code, 0u);
                    if (g.r.msgAck == QZWD_MSG) {
                        ASSERT_EQ(wdAcknowledge(e->ctl.get(), (uint32_t)g.r.key, codeOf(g)), 0u);
                    } else if (g.r.msgAck == QZWD_ACK) {
                        (e == &board ? boardAcks : hostAcks)->push_back(g);
                    }
                }
            }
            if (!any)
                return;
        }
    }
};

// ---------------------------------------------------------------- window layout

TEST(WdWindow, BannersRingIdsSlotsAndFills)
{
    Window win;
    // A byte that wdInitWindow leaves unwritten keeps 0x55 and so differs from the expected text,
    // zeros or fill.
    memset(win.p(), 0x55, QZWD_WINDOW_SIZE);
    wdInitWindow(win.p());
    // The offsets are plain numbers, so a changed layout constant fails here. They add up: a
    // 16-byte banner and 4096 entries of 32 bytes put the second banner at 0x020010, and 2048
    // slots of 2048 bytes after the third banner put the fourth at 0x440030.
    struct {
        uint32_t offset;
        const char *banner;
    } banners[] = {
        {0x000000, "[WD]H2T>[WD]H2T>"}, {0x020010, "[WD]T2H>[WD]T2H>"},
        {0x040020, "[PL]H2T>[PL]H2T>"}, {0x440030, "[PL]T2H>[PL]T2H>"},
        {0x840040, ">>>>>RAW>>>>>RAW"}, {0xFFFFF0, "<<<<END<<<<<END<"},
    };
    for (const auto &b : banners) {
        EXPECT_EQ(bytesAt(win.p() + b.offset, 16), text(b.banner)) << b.banner;
    }
    for (uint32_t i : {0u, 1u, 4095u}) {
        std::vector<uint8_t> h2t = {'H', '2', 'T', ':'}, t2h = {'T', '2', 'H', ':'};
        h2t.resize(32, 0);
        t2h.resize(32, 0);
        EXPECT_EQ(bytesAt(win.h2t(i), 32), h2t) << i;
        EXPECT_EQ(bytesAt(win.t2h(i), 32), t2h) << i;
    }
    // A slot is 2048 bytes, a 16-byte banner with its number in decimal and 2032 bytes of payload.
    // The last slot and one in the middle check both the stride and the digits.
    EXPECT_EQ(bytesAt(win.p() + 0x040030, 16), text("H2T[0000]PL:H2T>"));
    EXPECT_EQ(bytesAt(win.p() + 0x040030 + 2048 * 2047, 16), text("H2T[2047]PL:H2T>"));
    EXPECT_EQ(bytesAt(win.p() + 0x440040 + 2048 * 123, 16), text("T2H[0123]PL:T2H>"));
    EXPECT_EQ(bytesAt(win.plT2H(2047), 2032), std::vector<uint8_t>(2032, '#'));
    EXPECT_EQ(bytesAt(win.plH2T(0), 2032), std::vector<uint8_t>(2032, '#'));
    EXPECT_EQ(win.p()[QZWD_OFF_RAW], '+');
    EXPECT_EQ(win.p()[QZWD_OFF_RAW + QZWD_RAW_SIZE - 1], '+');
    // The raw area has to end exactly where the closing banner starts, with no gap or overlap.
    EXPECT_EQ(QZWD_OFF_RAW + QZWD_RAW_SIZE, QZWD_OFF_BANNER_END);
}

// ---------------------------------------------------------------- the bytes in the window

TEST_F(WdLink, GoldenBoardMessageAndHostAcknowledgement)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(board, QZDRV_CHAN, QZDRV_CHAN, {0, 0, 0, 1, 0xAB}, 0x1234), 0u);
    // Eight big-endian words: id, workReady 1, msgAck 0 for a message, index 0, both channels,
    // length 5 and code 0. The literal bytes catch a mistake that writer and reader would share
    // and so hide from each other.
    const uint8_t msg[32] = {'T', '2', 'H', ':', 0, 0, 0, 1,    0,    0, 0, 0, 0, 0, 0, 0,
                             0xD2, 0xD0, 0, 0,   0xD2, 0xD0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0};
    EXPECT_EQ(bytesAt(win.t2h(0), 32), bytesAt(msg, 32));
    // The sixth byte is still the fill, so the copy stopped after the five bytes sent.
    EXPECT_EQ(bytesAt(win.plT2H(0), 6), std::vector<uint8_t>({0, 0, 0, 1, 0xAB, '#'}));
    EXPECT_EQ(bytesAt(win.plT2H(0) - 16, 16), text("T2H[0000]PL:T2H>"));

    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 1u);
    // Byte 7 is the low byte of the big-endian workReady word.
    EXPECT_EQ(win.t2h(0)[7], 0) << "consumed";
    ASSERT_EQ(wdAcknowledge(H(), (uint32_t)got[0].r.key, 0x0F00000E), 0u);
    // The acknowledgement travels in the opposite ring. Its index names the sender's slot, the
    // channels are repeated, the length is 0 and the last word carries the code.
    const uint8_t ack[32] = {'H', '2', 'T', ':', 0, 0, 0, 1,    0,    0, 0, 1, 0, 0, 0,    0,
                             0xD2, 0xD0, 0, 0,   0xD2, 0xD0, 0, 0, 0, 0, 0, 0, 0x0F, 0, 0, 0x0E};
    EXPECT_EQ(bytesAt(win.h2t(0), 32), bytesAt(ack, 32));

    got = receiveAll(board);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].r.msgAck, QZWD_ACK);
    EXPECT_EQ(got[0].r.ccode, 0x0F00000Eu);
    // The key has no place in the entry; the sending end kept it in its element and found it again
    // through the index.
    EXPECT_EQ(got[0].r.key, 0x1234u);
    EXPECT_EQ(win.h2t(0)[7], 0);
}

// An image as a big-endian writer leaves it, read by this end in its own order.
TEST_F(WdLink, GoldenBigEndianImageReadNatively)
{
    // Index 3 in ring entry 0 shows that the payload slot and the ring position are independent:
    // the data is looked for in slot 3.
    const uint8_t entry[32] = {'H', '2', 'T', ':', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3,
                               0, 0, 0, 7,         0, 0, 0, 12, 0, 0, 0, 5, 0, 0, 0, 0};
    memcpy(win.plH2T(3), "hello", 5);
    memcpy(win.h2t(0), entry, 32);
    Got g{};
    g.code = wdReceive(B(), &g.r);
    ASSERT_EQ(g.code, 0u);
    EXPECT_EQ(g.r.msgAck, QZWD_MSG);
    EXPECT_EQ(g.r.data, win.plH2T(3));
    EXPECT_EQ(g.r.dataLen, 5u);
    EXPECT_EQ(g.r.srcChan, 7u);
    EXPECT_EQ(g.r.dstChan, 12u);
    EXPECT_EQ(g.r.key, 0u) << "generation 0, RX element 0";
    EXPECT_EQ(win.h2t(0)[7], 0);

    // The board's element is number 0, yet the acknowledgement has to carry 3, the host's slot
    // from the entry.
    ASSERT_EQ(wdAcknowledge(B(), (uint32_t)g.r.key, 0x12345678), 0u);
    const uint8_t ack[32] = {'T', '2', 'H', ':', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3,
                             0, 0, 0, 7,  0, 0, 0, 12, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(bytesAt(win.t2h(0), 32), bytesAt(ack, 32));
}

// ---------------------------------------------------------------- traffic

TEST_F(WdLink, MessagesBothWaysEachAcknowledgedOnceWithItsCode)
{
    struct Flow {
        bool fromBoard;
        uint32_t chan;
        uint32_t length;
        uint32_t code;
    };
    // Lengths include 0, 1, 2031 and the full 2032, and the codes include 0 and all ones. The
    // driver channel occurs twice, so a flow is told apart by channel and payload together.
    const Flow flows[] = {
        {false, 6, 12, 0},          {false, 7, 1000, 0x0F00000E}, {true, 12, 124, 0},
        {true, 251, 2032, 0x0F000019}, {false, 241, 0, 0},         {true, QZDRV_CHAN, 20, 0},
        {false, QZDRV_CHAN, 48, 0}, {true, 300, 1, 0x0F000002},   {false, 20, 352, 0xFFFFFFFF},
        {true, 0, 2031, 0x21000009},
    };
    const size_t n = sizeof flows / sizeof flows[0];
    ASSERT_EQ(wdEnable(H()), 0u);
    // The link is not reset between rounds, so ring positions and free lists carry on. The seed
    // moves by 10 each round, which keeps a payload left from an earlier round from matching.
    for (int round = 0; round < 3; round++) {
        for (size_t i = 0; i < n; i++) {
            const Flow &f = flows[i];
            // the host's keys are its request handles: full-width pointers
            uintptr_t key = reinterpret_cast<uintptr_t>(&flows[i]);
            ASSERT_EQ(transmit(f.fromBoard ? board : host, f.chan, f.chan,
                               pattern(f.length, (uint32_t)(i + 10 * round)), key),
                      0u);
        }
        std::vector<Got> boardAcks, hostAcks;
        pump(&boardAcks, &hostAcks, [&](const Got &g) {
            for (size_t i = 0; i < n; i++) {
                // Comparing the bytes as well means that a damaged payload matches no flow and
                // ends in the failure below.
                if (flows[i].chan == g.r.srcChan &&
                    g.bytes == pattern(flows[i].length, (uint32_t)(i + 10 * round)))
                    return flows[i].code;
            }
            ADD_FAILURE() << "unexpected message on " << g.r.srcChan;
            return 0u;
        });
        std::map<uintptr_t, int> acked;
        for (const std::vector<Got> *acks : {&boardAcks, &hostAcks}) {
            for (const Got &g : *acks) {
                const Flow *f = reinterpret_cast<const Flow *>(g.r.key);
                // The key has to be one of the flows' addresses before it is read through as a
                // pointer.
                ASSERT_TRUE(f >= flows && f < flows + n);
                // A completion belongs at the end that sent the message, not at the one that
                // acknowledged it.
                EXPECT_EQ(f->fromBoard, acks == &boardAcks);
                EXPECT_EQ(g.r.ccode, f->code);
                EXPECT_EQ(g.r.srcChan, f->chan);
                EXPECT_EQ(g.r.dstChan, f->chan);
                EXPECT_EQ(g.r.data, nullptr);
                EXPECT_EQ(g.r.dataLen, 0u);
                acked[g.r.key]++;
            }
        }
        EXPECT_EQ(acked.size(), n);
        for (const auto &a : acked) {
            EXPECT_EQ(a.second, 1);
        }
        // After each round all elements are free again, so nothing leaks from one round into the
        // next.
        for (End *e : {&board, &host}) {
            EXPECT_EQ(e->ctl->tx.free.lcount, 2048u);
            EXPECT_EQ(e->ctl->tx.inUse.lcount, 0u);
            EXPECT_EQ(e->ctl->rx.free.lcount, 2048u);
            EXPECT_EQ(e->ctl->rx.inUse.lcount, 0u);
        }
    }
    EXPECT_EQ(board.os.logCount() + host.os.logCount(), 0u);
    // These are tags the layer passed with its lock calls. tags is a set, so one that was used
    // many times still counts 1.
    for (uint32_t tag : {QZWD_ID('T', 'X', '-', '1'), QZWD_ID('T', 'X', '-', '2'),
                         QZWD_ID('R', 'X', ' ', ' '), QZWD_ID('R', 'X', 'a', 'k'),
                         QZWD_ID('A', 'C', 'K', ' ')}) {
        EXPECT_EQ(host.os.tags.count(tag), 1u) << std::hex << tag;
    }
}

TEST_F(WdLink, MessagesArriveInOrderWithPayloadInPlace)
{
    // Lengths go from 0 to 1950 in steps of 50. The channels repeat after 3 and 5 messages, so a
    // pair comes back after 15 and a swap of neighbours shows up.
    for (uint32_t i = 0; i < 40; i++) {
        ASSERT_EQ(transmit(board, 100 + i % 3, 200 + i % 5, pattern(i * 50, i), i), 0u);
    }
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 40u);
    for (uint32_t i = 0; i < 40; i++) {
        EXPECT_EQ(got[i].r.srcChan, 100 + i % 3);
        EXPECT_EQ(got[i].r.dstChan, 200 + i % 5);
        // A fresh free list hands out its elements in index order, and data points into the window
        // rather than to a copy.
        EXPECT_EQ(got[i].r.data, win.plT2H(i)) << "slot i holds the i-th message";
        EXPECT_EQ(got[i].bytes, pattern(i * 50, i));
    }
}

TEST_F(WdLink, FirstTransmitUsesElementZeroAndAckReturnsItToTheTail)
{
    ASSERT_EQ(transmit(board, 9, 9, text("x"), 77), 0u);
    QZWD e = readRawEntry(win.t2h(0));
    EXPECT_EQ(e.index, 0u);
    EXPECT_EQ(e.workReady, 1u);
    EXPECT_EQ(B()->tx.wdNext, 1u);
    EXPECT_EQ(B()->tx.wdle[0].listId, QZWDLE_TX_INUSE);
    // Elements are taken from the head of the free list, so number 1 is next.
    EXPECT_EQ(B()->tx.free.head, &B()->tx.wdle[1]);

    ASSERT_EQ(wdEnable(H()), 0u);
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(wdAcknowledge(H(), (uint32_t)got[0].r.key, 0), 0u);
    QZWD a = readRawEntry(win.h2t(0));
    EXPECT_EQ(a.msgAck, QZWD_ACK);
    EXPECT_EQ(a.index, 0u) << "names the sender's slot";
    EXPECT_EQ(a.srcChan, 9u);
    EXPECT_EQ(a.dstChan, 9u);
    got = receiveAll(board);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].r.key, 77u);
    // Returned at the tail while new ones are taken at the head, so the slot used last is also the
    // last to be reused.
    EXPECT_EQ(B()->tx.free.tail, &B()->tx.wdle[0]);
    EXPECT_EQ(B()->tx.wdle[0].listId, QZWDLE_TX_FREE);
    EXPECT_EQ(B()->tx.wdle[0].oskey, 0u);
}

TEST_F(WdLink, The4097thDescriptorReusesRingEntryZero)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    // Each message is completed before the next is sent, so a single element is busy at a time and
    // neither limit is reached while the positions run past the end of the ring.
    for (uint32_t i = 0; i < 4097; i++) {
        ASSERT_EQ(transmit(board, 1, 2, pattern(4, i), i), 0u);
        std::vector<Got> got = receiveAll(host);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].bytes, pattern(4, i));
        ASSERT_EQ(wdAcknowledge(H(), (uint32_t)got[0].r.key, i), 0u);
        got = receiveAll(board);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].r.key, i);
        ASSERT_EQ(got[0].r.ccode, i);
    }
    // The position goes on counting past the ring size and is masked on use: position 4096 with
    // the mask 4095 is entry 0.
    EXPECT_EQ(B()->tx.wdNext, 4097u);
    EXPECT_EQ(H()->rx.wdNext, 4097u);
    // the last message went through entry 0 again, with the slot the free list gave it
    QZWD e = readRawEntry(win.t2h(0));
    EXPECT_EQ(e.workReady, 0u);
    // The free list cycles through 2048 slots, so message 4096 gets slot 0, which happens to match
    // the entry number here.
    EXPECT_EQ(e.index, 4096u % 2048u);
    EXPECT_EQ(e.payloadLen, 4u);
}

// ---------------------------------------------------------------- ring full

TEST_F(WdLink, TwoThousandFortyEightInFlightThenNoTxElementThenRecovery)
{
    for (uint32_t i = 0; i < 2048; i++) {
        ASSERT_EQ(transmit(board, 5, 5, pattern(8, i), 1000 + i), 0u);
    }
    // The elements run out first: 2048 messages fill just half of the 4096 ring entries.
    EXPECT_EQ(transmit(board, 5, 5, pattern(8, 9999), 9999), QZWD_NO_TX);
    EXPECT_EQ(readRawEntry(win.t2h(2048)).workReady, 0u) << "nothing written";

    ASSERT_EQ(wdEnable(H()), 0u);
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 2048u);
    for (uint32_t i = 0; i < 2048; i++) {
        ASSERT_EQ(wdAcknowledge(H(), (uint32_t)got[i].r.key, 0x0F000000 | i), 0u);
    }
    got = receiveAll(board);
    ASSERT_EQ(got.size(), 2048u);
    // The host acknowledged in order of arrival, so the completions come back in the order of
    // sending, each with its own code.
    for (uint32_t i = 0; i < 2048; i++) {
        EXPECT_EQ(got[i].r.key, 1000u + i);
        EXPECT_EQ(got[i].r.ccode, 0x0F000000u | i);
    }
    ASSERT_EQ(transmit(board, 5, 5, pattern(8, 9999), 9999), 0u);
    // Acknowledgements freed the slots from 0 upwards, which put slot 0 at the head of the emptied
    // free list.
    EXPECT_EQ(readRawEntry(win.t2h(2048)).index, 0u) << "slot 0 came back first";
}

// 2048 messages and 2048 acknowledgements unread by the peer fill all 4096 entries of a ring.
TEST_F(WdLink, BothRingsCompletelyFullAndDrained)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    for (uint32_t i = 0; i < 2048; i++) {
        ASSERT_EQ(transmit(board, 1, 1, pattern(16, i), i), 0u);
        ASSERT_EQ(transmit(host, 2, 2, pattern(16, i + 5000), i + 5000), 0u);
    }
    // The board reads first while the host has read nothing, so its acknowledgements join its own
    // unread messages in the same ring: 2048 + 2048 = 4096.
    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 2048u);
    for (const Got &g : got) {
        ASSERT_EQ(wdAcknowledge(B(), (uint32_t)g.r.key, 0x0B), 0u);
    }
    for (uint32_t i = 0; i < 4096; i++) {
        ASSERT_EQ(readRawEntry(win.t2h(i)).workReady, 1u) << i;
    }
    EXPECT_EQ(wdEnableInt(B()), QZWD_NO_TX) << "no entry left for even a bare signal";
    // All 2048 elements still wait for their acknowledgement. With elements free and the ring full
    // the answer would be QZWD_RING_BUSY instead.
    EXPECT_EQ(transmit(board, 1, 1, {}, 1), QZWD_NO_TX);

    got = receiveAll(host);
    ASSERT_EQ(got.size(), 4096u);
    int msgs = 0, acks = 0;
    for (const Got &g : got) {
        ASSERT_EQ(g.code, 0u);
        if (g.r.msgAck == QZWD_MSG) {
            msgs++;
            // There is room for these because the board has already emptied the other ring.
            ASSERT_EQ(wdAcknowledge(H(), (uint32_t)g.r.key, 0x0C), 0u);
        } else {
            acks++;
            EXPECT_EQ(g.r.ccode, 0x0Bu);
        }
    }
    EXPECT_EQ(msgs, 2048);
    EXPECT_EQ(acks, 2048);
    got = receiveAll(board);
    ASSERT_EQ(got.size(), 2048u);
    for (const Got &g : got) {
        EXPECT_EQ(g.r.ccode, 0x0Cu);
    }
    EXPECT_EQ(B()->tx.free.lcount, 2048u);
    EXPECT_EQ(H()->tx.free.lcount, 2048u);
    // The host has consumed the ring, so a signal finds an entry again.
    EXPECT_EQ(wdEnableInt(B()), 0u);
}

TEST_F(WdLink, UnreadRingRefusesTransmitAndAcknowledgeUntilThePeerReads)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(host, 3, 3, text("hi"), 1), 0u);
    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 1u);
    // A signal takes a ring entry but no element. The ring can therefore be filled while the free
    // list stays at 2048, which separates a full ring from a lack of elements.
    for (uint32_t i = 0; i < 4096; i++) {
        ASSERT_EQ(wdEnableInt(B()), 0u);
    }
    // The element taken for this transmit has to go back when no entry can be had, or each refused
    // attempt would cost one.
    EXPECT_EQ(transmit(board, 3, 3, text("x"), 2), QZWD_RING_BUSY);
    EXPECT_EQ(B()->tx.free.lcount, 2048u) << "element back on the free list";
    EXPECT_EQ(B()->tx.inUse.lcount, 0u);
    // The message stays unacknowledged and its key valid, so the same call succeeds further down
    // once the host has read.
    EXPECT_EQ(wdAcknowledge(B(), (uint32_t)got[0].r.key, 0), QZWD_BAD_INDEX);
    EXPECT_EQ(B()->tx.wdNext, 4096u);
    EXPECT_EQ(B()->rx.wdle[0].listId, QZWDLE_RX_INUSE) << "refused acknowledgement keeps it";

    std::vector<Got> signals = receiveAll(host);
    ASSERT_EQ(signals.size(), 4096u);
    for (const Got &g : signals) {
        ASSERT_EQ(g.code, 0u);
        ASSERT_EQ(g.r.msgAck, QZWD_SIGNAL);
    }
    ASSERT_EQ(wdAcknowledge(B(), (uint32_t)got[0].r.key, 0x42), 0u);
    ASSERT_EQ(transmit(board, 3, 3, text("x"), 2), 0u);
    got = receiveAll(host);
    // The acknowledgement was written first and so arrives first; after it comes the transmit that
    // had been refused.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].r.msgAck, QZWD_ACK);
    EXPECT_EQ(got[0].r.ccode, 0x42u);
    EXPECT_EQ(got[0].r.key, 1u);
    EXPECT_EQ(got[1].bytes, text("x"));
    EXPECT_TRUE(board.os.logged("wdAcknowledge: ERROR [next WD not available for use]"));
}

// ---------------------------------------------------------------- disable, drain, re-init

TEST_F(WdLink, DisabledHostDrainsPendingTransmitsNewestFirst)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(host, 4, 40, text("one"), 101), 0u);
    ASSERT_EQ(transmit(host, 5, 50, text("two"), 102), 0u);
    // Both messages lie unread in the ring. Disabling turns them into completions that the host
    // gives to itself, without any answer from the board.
    ASSERT_EQ(wdDisable(H()), 0u);
    EXPECT_EQ(transmit(host, 4, 40, text("three"), 103), QZWD_DISABLED);
    // The board has sent nothing, so the pending completions alone count as work.
    EXPECT_EQ(wdHasWork(H()), 1u);
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].r.key, 102u);
    EXPECT_EQ(got[0].r.srcChan, 5u);
    // Channels and key come from the host's own elements, so each completion can be matched to its
    // request.
    EXPECT_EQ(got[0].r.dstChan, 50u);
    EXPECT_EQ(got[1].r.key, 101u);
    for (const Got &g : got) {
        EXPECT_EQ(g.r.msgAck, QZWD_ACK);
        EXPECT_EQ(g.r.ccode, QZWD_DISABLED);
    }
    EXPECT_EQ(wdHasWork(H()), 0u);
    EXPECT_EQ(H()->tx.free.lcount, 2048u);
}

TEST_F(WdLink, DrainThenNextReception)
{
    ASSERT_EQ(transmit(board, 8, 8, text("b"), 1), 0u);
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(host, 4, 4, text("h"), 7), 0u);
    // TX off but RX still on, as between a re-initialisation and the board's ready message
    H()->txEnabled = 0;
    std::vector<Got> got = receiveAll(host);
    // Completions for pending transmits come before the board's message, although that message was
    // in the ring first.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].r.msgAck, QZWD_ACK);
    EXPECT_EQ(got[0].r.key, 7u);
    EXPECT_EQ(got[1].r.msgAck, QZWD_MSG);
    EXPECT_EQ(got[1].bytes, text("b"));
}

TEST_F(WdLink, KeyTakenBeforeDisableIsRefusedAndChangesNothing)
{
    ASSERT_EQ(transmit(board, 8, 8, text("b"), 1), 0u);
    ASSERT_EQ(wdEnable(H()), 0u);
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 1u);
    // Disabling also moves the RX generation on, which is why the key stays refused after the link
    // is enabled again.
    ASSERT_EQ(wdDisable(H()), 0u);
    EXPECT_EQ(wdAcknowledge(H(), (uint32_t)got[0].r.key, 0), QZWD_DISABLED);
    ASSERT_EQ(wdEnable(H()), 0u);
    EXPECT_EQ(wdAcknowledge(H(), (uint32_t)got[0].r.key, 0), QZWD_DISABLED) << "old generation";
    // A refused acknowledgement writes no entry and moves no position, and the RX element stays in
    // its list.
    EXPECT_EQ(H()->tx.wdNext, 0u);
    EXPECT_EQ(readRawEntry(win.h2t(0)).workReady, 0u);
    EXPECT_EQ(H()->rx.wdle[0].listId, QZWDLE_RX_INUSE);
}

TEST_F(WdLink, HostReinitialisationRestartsTheLink)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(board, 8, 8, text("b"), 1), 0u);
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 1u);
    // Kept to be tried after the restart, when its element number is in use for another message.
    uint32_t oldKey = (uint32_t)got[0].r.key;
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_EQ(transmit(host, 1, 1, text("p"), 50 + i), 0u);
    }
    // Saved because a new initialisation has to continue these counts; starting over would make
    // old keys valid again.
    uint32_t gen = H()->rxStateUnique, txGen = H()->txStateUnique;

    // the board reboots: new window, new board end, then the host re-initialises its own
    wdInitWindow(win.p());
    ASSERT_EQ(wdInitCtl(B(), win.p(), QZWD_BOARD, &board.os.api), 0u);
    // Runs on a control block that is already initialised, without wdTermCtl before it. The lists
    // and positions start afresh, while the mutexes are kept and the generations move on.
    ASSERT_EQ(wdInitCtl(H(), win.p(), QZWD_HOST, &host.os.api), 0u);
    EXPECT_EQ(host.os.creates, 2) << "mutexes kept";
    EXPECT_EQ(H()->rxEnabled, 1u);
    EXPECT_EQ(H()->txEnabled, 0u);
    EXPECT_EQ(H()->rxStateUnique, gen + 1);
    EXPECT_EQ(H()->txStateUnique, txGen + 1);
    EXPECT_EQ(H()->tx.wdNext, 0u);
    EXPECT_EQ(H()->rx.wdNext, 0u);
    EXPECT_EQ(H()->tx.free.lcount, 2048u);
    EXPECT_EQ(H()->rx.free.lcount, 2048u);
    size_t queued = 0;
    for (const std::string &l : host.os.log) {
        queued += l == "wdInitCtl: TRANSMITS QUEUED!!!";
    }
    // One line for each of the three transmits that the board had not acknowledged.
    EXPECT_EQ(queued, 3u);
    EXPECT_EQ(transmit(host, 1, 1, text("p"), 9), QZWD_DISABLED);

    // board ready again
    ASSERT_EQ(transmit(board, QZDRV_CHAN, QZDRV_CHAN, {0, 0, 0, 1}, 0), 0u);
    got = receiveAll(host);
    ASSERT_EQ(got.size(), 1u);
    // The host enables TX once it has the board's message and not before, the same order as at a
    // first start.
    ASSERT_EQ(wdEnable(H()), 0u);
    // The old key and the new one both name RX element 0. The generation in the upper half is what
    // keeps the old key from acknowledging the new message.
    EXPECT_EQ(wdAcknowledge(H(), oldKey, 0), QZWD_DISABLED);
    ASSERT_EQ(wdAcknowledge(H(), (uint32_t)got[0].r.key, 0), 0u);
    ASSERT_EQ(transmit(host, 1, 1, text("p"), 9), 0u);
    got = receiveAll(board);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].r.msgAck, QZWD_ACK);
    EXPECT_EQ(got[1].bytes, text("p"));
}

TEST_F(WdLink, GenerationWrapsFrom65535ToZero)
{
    // Set directly to reach the wrap. The generation has the upper 16 bits of a 32-bit key, so
    // 65536 would not fit and the count goes back to 0.
    H()->rxStateUnique = 65535;
    ASSERT_EQ(wdDisable(H()), 0u);
    EXPECT_EQ(H()->rxStateUnique, 0u);
    H()->rxStateUnique = 65535;
    ASSERT_EQ(wdInitCtl(H(), win.p(), QZWD_HOST, &host.os.api), 0u);
    EXPECT_EQ(H()->rxStateUnique, 0u);
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(board, 1, 1, text("a"), 1), 0u);
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 1u);
    // Generation 0 and element 0 together make 0, so 0 is a valid key and cannot stand for no
    // message.
    EXPECT_EQ(got[0].r.key, 0u);
    // The generation just before the wrap is an old one, although its number is higher than the
    // present one.
    EXPECT_EQ(wdAcknowledge(H(), 65535u << 16, 0), QZWD_DISABLED);
    EXPECT_EQ(wdAcknowledge(H(), (uint32_t)got[0].r.key, 0), 0u);
}

TEST_F(WdLink, AcknowledgingTheSameKeyTwice)
{
    ASSERT_EQ(transmit(host, 1, 1, text("a"), 1), QZWD_DISABLED) << "host TX off until ready";
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(host, 1, 1, text("a"), 1), 0u);
    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(wdAcknowledge(B(), (uint32_t)got[0].r.key, 0), 0u);
    // The entry that a second acknowledgement would be written to, saved to show that it stays
    // untouched.
    std::vector<uint8_t> before = bytesAt(win.t2h(1), 32);
    // The generation still fits, but the element is back on the free list, hence a bad index and
    // not QZWD_DISABLED.
    EXPECT_EQ(wdAcknowledge(B(), (uint32_t)got[0].r.key, 0), QZWD_BAD_INDEX);
    EXPECT_EQ(B()->tx.wdNext, 1u);
    EXPECT_EQ(bytesAt(win.t2h(1), 32), before);
    EXPECT_TRUE(board.os.logged("wdAcknowledge: QZWDLE"));
}

TEST_F(WdLink, CancelTakesTheOldestOfAChannelAndAbsorbsTheLateAck)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(host, 5, 1, text("k1"), 1), 0u);
    ASSERT_EQ(transmit(host, 6, 1, text("k2"), 2), 0u);
    ASSERT_EQ(transmit(host, 5, 1, text("k3"), 3), 0u);
    QZWD_RXTXD r{};
    // Of k1 and k3 on channel 5 the older is taken first, and k2 on channel 6 is passed over. The
    // result looks like an acknowledgement with QZWD_DISABLED.
    ASSERT_EQ(wdCancelTx(H(), 5, &r), 0u);
    EXPECT_EQ(r.key, 1u);
    EXPECT_EQ(r.msgAck, QZWD_ACK);
    EXPECT_EQ(r.ccode, QZWD_DISABLED);
    ASSERT_EQ(wdCancelTx(H(), 5, &r), 0u);
    EXPECT_EQ(r.key, 3u);
    EXPECT_EQ(wdCancelTx(H(), 5, &r), QZWD_EMPTY);
    // All three slots are missing, the two cancelled and the live one: 2048 - 3 = 2045. The board
    // may still read the payloads, so the slots must not be used again before its acknowledgements
    // arrive.
    EXPECT_EQ(H()->tx.free.lcount, 2045u) << "cancelled slots stay out of use";

    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, text("k1")) << "the board still reads the slot in place";
    for (const Got &g : got) {
        ASSERT_EQ(wdAcknowledge(B(), (uint32_t)g.r.key, 0), 0u);
    }
    got = receiveAll(host);
    // Three acknowledgements arrive but one is reported. The other two just free their slots,
    // since those requests were already completed by the cancel.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].r.key, 2u);
    EXPECT_EQ(H()->tx.free.lcount, 2048u);
}

// ---------------------------------------------------------------- malformed peer input

struct Bad {
    // The name becomes the test's name, so it has to be unique and made of letters and digits.
    const char *name;
    // Words written into the ring entry as they stand.
    uint32_t wdid, msgAck, index, length;
    // The answer expected from wdReceive, and from the acknowledgement too when there is one.
    uint32_t code;
    bool answered; // refused with an acknowledgement to the sender's slot
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Bad &b, std::ostream *os)
{
    *os << b.name;
}

class WdMalformed : public WdLink, public ::testing::WithParamInterface<Bad> {};

TEST_P(WdMalformed, RefusedWithACodeLoggedAndTheNextEntryReadNormally)
{
    const Bad &b = GetParam();
    ASSERT_EQ(wdEnable(H()), 0u);
    putRawEntry(win.h2t(0), b.wdid, b.msgAck, b.index, 7, 8, b.length, 0);
    // A good message follows directly, to show that a refusal consumes exactly one entry. Its
    // payload may be written after the entry because no reader is running yet.
    putRawEntry(win.h2t(1), QZWD_TAG_H2T, QZWD_MSG, 1, 3, 4, 2, 0);
    memcpy(win.plH2T(1), "ok", 2);

    Got g{};
    g.code = wdReceive(B(), &g.r);
    EXPECT_EQ(g.code, b.code);
    EXPECT_EQ(g.r.data, nullptr);
    EXPECT_EQ(readRawEntry(win.h2t(0)).workReady, 0u) << "consumed";
    // One refusal gives one log line and one count, and no element stays taken on either side.
    EXPECT_EQ(board.os.logCount(), 1u);
    EXPECT_EQ(B()->refused.count, 1u);
    EXPECT_EQ(B()->refused.lastCode, b.code);
    EXPECT_EQ(B()->rx.free.lcount, 2048u);
    EXPECT_EQ(B()->tx.free.lcount, 2048u);
    QZWD ack = readRawEntry(win.t2h(0));
    // In these cases an answer goes out for a message whose slot number is valid but whose length
    // is not, so that the sender gets its element back. The other entries name no message slot
    // that could be completed.
    if (b.answered) {
        EXPECT_EQ(ack.workReady, 1u);
        EXPECT_EQ(ack.msgAck, QZWD_ACK);
        EXPECT_EQ(ack.index, b.index);
        EXPECT_EQ(ack.ccode, b.code);
        EXPECT_EQ(ack.payloadLen, 0u);
        EXPECT_EQ(ack.srcChan, 7u);
        // The layer wrote this acknowledgement by itself during a receive, so it also has to
        // signal the peer itself.
        EXPECT_EQ(board.os.signals.load(), 1);
    } else {
        EXPECT_EQ(ack.workReady, 0u);
        EXPECT_EQ(board.os.signals.load(), 0);
    }

    std::vector<Got> next = receiveAll(board);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].code, 0u);
    EXPECT_EQ(next[0].bytes, text("ok"));
    EXPECT_EQ(next[0].r.srcChan, 3u);
}

const uint32_t kH2T = QZWD_TAG_H2T;
// The values sit at the edges: index 2048 is the first beyond 0 to 2047, and length 2033 is one
// byte more than a slot holds. Index 5 is in range, but nothing was sent from that slot.
INSTANTIATE_TEST_SUITE_P(
    WdCases, WdMalformed,
    ::testing::Values(
        Bad{"IndexOneBeyondTheSlots", kH2T, QZWD_MSG, 2048, 4, QZWD_BAD_INDEX, false},
        Bad{"IndexAllOnes", kH2T, QZWD_MSG, 0xFFFFFFFF, 4, QZWD_BAD_INDEX, false},
        Bad{"AckIndexBeyondTheSlots", kH2T, QZWD_ACK, 2048, 0, QZWD_BAD_INDEX, false},
        Bad{"LengthOneAboveASlot", kH2T, QZWD_MSG, 9, 2033, QZWD_BAD_LENGTH, true},
        Bad{"LengthAllOnes", kH2T, QZWD_MSG, 2047, 0xFFFFFFFF, QZWD_BAD_LENGTH, true},
        Bad{"UnknownMsgAck", kH2T, 3, 0, 0, QZWD_BAD_STATE, false},
        Bad{"MsgAckAllOnes", kH2T, 0xFFFFFFFF, 0, 0, QZWD_BAD_STATE, false},
        Bad{"AckForASlotNotInUse", kH2T, QZWD_ACK, 5, 0, QZWD_BAD_STATE, false},
        Bad{"ForeignIdWord", QZWD_ID('X', 'X', 'X', 'X'), QZWD_MSG, 0, 4, QZWD_BAD_ENTRY, false},
        Bad{"IdOfTheOtherRing", QZWD_TAG_T2H, QZWD_MSG, 0, 4, QZWD_BAD_ENTRY, false},
        Bad{"ZeroIdWord", 0, QZWD_MSG, 0, 4, QZWD_BAD_ENTRY, false}),
    [](const ::testing::TestParamInfo<Bad> &info) { return std::string(info.param.name); });

TEST_F(WdLink, RefusedLongMessageCompletesTheSenderWithTheCode)
{
    // the host end's own payloadLen field is forged after its transmit
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(host, 11, 12, text("abc"), 0xFEED), 0u);
    // Changed after the transmit, because wdTransmit would have refused such a length itself.
    be_put32(win.h2t(0) + QZWD_OFF_PAYLOADLEN, 4000);
    Got g{};
    g.code = wdReceive(B(), &g.r);
    EXPECT_EQ(g.code, QZWD_BAD_LENGTH);
    // The claimed length is reported for diagnosis, while data stays null so that nobody reads
    // 4000 bytes from a slot of 2032.
    EXPECT_EQ(g.r.dataLen, 4000u);
    EXPECT_EQ(g.r.data, nullptr);
    std::vector<Got> got = receiveAll(host);
    ASSERT_EQ(got.size(), 1u);
    // The refusal came back as an ordinary acknowledgement, so the host's request ends with its
    // own key and is not left waiting.
    EXPECT_EQ(got[0].r.key, 0xFEEDu);
    EXPECT_EQ(got[0].r.ccode, QZWD_BAD_LENGTH);
    EXPECT_EQ(H()->tx.free.lcount, 2048u);
}

TEST_F(WdLink, LongestPayloadStaysInsideItsSlot)
{
    // The last slot at full length is the worst case: one byte more would run into the banner that
    // follows the payload area.
    putRawEntry(win.h2t(0), QZWD_TAG_H2T, QZWD_MSG, 2047, 1, 1, 2032, 0);
    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].code, 0u);
    const uint8_t *d = static_cast<const uint8_t *>(got[0].r.data);
    EXPECT_EQ(d, win.plH2T(2047));
    EXPECT_EQ(d + got[0].r.dataLen, win.p() + QZWD_OFF_BANNER_PL_T2H);
}

TEST_F(WdLink, TransmitLengthIsChecked)
{
    struct {
        uint32_t length;
        bool withData;
        uint32_t code;
    } cases[] = {
        {2032, true, 0}, {0, false, 0}, {2033, true, QZWD_BAD_LENGTH},
        {0xFFFFFFFF, true, QZWD_BAD_LENGTH}, {4, false, QZWD_BAD_LENGTH},
    };
    // One byte longer than allowed, so the case of 2033 has real data behind it and is refused for
    // its length alone.
    std::vector<uint8_t> data(2033, 0x5A);
    uint32_t position = 0;
    for (const auto &c : cases) {
        QZWD_RXTXD req{};
        req.data = c.withData ? data.data() : nullptr;
        req.dataLen = c.length;
        req.key = 1;
        EXPECT_EQ(wdTransmit(B(), &req), c.code) << c.length;
        // Counts accepted transmits. For a refused one the position, the free list and the next
        // entry have to stay as they were.
        if (c.code == 0)
            position++;
        EXPECT_EQ(B()->tx.wdNext, position);
        EXPECT_EQ(B()->tx.free.lcount, 2048u - position);
        EXPECT_EQ(readRawEntry(win.t2h(position)).workReady, 0u);
    }
    EXPECT_EQ(win.plT2H(0)[2031], 0x5A);
    // Payload 0 ends where slot 1 begins, and 16 bytes before payload 1 stands the first letter of
    // that slot's banner.
    EXPECT_EQ(win.plT2H(1)[-16], 'T') << "next slot's banner untouched";
    EXPECT_EQ(wdTransmit(B(), nullptr), QZWD_BAD_LENGTH);
    EXPECT_TRUE(board.os.logged("wdTransmit: ERROR [payload of 2033 bytes refused]"));
}

TEST_F(WdLink, AcknowledgeKeysAreChecked)
{
    ASSERT_EQ(wdEnable(H()), 0u);
    ASSERT_EQ(transmit(host, 1, 1, text("a"), 1), 0u);
    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 1u);
    uint32_t good = (uint32_t)got[0].r.key;
    // The low half of a key is the element and the high half the generation. 0xFFFFFFFF is wrong
    // in both and gives a bad index, so the element number is checked first. good + 1 names a free
    // element, and the good key comes last to show that the refusals left it usable.
    struct {
        uint32_t key;
        uint32_t code;
    } cases[] = {
        {2048, QZWD_BAD_INDEX},        {0xFFFF, QZWD_BAD_INDEX},     {0xFFFFFFFF, QZWD_BAD_INDEX},
        {good + 1, QZWD_BAD_INDEX},    {good | 1u << 16, QZWD_DISABLED}, {good, 0},
    };
    for (const auto &c : cases) {
        uint32_t next = B()->tx.wdNext;
        EXPECT_EQ(wdAcknowledge(B(), c.key, 0), c.code) << std::hex << c.key;
        // The comparison adds 1 on success and 0 on refusal, since an acknowledgement takes one
        // ring entry.
        EXPECT_EQ(B()->tx.wdNext, next + (c.code == 0));
    }
}

TEST_F(WdLink, AcknowledgementCannotRerouteACompletion)
{
    ASSERT_EQ(transmit(board, 7, 7, text("m"), 0x7777), 0u);
    // The entry names slot 0 correctly but claims the driver channel. The completion has to report
    // channel 7, which the board stored when it sent; the difference is just logged.
    putRawEntry(win.h2t(0), QZWD_TAG_H2T, QZWD_ACK, 0, QZDRV_CHAN, QZDRV_CHAN, 0, 0);
    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].r.srcChan, 7u);
    EXPECT_EQ(got[0].r.dstChan, 7u);
    EXPECT_EQ(got[0].r.key, 0x7777u);
    EXPECT_TRUE(board.os.logged("names channels"));
}

TEST_F(WdLink, MessageWithoutAFreeRxElementIsAnswered)
{
    // a faulty host reuses slot 0 for ever: the board holds 2048 of them, the next is refused
    for (uint32_t i = 0; i < 2049; i++) {
        // 2049 entries fit into the ring of 4096, so it is the RX elements that run out. The
        // repeated slot number 0 is accepted, as the elements are counted apart from the slots.
        putRawEntry(win.h2t(i), QZWD_TAG_H2T, QZWD_MSG, 0, 1, 1, 1, 0);
    }
    std::vector<Got> got = receiveAll(board);
    ASSERT_EQ(got.size(), 2049u);
    EXPECT_EQ(got[2047].code, 0u);
    EXPECT_EQ(got[2048].code, QZWD_NO_RX);
    // The accepted messages are not acknowledged, so the refusal is the first entry in this ring.
    QZWD ack = readRawEntry(win.t2h(0));
    EXPECT_EQ(ack.msgAck, QZWD_ACK);
    EXPECT_EQ(ack.ccode, QZWD_NO_RX);
}

TEST_F(WdLink, RefusalThatCannotBeAnsweredIsDroppedAndCounted)
{
    // Fills the board's own ring with signals, so that an answer to the bad entry finds no place.
    for (uint32_t i = 0; i < 4096; i++) {
        ASSERT_EQ(wdEnableInt(B()), 0u);
    }
    putRawEntry(win.h2t(0), QZWD_TAG_H2T, QZWD_MSG, 0, 1, 1, 5000, 0);
    Got g{};
    // The caller still learns of the refusal; dropped counts the answer that the host will not
    // get.
    EXPECT_EQ(wdReceive(B(), &g.r), QZWD_BAD_LENGTH);
    EXPECT_EQ(B()->refused.dropped, 1u);
    EXPECT_EQ(B()->tx.wdNext, 4096u);
}

TEST_F(WdLink, ControlBlockIdsAreChecked)
{
    QZWD_RXTXD r{};
    // Put back further down, because wdTermCtl in TearDown refuses a block with a wrong id.
    uint32_t saved = B()->ctlid;
    B()->ctlid = QZWD_ID('W', 'C', 'T', 'X');
    EXPECT_EQ(transmit(board, 1, 1, text("a"), 1), QZWD_BAD_CTL);
    EXPECT_EQ(wdReceive(B(), &r), QZWD_BAD_CTL);
    EXPECT_EQ(wdAcknowledge(B(), 0, 0), QZWD_BAD_CTL);
    EXPECT_EQ(wdEnable(B()), QZWD_BAD_CTL);
    EXPECT_EQ(wdDisable(B()), QZWD_BAD_CTL);
    EXPECT_EQ(wdEnableInt(B()), QZWD_BAD_CTL);
    EXPECT_EQ(wdCancelTx(B(), 1, &r), QZWD_BAD_CTL);
    EXPECT_EQ(wdTermCtl(B()), QZWD_BAD_CTL);
    // This call has no error code to give, so a bad block reads as having no work.
    EXPECT_EQ(wdHasWork(B()), 0u);
    EXPECT_EQ(wdReceive(nullptr, &r), QZWD_BAD_CTL);
    B()->ctlid = saved;

    std::unique_ptr<QZWDLE_CTL> other(new QZWDLE_CTL());
    EXPECT_EQ(wdInitCtl(other.get(), win.p(), QZWD_ID('B', 'O', 'R', 'X'), &board.os.api),
              QZWD_BAD_CTL);
    // A refused initialisation leaves the id unset, so the other calls refuse the block as well.
    EXPECT_EQ(other->ctlid, 0u);
    EXPECT_EQ(wdInitCtl(other.get(), win.p(), QZWD_BOARD, nullptr), QZWD_BAD_CTL);
    // Two bytes off the start of the window, so its 32-bit words would be misaligned.
    EXPECT_EQ(wdInitCtl(other.get(), win.p() + 2, QZWD_BOARD, &board.os.api), QZWD_BAD_CTL);
    EXPECT_EQ(wdInitCtl(other.get(), nullptr, QZWD_BOARD, &board.os.api), QZWD_BAD_CTL);
    QZWD_OSAPI partial = board.os.api;
    // One missing callback is enough for a refusal, which comes at the start and not at the first
    // copy.
    partial.osapiCopyToIO = nullptr;
    EXPECT_EQ(wdInitCtl(other.get(), win.p(), QZWD_BOARD, &partial), QZWD_BAD_CTL);
}

TEST(WdInit, MutexCreationFailures)
{
    Window win;
    wdInitWindow(win.p());
    for (int fail : {1, 2}) {
        TestOs os;
        testOsInit(&os, false);
        os.failCreate = fail;
        std::unique_ptr<QZWDLE_CTL> ctl(new QZWDLE_CTL());
        EXPECT_EQ(wdInitCtl(ctl.get(), win.p(), QZWD_HOST, &os.api), QZWD_NO_MUTEX);
        // With fail 1 nothing exists to be destroyed, with fail 2 there is one mutex: fail - 1 in
        // both cases.
        EXPECT_EQ(os.destroys, fail - 1) << "the first is destroyed when the second fails";
        EXPECT_NE(ctl->ctlid, QZWD_CTLID);
        // The null result pointer does no harm because the control block's id is checked first.
        EXPECT_EQ(wdReceive(ctl.get(), nullptr), QZWD_BAD_CTL);
    }
}

TEST(WdInit, MutexNamesIdsAndTraceMasks)
{
    Window win;
    TestOs os;
    testOsInit(&os, true);
    QZWDLE_CTL *ctl = wdAllocCtl(&os.api);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(os.allocs.load(), 1);
    // The window was not initialised here; the checks that follow look at the control block and at
    // addresses, not at the window's contents.
    ASSERT_EQ(wdInitCtl(ctl, win.p(), QZWD_BOARD, &os.api), 0u);
    EXPECT_EQ(os.mutexNames, std::vector<std::string>({"WDCTL[TX]", "WDCTL[RX]"}));
    EXPECT_EQ(os.mutexIds, std::vector<uint32_t>({QZWD_ID('W', 'D', 'T', 'X'),
                                                  QZWD_ID('W', 'D', 'R', 'X')}));
    EXPECT_EQ(os.configMasks, std::vector<uint32_t>({QZWD_TRACE_TX, QZWD_TRACE_RX}));
    EXPECT_EQ(ctl->lockTx, reinterpret_cast<void *>(uintptr_t{0xAABBCCDD}));
    EXPECT_EQ(ctl->txEnabled, 1u);
    EXPECT_EQ(ctl->rxEnabled, 1u);
    // The board sends in the T2H ring and receives from the H2T side; on the host end the two are
    // exchanged.
    EXPECT_EQ(ctl->tx.wd, win.p() + QZWD_OFF_WD_T2H);
    EXPECT_EQ(ctl->rx.wd_pl, win.p() + QZWD_OFF_PL_H2T);
    for (uint32_t i : {0u, 2047u}) {
        EXPECT_EQ(ctl->tx.wdle[i].wd.wdid, QZWD_TAG_WDLE);
        EXPECT_EQ(ctl->rx.wdle[i].wd.index, i);
        EXPECT_EQ(ctl->rx.wdle[i].listId, QZWDLE_RX_FREE);
    }
    EXPECT_EQ(ctl->tx.free.head, &ctl->tx.wdle[0]);
    EXPECT_EQ(ctl->tx.free.tail, &ctl->tx.wdle[2047]);
    wdFreeCtl(ctl);
    // wdFreeCtl also ends the control block: both mutexes are destroyed before the count of freed
    // blocks is compared with the single allocation.
    EXPECT_EQ(os.destroys, 2);
    EXPECT_EQ(os.frees.load(), 1);
}

// ---------------------------------------------------------------- random peer input

TEST_F(WdLink, RandomEntriesFromTheHostNeverBreakTheBoard)
{
    // A fixed seed, so a failure can be repeated with the same sequence.
    std::mt19937 rng(20240611);
    // Gives one of the listed values in seven cases of ten and a random word otherwise. A value
    // listed twice, like QZWD_MSG below, is drawn twice as often from the list.
    auto pick = [&](std::initializer_list<uint32_t> common) {
        uint32_t r = rng() % 10;
        if (r < 7)
            return *(common.begin() + rng() % common.size());
        return (uint32_t)rng();
    };
    uint32_t hostPos = 0;
    std::vector<uint32_t> held; // keys of accepted messages not yet acknowledged
    uint32_t refusals = 0;
    for (int step = 0; step < 30000; step++) {
        uint8_t *e = win.h2t(hostPos);
        // Writes just into an entry the board has consumed, as the ring protocol demands of a
        // writer. When the ring is full the step goes on without a new entry.
        if (readRawEntry(e).workReady == 0) {
            uint32_t msgAck = pick({QZWD_MSG, QZWD_MSG, QZWD_ACK, QZWD_SIGNAL});
            // Three in four are valid slot numbers, so many entries pass this check and reach the
            // later ones.
            uint32_t index = rng() % 4 ? rng() % 2048 : pick({2048, 0xFFFFFFFF, 65535});
            // A random index would rarely hit a slot in use, so half of the acknowledgements name
            // the oldest transmit and complete it.
            if (msgAck == QZWD_ACK && B()->tx.inUse.lcount != 0 && rng() % 2)
                index = static_cast<QZWDLE *>(B()->tx.inUse.head)->wd.index;
            uint32_t length = rng() % 4 ? rng() % 2033 : pick({2032, 2033, 0xFFFFFFFF});
            uint32_t wdid = rng() % 20 ? QZWD_TAG_H2T : (uint32_t)rng();
            putRawEntry(e, wdid, msgAck, index, rng() % 300, rng(), length, rng());
            hostPos++;
        }
        if (rng() % 8 == 0) {
            (void)transmit(board, 1, 2, pattern(rng() % 100, step), (uintptr_t)step);
        }
        // Reading in about a third of the steps lets entries pile up, so the board also meets
        // several at once.
        if (rng() % 3 == 0) {
            for (const Got &g : receiveAll(board)) {
                if (g.code != 0) {
                    refusals++;
                    continue;
                }
                if (g.r.msgAck != QZWD_MSG)
                    continue;
                const uint8_t *d = static_cast<const uint8_t *>(g.r.data);
                // An accepted payload has to lie inside the H2T payload area, start right behind a
                // slot's banner and be no longer than a slot.
                ASSERT_GE(d, win.plH2T(0));
                ASSERT_LE(d + g.r.dataLen, win.p() + QZWD_OFF_BANNER_PL_T2H);
                size_t offset = (size_t)(d - (win.p() + QZWD_OFF_PL_H2T));
                ASSERT_EQ(offset % QZWD_SLOT_SIZE, QZWD_PL_BANNER);
                ASSERT_LE(g.r.dataLen, QZWD_PL_MAX);
                held.push_back((uint32_t)g.r.key);
            }
        }
        while (!held.empty() && rng() % 2) {
            uint32_t result = wdAcknowledge(B(), held.back(), 0);
            // The board's ring may be full because the host reads in a quarter of the steps. The
            // key then stays in held and is tried again later.
            ASSERT_TRUE(result == 0 || result == QZWD_BAD_INDEX) << std::hex << result;
            if (result != 0)
                break;
            held.pop_back();
        }
        if (rng() % 4 == 0) {
            // the host end only reads here, so that the raw writer owns the H2T ring
            (void)receiveAll(host, 64);
        }
    }
    EXPECT_EQ(B()->refused.count, refusals);
    // Each element is on exactly one of two lists, so their lengths add up to 2048 whatever the
    // host wrote.
    EXPECT_EQ(B()->rx.free.lcount + B()->rx.inUse.lcount, 2048u);
    EXPECT_EQ(B()->rx.inUse.lcount, held.size());
    EXPECT_EQ(B()->tx.free.lcount + B()->tx.inUse.lcount, 2048u);
    // Shows that the random entries really exercised the refusals and were not nearly all
    // accepted.
    EXPECT_GT(refusals, 1000u);
}

// ---------------------------------------------------------------- host threads

// Several writer threads and the device thread share the host end, as in the driver; the board
// runs in its own thread, answers each message with a code of its channel and sends some back.
TEST_F(WdLink, HostThreadsShareTheirEnd)
{
    const uint32_t writers = 4, perWriter = 2000;
    ASSERT_EQ(wdEnable(H()), 0u);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> boardAcked{0}, boardSent{0};
    std::mutex mu;
    std::map<uintptr_t, uint32_t> hostAcks;
    std::atomic<uint32_t> failures{0};

    std::thread boardThread([&] {
        uint32_t seq = 0;
        while (!stop) {
            bool any = false;
            for (const Got &g : receiveAll(board, 256)) {
                any = true;
                if (g.code != 0) {
                    failures++;
                } else if (g.r.msgAck == QZWD_MSG) {
                    if (wdAcknowledge(B(), (uint32_t)g.r.key, 0x5A000000u | g.r.srcChan) != 0)
                        failures++;
                    // Every fourth message is sent back from the copy in g.bytes, since the slot
                    // was given back by the acknowledgement above. A refused transmit is not a
                    // failure here; boardSent counts the accepted ones.
                    if (seq % 4 == 0 && transmit(board, 9, 9, g.bytes, seq) == 0)
                        boardSent++;
                    seq++;
                } else if (g.r.msgAck == QZWD_ACK) {
                    boardAcked++;
                }
            }
            if (!any)
                std::this_thread::yield();
        }
    });
    std::thread deviceThread([&] {
        while (!stop) {
            bool any = false;
            for (const Got &g : receiveAll(host, 256)) {
                any = true;
                if (g.code != 0) {
                    failures++;
                } else if (g.r.msgAck == QZWD_ACK) {
                    // The main thread reads the size of this map while it waits, so each insertion
                    // needs the mutex.
                    std::lock_guard<std::mutex> l(mu);
                    if (g.r.ccode != (0x5A000000u | g.r.srcChan))
                        failures++;
                    hostAcks[g.r.key]++;
                } else if (g.r.msgAck == QZWD_MSG) {
                    uint32_t r;
                    // A full ring answers QZWD_BAD_INDEX and keeps the element, so the same key is
                    // tried until the board has read on.
                    while ((r = wdAcknowledge(H(), (uint32_t)g.r.key, 0)) == QZWD_BAD_INDEX)
                        std::this_thread::yield();
                    if (r != 0)
                        failures++;
                }
            }
            if (!any)
                std::this_thread::yield();
        }
    });
    std::vector<std::thread> writerThreads;
    for (uint32_t t = 0; t < writers; t++) {
        writerThreads.emplace_back([&, t] {
            for (uint32_t i = 0; i < perWriter; i++) {
                // The writer goes above bit 20 and the message number below it, so keys of
                // different writers cannot meet: message 5 of writer 0 has 0x100005.
                uintptr_t key = ((uintptr_t)(t + 1) << 20) | i;
                uint32_t r;
                // Four writers compete for 2048 elements, so running out is normal, and the
                // board's acknowledgements free them again.
                while ((r = transmit(host, t, 100 + t, pattern(4 + i % 64, i), key)) == QZWD_NO_TX ||
                       r == QZWD_RING_BUSY)
                    std::this_thread::yield();
                if (r != 0)
                    failures++;
            }
        });
    }
    for (std::thread &w : writerThreads)
        w.join();
    // Waits for about a minute at the least before giving up, so a lost acknowledgement ends in
    // the failed expectations below and not in a hang.
    for (int wait = 0; wait < 60000; wait++) {
        {
            std::lock_guard<std::mutex> l(mu);
            if (hostAcks.size() == writers * perWriter && boardAcked == boardSent)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Set after the wait, because both threads leave their loops on it and would otherwise drop
    // acknowledgements still on their way. They are joined before the ends they use are checked
    // and destroyed.
    stop = true;
    boardThread.join();
    deviceThread.join();
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(hostAcks.size(), writers * perWriter);
    // The size shows that no acknowledgement is missing, the count of 1 that none came twice.
    for (const auto &a : hostAcks) {
        EXPECT_EQ(a.second, 1u);
    }
    EXPECT_EQ(boardAcked.load(), boardSent.load());
    EXPECT_GT(boardSent.load(), 0u);
}

} // namespace
