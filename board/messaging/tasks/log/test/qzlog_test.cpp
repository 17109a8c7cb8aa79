// The log path: the line formatter, and rko_alarm, rko_printf and rko_trace from a board task
// through "$log" and "$hbus" to the host's end of the link, with low-water dropping when the host
// stops taking messages.
#include <gtest/gtest.h>

#include <stdarg.h>
#include <string.h>

#include <string>
#include <vector>

#include "hcomm.h"
#include "hostend.h"
#include "kfixture.h"
#include "plat/models.h"
#include "qzlog_int.h"
#include "rko/boot.h"
#include "rko/svcq.h"
#include "rko/vsock.h"

namespace {

using hostend::HostEnd;
using hostend::Msg;

// Checks the line formatter directly on local buffers, then the logging calls end to end, from a
// board task to a simulated host. An end-to-end test first fills g_work and sets the host's
// behaviour, then calls start(), which boots the kernel, spawns the tasks and lets everything run
// until the host settles. The worker task runs the list in g_work, the idle task then reports the
// board as booted, and the messages are read back per channel. The tests compare those messages
// with the ring's queues and counters.
std::string fmt(const char *format, ...)
{
    char out[256];
    va_list ap;
    va_start(ap, format);
    qzlogFormat(out, sizeof out, format, ap);
    va_end(ap);
    return out;
}

TEST(QzlogFormat, ConversionsFlagsWidthsAndReduction)
{
    // Several expectations differ from the standard printf. %x gives upper-case digits and pads
    // with zeros even when left-aligned, so 0x1f at width 4 is 001F both ways. In %2.4d the number
    // after the point sets the width, giving three blanks and the 7. A string wider than its field
    // loses its start, and a lone % at the end prints nothing.
    struct Case {
        std::string got, want;
    } cases[] = {
        {fmt("plain"), "plain"},
        {fmt("%d|%u|%x|%X", -12, 34u, 0xabu, 0xCDu), "-12|34|AB|CD"},
        {fmt("[%5d][%-5d][%05d]", 42, 42, 42), "[   42][42   ][00042]"},
        {fmt("[%4x][%-4x]", 0x1fu, 0x1fu), "[001F][001F]"},
        {fmt("[%6s][%-6s]", "ab", "ab"), "[    ab][ab    ]"},
        {fmt("[%3s]", "abcdef"), "[!ef]"},
        {fmt("[%1s][%0s]", "abc", "abc"), "[!][abc]"},   // "%0s": the 0 flag, no width
        {fmt("[%2.4d]", 7), "[   7]"},
        {fmt("%ld %lu", -5L, 6UL), "-5 6"},
        {fmt("%c%c", 'o', 'k'), "ok"},
        {fmt("100%% sure %d", 1), "100% sure 1"},
        {fmt("[%s]", (const char *)nullptr), "[(null)]"},
        {fmt("cut %"), "cut "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(QzlogFormat, WidthReductionKeepsTheEnd)
{
    // The mark takes one column of the width: "abcdef" at 4 keeps "!" and the last three
    // characters. Text that already fits is left alone, so "a" at width 1 gets no mark, and "abc"
    // at 5 is not padded.
    struct Case {
        const char *in;
        UINT32 width;
        const char *want;
    } cases[] = {{"abcdef", 0, ""}, {"abcdef", 1, "!"}, {"a", 1, "a"},
                 {"abcdef", 4, "!def"}, {"abc", 5, "abc"}};
    for (const Case &c : cases) {
        // The reduction works in place, so each case needs a writable copy; a new case must fit
        // these 16 bytes with its terminator.
        char buf[16];
        strcpy(buf, c.in);
        qzlogReduceWidth(buf, c.width);
        EXPECT_STREQ(buf, c.want) << c.in << " " << c.width;
    }
}

TEST(QzlogFormat, LongOutputIsBoundedByTheBuffer)
{
    char out[16];
    std::string big(300, 'z');
    auto call = [&](const char *f, ...) {
        va_list ap;
        va_start(ap, f);
        qzlogFormat(out, sizeof out, f, ap);
        va_end(ap);
    };
    // Asks for 600 characters in a 16-byte buffer; 15 fit, and the last byte holds the terminator.
    call("%s%s", big.c_str(), big.c_str());
    EXPECT_EQ(strlen(out), 15u);
}

// Sent by address, so it has to outlive idleBody; a local variable there would not.
const UINT32 kBooted = RKO_BOOTED_MSG;
std::vector<std::function<void()>> g_work;

void workerBody()
{
    for (auto &f : g_work)
        f();
}

// At 30 this is the least urgent task, so the booted message goes out only when the others have
// nothing left to run. That is what puts the worker's lines before the link is up.
void idleBody()
{
    rko_send_msg(rko_task_gettcb("$hbus"), SQE_PRIO_LOW, SVCQ_USER, (void *)&kBooted);
}

class QzlogTest : public ::testing::Test {
protected:
    HostEnd host;

    void SetUp() override { g_work.clear(); }
    void TearDown() override
    {
        host.term();
        kfx::shutdown();
    }
    // "$hbus", "$log", "$idle", and a task "$x" that runs the work when it starts.
    void start()
    {
        kfx::Options o;
        o.ram_top = 0x20000000;
        kfx::boot(o);
        plat_cpld_set_host_int_mode('M');
        ASSERT_EQ(vsock_init(), 0u);
        ASSERT_EQ(m8568_pciexpress_init(), 0u);
        host.init();
        // A smaller number is more urgent: the socket setup comes first, and both "$hbus" and
        // "$log" rank ahead of the worker that feeds them.
        kfx::spawn_fn("vinit", 0, [] { vsockTaskInit(); });
        kfx::spawn("$hbus", tsk_hbus, 5);
        kfx::spawn("$log", tsk_log, 20);
        kfx::spawn_fn("$x", 25, workerBody);
        kfx::spawn_fn("$idle", 30, idleBody);
        host.settle();
    }
    QZ_LOG_RING &ring(int n) { return qzLogCtx->qzLogRing[n]; }
};

TEST_F(QzlogTest, AlarmPrintfAndTraceArriveWithTheirHeaders)
{
    // Both inputs are longer than their messages can carry, so the test also covers truncation.
    // They are static because the captureless lambdas use them later, in the worker's task.
    static std::string text(200, 'a');
    static std::vector<UINT8> data(2000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (UINT8)i;
    g_work = {[] { rko_alarm(text.c_str(), 3, 0x104); },
              [] { rko_printf("value %d of %s", 42, "x"); },
              [] { rko_trace(data.data(), (UINT32)data.size(), 9, 7); }};
    start();
    std::vector<Msg> a = host.messagesTo(QZCHAN_ALARM);
    std::vector<Msg> p = host.messagesTo(QZCHAN_PRINTF);
    std::vector<Msg> t = host.messagesTo(QZCHAN_TRACE);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(t.size(), 1u);
    const std::string &m = a[0].data;
    ASSERT_EQ(m.size(), QZLOG_ALARM_MSG_LEN);
    // The name is blank-padded to eight characters and followed by two zero bytes; the explicit
    // length 10 keeps the zeros in the expected string.
    EXPECT_EQ(m.substr(QZLOG_OFF_TASK, 10), std::string("$x      \0\0", 10));
    EXPECT_EQ((UINT8)m[QZLOG_OFF_TYPE], 0);
    EXPECT_EQ(be_get16(m.data() + QZLOG_ALARM_OFF_NUMBER), 0x104);
    EXPECT_EQ(be_get16(m.data() + QZLOG_ALARM_OFF_SEVERITY), 3);
    EXPECT_EQ(m.substr(QZLOG_ALARM_OFF_MESSAGE, 9), std::string("$x      \0", 9));
    // The nine bytes of task name, 118 letters and the terminator make 128 bytes, so 82 of the 200
    // letters are cut.
    EXPECT_EQ(std::string(m.data() + QZLOG_ALARM_OFF_MESSAGE + 9), std::string(118, 'a'));
    EXPECT_EQ(m.substr(32, 12), std::string(12, '\0'));   // reserved bytes are cleared
    EXPECT_EQ(a[0].srcChan, QZCHAN_ALARM);

    ASSERT_EQ(p[0].data.size(), QZLOG_PRINTF_MSG_LEN);
    EXPECT_EQ(std::string(p[0].data.data() + QZLOG_PRINTF_OFF_TEXT), "value 42 of x");
    EXPECT_EQ(p[0].data.substr(28, 12), std::string(12, '\0'));

    ASSERT_EQ(t[0].data.size(), 1588u);   // cut to 1536 bytes of data
    // The length field tells the cut size, not the 2000 bytes passed in; the remaining 52 of the
    // 1588 bytes are header.
    EXPECT_EQ(be_get32(t[0].data.data() + QZLOG_TRACE_OFF_LENGTH), 1536u);
    EXPECT_EQ(be_get32(t[0].data.data() + QZLOG_TRACE_OFF_ID), 9u);
    EXPECT_EQ((UINT8)t[0].data[QZLOG_TRACE_OFF_DATA + 255], 255);
    EXPECT_EQ(ring(0).stats.txSucc, 1u);
    EXPECT_EQ(ring(0).state, (UINT32)QZLOG_ST_IDLE);
}

TEST_F(QzlogTest, LinesBeforeTheLinkIsUpAreDeliveredInOrder)
{
    // All 40 lines are logged before the booted message is sent, so they have to be kept on the
    // board and then sent in their original order.
    g_work = {[] {
        for (int i = 0; i < 40; i++)
            rko_printf("line %d", i);
    }};
    start();
    std::vector<Msg> p = host.messagesTo(QZCHAN_PRINTF);
    ASSERT_EQ(p.size(), 40u);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(std::string(p[i].data.data() + QZLOG_PRINTF_OFF_TEXT), "line " + std::to_string(i));
}

TEST_F(QzlogTest, WhenTheHostStopsReadingLowWaterDropsAndLaterMessagesCountTheLoss)
{
    // Must be set before start(), which already runs the whole flood.
    host.autoAck = false;   // the host takes nothing: every line stays in progress
    g_work = {[] {
        for (int i = 0; i < 1500; i++)
            rko_printf("flood %d", i);
    }};
    start();
    QZ_LOG_RING &r = ring(1);
    EXPECT_GE(r.inProg.queue.lcount, 1u);
    EXPECT_LE(r.inProg.queue.lcount, QZLOG_MAX_INPROG);
    EXPECT_GT(r.stats.depleted, 0u);
    EXPECT_GT(r.stats.dropped, 0u);
    // Lines in progress are on neither of these two queues, so together the two stay below the
    // pool's size.
    EXPECT_LT(r.waiting.queue.lcount + r.draining.queue.lcount, qzLogPools[1].maxCount);
    EXPECT_EQ(r.msgsLost, 255u);
    // the host takes everything again: the rest arrives, and carries the count of the lost
    host.autoAck = true;
    // These messages arrived while autoAck was off and are still unanswered, so each is
    // acknowledged by its key before the board is woken.
    for (const Msg &m : host.messagesTo(QZCHAN_PRINTF))
        wdAcknowledge(host.ctl, m.key, 0);
    host.bell();
    host.settle();
    std::vector<Msg> p = host.messagesTo(QZCHAN_PRINTF);
    // More messages than can be in progress at once proves that new ones followed the
    // acknowledgements.
    ASSERT_GT(p.size(), QZLOG_MAX_INPROG);
    // a message carries the count as it stood when the message was built
    UINT32 lost = be_get32(p.back().data.data() + QZLOG_OFF_LOST);
    EXPECT_GT(lost, 0u);
    EXPECT_LE(lost, r.stats.dropped + r.stats.overRun);
    // Each line is either delivered or counted as lost: 1100 arrivals, for example, would need
    // counters adding up to 400.
    EXPECT_EQ(p.size() + r.stats.dropped + r.stats.overRun, 1500u);
}

}  // namespace
