// The console sets "vsock" and "mail" through the real "$console", on the live board and on a
// snapshot.
#include <string.h>

#include "kcmdtest.h"
#include "rko/mailbox.h"
#include "vsock_fixture.h"

namespace {

using kcmdtest::fmt;
using kcmdtest::Lines;

// Stays zero until the user task has seen its ATTACHED notification, so the ASSERT_NE(g_box, 0u)
// that opens each test also checks that board() got that far.
UINT32 g_box;
vsx::Recorder g_rec;

// Builds the scene the four tests share: sets() runs vsock_init(), and board() spawns the
// socket-layer start-up, the mailbox task and a user that attaches one socket, MAILBOX_20, to the
// resource "MailBox".
class VsockSets : public kcmdtest::ConsoleTest {
    void sets() override
    {
        ASSERT_EQ(vsock_init(), 0u);  // registers "vsock"
    }
    void board() override
    {
        // Both globals outlive a test, so they are reset before any task is spawned; a handle left
        // from an earlier test would otherwise pass the check for zero.
        g_box = 0;
        g_rec = vsx::Recorder();
        kfx::spawn_fn("vinit", 0, [] { vsockTaskInit(); });
        kfx::spawn("$mailbox", tsk_mail, 3);
        kfx::spawn_fn("user", 12, [] {
            UINT32 h = 0;
            ASSERT_EQ(vsockCreate((char *)"MAILBOX_20", &h, 0), 0u);
            ASSERT_EQ(vsockAttach(h, RESTYPE_MAILBOX, (char *)"MailBox", g_rec.key(), nullptr,
                                  vsx::notif, 0), 0u);
            // The zero from vsockAttach does not end the attach; the handle is published only once
            // the notification has been served. No closures are posted to this task, so it works
            // without task_setup().
            vsx::pump_until([] { return g_rec.count(VSOCK_NOTIF_ATTACHED) == 1; });
            g_box = h;
        });
    }
};

bool has_line(const Lines &lines, const std::string &want)
{
    // Matches fragments, so a test can look for one field without fixing the rest of the line.
    for (const std::string &l : lines)
        if (l.find(want) != std::string::npos)
            return true;
    return false;
}

TEST_F(VsockSets, InfoShowsTheRootAndTheMailboxType)
{
    ASSERT_NE(g_box, 0u);
    Lines out = cmd("[vsock] info");
    ASSERT_GE(out.size(), 6u) << ::testing::PrintToString(out);
    EXPECT_EQ(out[0], fmt("----- VSOCK Control: 0x%08X [!RCS] -----", cpu_addr32(pResourceCtx)));
    EXPECT_EQ(out[1], fmt("    vsockMsgPool: 0x%08X", cpu_addr32(pResourceCtx->vsockMsgPool)));
    EXPECT_EQ(out[2], fmt("mailboxRxtxdPool: 0x%08X", cpu_addr32(pResourceCtx->mailboxRxtxdPool)));
    RESTYPE *row = &pResourceCtx->resources[RESTYPE_MAILBOX];
    // One resource and one attached socket exist, so both queues show a count of 1 beside their
    // head and tail.
    EXPECT_EQ(out[5], fmt("MailBox   $mailbox | 0x%08X 0x%08X %5u | 0x%08X 0x%08X %5u",
                          cpu_addr32(row->resourceQue->head), cpu_addr32(row->resourceQue->tail), 1u,
                          cpu_addr32(row->vsockQue->head), cpu_addr32(row->vsockQue->tail), 1u));
}

TEST_F(VsockSets, SummariesListSocketsAndResourcesAndRefuseBadOptions)
{
    ASSERT_NE(g_box, 0u);
    Lines vs = cmd("[vsock] vsocks");
    ASSERT_EQ(vs.size(), 1u) << ::testing::PrintToString(vs);
    // The first 24 characters hold the handle (10), the task name and the type; what follows them
    // is not compared.
    EXPECT_EQ(vs[0].substr(0, 24), fmt("0x%08X user     MBOX", g_box));
    Lines rs = cmd("[vsock] ress");
    ASSERT_EQ(rs.size(), 1u);
    EXPECT_EQ(rs[0].substr(0, 33),
              fmt("MBOX 0x%08X MailBox          ", res_handle(findResourceByType(16))));
    EXPECT_EQ(cmd("[vsock] vsocks bogus"), (Lines{"Error: unknown command option (bogus)."}));
    // A non-zero counter is planted on the live board so that a refused "zero" (still 3) and one
    // that worked (0) can be told apart below.
    vsock_from_handle(g_box)->rxFails = 3;
    snapshot(true);
    EXPECT_EQ(cmd("[vsock] vsocks zero"),
              (Lines{"Error: cannot zero stats when analyzing snapshot."}));
    EXPECT_EQ(cmd("[vsock] ress").size(), 1u);
    EXPECT_EQ(cmd("[vsock] info").size(), 6u);
    EXPECT_EQ(cmd("[mail] vsock").size(), 2u);
    snapshot(false);
    expect_all_returned();
    EXPECT_EQ(vsock_from_handle(g_box)->rxFails, 3u);
    cmd("[vsock] vsocks zero");
    EXPECT_EQ(vsock_from_handle(g_box)->rxFails, 0u);
}

TEST_F(VsockSets, SocketCommandsCheckTheirAddress)
{
    ASSERT_NE(g_box, 0u);
    UINT32 res = res_handle(findResourceByType(16));
    // A real resource handle is passed where a socket is wanted, so the command has to check the
    // kind of object, not just that something lies at the address.
    EXPECT_EQ(cmd(fmt("[vsock] txpend 0x%08X", res)), (Lines{fmt("Invalid VSock Address 0x%08X", res)}));
    EXPECT_EQ(cmd(fmt("[vsock] txpend 0x%08X", g_box)),
              (Lines{fmt("VSOCK (0x%08X) has no pending transmits", g_box)}));
    EXPECT_EQ(cmd("[vsock] txpend abc"), (Lines{"Expecting VSOCK address"}));
    Lines ctx = cmd(fmt("[vsock] vsockctx 0x%08X", g_box));
    ASSERT_FALSE(ctx.empty());
    EXPECT_EQ(ctx[0], fmt("----- VSOCK Context: 0x%08X [!VSK] -----", g_box));
    Lines rctx = cmd(fmt("[vsock] resctx 0x%08X", res));
    ASSERT_FALSE(rctx.empty());
    EXPECT_EQ(rctx[0], fmt("----- Resource Context: 0x%08X [!RES] -----", res));
    EXPECT_TRUE(has_line(rctx, "state: Active   type: MailBox  "))
        << ::testing::PrintToString(rctx);
}

TEST_F(VsockSets, MailSetShowsTheMailboxResourceAndSockets)
{
    ASSERT_NE(g_box, 0u);
    RESCTX *r = findResourceByType(16);
    Lines res = cmd("[mail] res");
    ASSERT_EQ(res.size(), 2u) << ::testing::PrintToString(res);
    EXPECT_EQ(res[1], fmt("0x%08X %-32s %-7s %-9s %8u %8u", res_handle(r), "MailBox", "Active ",
                          "MailBox  ", 1u, 0u));
    Lines one = cmd(fmt("[mail] res 0x%08X", res_handle(r)));
    EXPECT_TRUE(has_line(one, "MAILBOX_20")) << ::testing::PrintToString(one);
    EXPECT_TRUE(has_line(one, "Statistics"));
    // The reverse mix-up: a valid socket handle is refused as a resource address.
    EXPECT_EQ(cmd(fmt("[mail] res 0x%08X", g_box)),
              (Lines{fmt("Invalid Resource Address 0x%08X", g_box)}));
    Lines vs = cmd("[mail] vsock");
    ASSERT_EQ(vs.size(), 2u);
    EXPECT_EQ(vs[1].substr(0, 22), fmt("0x%08X MAILBOX_20 ", g_box));
    Lines v1 = cmd(fmt("[mail] vsock 0x%08X", g_box));
    EXPECT_TRUE(has_line(v1, "Flags: MAILBOX_TYPE")) << ::testing::PrintToString(v1);
    // With this pointer null the command reports the mail task as not running; the saved value
    // goes back straight after, so later code finds the board unchanged.
    void *info = rkoctx.rkomailinfo;
    rkoctx.rkomailinfo = nullptr;
    EXPECT_EQ(cmd("[mail] res"), (Lines{"MAIL Task is not running"}));
    rkoctx.rkomailinfo = info;
}

}  // namespace
