// Two MTP3s, each in its own process on its own stand-in board, their mate ports joined by a
// socket pair in place of the UDP resource: every checkpoint item one posts toward its mate is
// delivered to the other through its task entry, as the runtime delivers the mate's datagrams.
// This process is the primary; the child is the backup and does what it is told over the same
// socket. The backup's resynchronisation runs to its end between the two, and what the primary
// changes afterwards appears on the backup.
#include "sn_co_fixture.h"

#include "mtp3/sn_chkpt_rx.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_tmrev.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// On the socket: a tag octet, then a checkpoint item, a command or a reply.
enum : U8 { kData = 'D', kCmd = 'C', kReply = 'R' };
// Commands: become backup and ask for a resynchronisation, a neighbour restart's clearing of
// the inhibit flags (whose items the primary sends), report, quit.
enum : U8 { kBackup = 1, kClearInhibits = 2, kPing = 3, kQuit = 4 };

// What a node reports of itself.
struct Node {
    U8 haState, locInhbt, inhbt, lnkState, resynced;
    U32 sent; // items sent since the last report
};

class SnPair : public sntest::SnCoTest {
protected:
    int fd = -1;
    pid_t child = -1;
    U32 sentHere = 0;

    void SetUp() override
    {
        SnCoTest::SetUp();
        build(2);
        snTmrEvInstall();
        snChkPtInstall();
        snCp.isolated = 0;
        rec.posts.clear();
        rec.prints.clear();
    }
    void TearDown() override
    {
        if (child > 0) {
            U8 q[2] = {kCmd, kQuit};
            send(fd, q, 2, 0);
            int st = 0;
            waitpid(child, &st, 0);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        }
        if (fd >= 0)
            close(fd);
        SnCoTest::TearDown();
    }
    // Every checkpoint item this node posted toward its mate goes over the socket.
    U32 forward()
    {
        U32 n = 0;
        for (auto &p : rec.posts)
            if (p.pst.event == EVTSNCHKPT && p.content.size() == CHKPT_LEN) {
                U8 w[1 + CHKPT_LEN] = {kData};
                memcpy(w + 1, p.content.data(), CHKPT_LEN);
                send(fd, w, sizeof w, 0);
                n++;
            }
        rec.posts.clear();
        return n;
    }
    // An item from the mate, through the task entry.
    static void receive(const U8 *b, size_t n)
    {
        Buffer *m = nullptr;
        if (SGetMsg(0, 0, &m) != ROK)
            return;
        SAddPstMsgMult(const_cast<U8 *>(b), static_cast<MsgLen>(n), m);
        Pst p{};
        p.event = EVTSNCHKPT;
        p.srcProcId = PROCIDMATE;
        p.srcEnt = ENTSN;
        snActvTskNew(&p, m);
    }
    Node self(U32 sent) const
    {
        Node n{};
        n.haState = snCp.haState;
        n.locInhbt = lnk(1)->locInhbt;
        n.inhbt = lnk(1)->inhbt;
        n.lnkState = lnk(1)->state;
        n.resynced = printed("Completed the Checkpoint Resync");
        n.sent = sent;
        return n;
    }
    static void act(U8 what)
    {
        switch (what) {
        case kBackup:
            snCp.haState = SN_HA_BACKUP;
            snManageCheckpoint(210); // the mate is reachable: resynchronise
            break;
        case kClearInhibits:
            snTrafSRCRstBeg(nullptr);
            break;
        default:
            break;
        }
    }
    // The child's life: items in, commands done, replies out, until told to quit.
    [[noreturn]] void serve()
    {
        U8 b[256];
        U32 sent = 0;
        for (;;) {
            ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0)
                _exit(2);
            if (b[0] == kData) {
                receive(b + 1, size_t(n - 1));
            } else if (b[0] == kCmd && n >= 2) {
                if (b[1] == kQuit)
                    _exit(0);
                act(b[1]);
                sent += forward();
                Node me = self(sent);
                sent = 0;
                U8 r[1 + sizeof me] = {kReply};
                memcpy(r + 1, &me, sizeof me);
                send(fd, r, sizeof r, 0);
                continue;
            }
            sent += forward();
        }
    }
    void fork2()
    {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
        fflush(nullptr);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(sv[0]);
            fd = sv[1];
            serve();
        }
        close(sv[1]);
        fd = sv[0];
    }
    // A command to the mate; the items exchanged meanwhile are delivered both ways.
    Node tell(U8 what)
    {
        sentHere += forward();
        U8 c[2] = {kCmd, what};
        send(fd, c, 2, 0);
        U8 b[256];
        for (;;) {
            ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0) {
                ADD_FAILURE() << "the mate is gone";
                return Node{};
            }
            if (b[0] == kData) {
                receive(b + 1, size_t(n - 1));
                sentHere += forward();
            } else if (b[0] == kReply) {
                Node me{};
                memcpy(&me, b + 1, sizeof me);
                return me;
            }
        }
    }
    // Both exchange until neither has anything more to say; the mate's last report.
    Node settle()
    {
        Node m{};
        for (int round = 0; round < 400; round++) {
            sentHere = 0;
            m = tell(kPing);
            if (m.sent == 0 && sentHere == 0)
                return m;
        }
        ADD_FAILURE() << "the pair never settles";
        return m;
    }
};

TEST_F(SnPair, BackupResynchronisesFromThePrimaryAndFollowsIt)
{
    fork2();
    // the primary's link 1 is locally inhibited before its mate asks
    snCp.haState = SN_HA_PRIMARY;
    lnk(1)->locInhbt = lnk(1)->inhbt = 1;
    // the mate becomes backup and asks; the exchange runs to its end between the two
    Node b = tell(kBackup);
    EXPECT_EQ(b.haState, SN_HA_BACKUP);
    EXPECT_GT(b.sent, 0u); // its request
    b = settle();
    EXPECT_TRUE(b.resynced);
    EXPECT_TRUE(printed("Starting a Checkpoint Resync"));
    EXPECT_EQ(b.locInhbt, 1);
    EXPECT_EQ(b.inhbt, 1);
    EXPECT_EQ(b.lnkState, lnk(1)->state);
    // nothing more goes once both are done (the resynchronisation timer stopped)
    for (int i = 0; i < 10; i++)
        snTqTickSp();
    EXPECT_EQ(forward(), 0u);
    // the primary clears its inhibit flags: their items reach the backup
    act(kClearInhibits);
    EXPECT_FALSE(lnk(1)->inhbt);
    b = settle();
    EXPECT_EQ(b.locInhbt, 0);
    EXPECT_EQ(b.inhbt, 0);
}

} // namespace
