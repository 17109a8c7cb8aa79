// Two SCCP nodes, each in its own process on its own stand-in board, their mate-board ports
// joined by a socket pair in place of the UDP resource. This process is the first node (it starts
// as primary); the child is the second (backup) and does what it is told over the same socket.
// MTP3's role reports come through the lower interface's status indication, the mate link
// events as the runtime gives them to the layer.
#include "sp_cl.h"
#include "sp_fixture.h"
#include "sp_ha.h"
#include "sp_rout.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace sptest {
namespace {

// Messages on the socket: a tag octet, then a mate frame, a command or a reply.
enum : U8 { kData = 'D', kCmd = 'C', kReply = 'R' };
// Commands: an event for the machine (mate link or MTP3 role), a user state request, a route
// state change on the node, quit.
enum : U8 { kEvent = 1, kUserState = 2, kRoute = 3, kPing = 4, kQuit = 5 };

// What a node reports of itself.
struct Node {
    U8 state, runState, mateState, sapStatus, routeStatus, ssnStatus;
    U32 xudRef;
    U32 sent; // mate frames sent since the last report
};

class SpPair : public SpTest {
protected:
    int fd = -1;
    pid_t child = -1;
    U32 sentHere = 0;

    void start()
    {
        configure(genImage(2, 2, 4, 2));
        ASSERT_EQ(cfg(nsapImage(0, 1)), SCCP_SUCCESS);
        ASSERT_EQ(cfg(sapImage(0, 3)), SCCP_SUCCESS);
        for (U32 dpc : {0x100u, 0x101u}) {
            Image r = rteImage(dpc, 0x01);
            r.b[SP_RTE_SSNS + SP_SSN_STATUS] = 0x01;
            ASSERT_EQ(cfg(r), SCCP_SUCCESS);
        }
        Pst p = spCb.spInit.lmPst;
        SpUiSptBndReq(&p, 5, 0, 8, 1);
        answers();
        clearAlarms();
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
        SpTest::TearDown();
    }

    // Every frame this node's layer sent toward the mate goes over the socket.
    U32 forward()
    {
        ssRtServePass();
        ssfake::Sock *s = ssfake::board().byName("IBC_UDP_2030");
        U32 n = 0;
        while (s != nullptr && !s->sent.empty()) {
            Bytes w = {kData};
            Bytes f = ssfake::window(s->sent.front());
            w.insert(w.end(), f.begin(), f.end());
            send(fd, w.data(), w.size(), 0);
            ssfake::complete(*s);
            n++;
        }
        return n;
    }
    // A frame from the mate, received on this node's mate port.
    static void receive(const U8 *b, size_t n)
    {
        ssfake::Sock *s = ssfake::board().byName("IBC_UDP_2030");
        if (s == nullptr)
            return;
        RXTXD *fr = ssfake::mateFrame(Bytes(b, b + n), ENTSP);
        ssPortNotif(s->key, SS_NT_RX, fr, 0);
        ssRtServePass();
    }
    static Node self(U32 sent)
    {
        Node n{};
        n.state = spRsmState();
        n.runState = spCb.runState;
        n.mateState = spCb.mateState;
        n.sapStatus = U8(spCb.sapList[0]->sapStatus);
        SpRteCb *r = spFindRte(0x101, 0);
        n.routeStatus = r->opc[0].status;
        n.ssnStatus = r->ssn[0].status;
        n.xudRef = spCb.nextXUdRef;
        n.sent = sent;
        return n;
    }
    static void act(U8 what, U8 arg)
    {
        Pst p = spCb.spInit.lmPst;
        switch (what) {
        case kEvent:
            if (arg >= 8 && arg <= 10)
                SpLiSntStaInd(&p, 0, 0, 0, arg, 0); // MTP3's role
            else
                spRsmProcEvent(arg, nullptr); // the runtime's mate link event
            break;
        case kUserState:
            SpUiSptSteReq(&p, 0, 8, arg);
            break;
        case kRoute: { // the route's state changes as management would change it
            SpRteCb *r = spFindRte(0x101, 0);
            r->opc[0].status = arg;
            r->ssn[0].status = arg;
            spCkpRoute(r);
            break;
        }
        default:
            break;
        }
    }
    // The child's life: frames in, commands done, replies out, until told to quit.
    [[noreturn]] void serve()
    {
        U8 b[2048];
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
                act(b[1], n >= 3 ? b[2] : 0);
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
    // A command to the mate node; the frames exchanged meanwhile are delivered both ways.
    Node tell(U8 what, U8 arg = 0)
    {
        sentHere += forward();
        U8 c[3] = {kCmd, what, arg};
        send(fd, c, 3, 0);
        U8 b[2048];
        for (;;) {
            ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0) {
                ADD_FAILURE() << "the mate node is gone";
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
    // Both nodes exchange until neither has anything more to say; the mate's last report.
    Node settle()
    {
        Node m{};
        for (int round = 0; round < 200; round++) {
            sentHere = 0;
            m = tell(kPing);
            if (m.sent == 0 && sentHere == 0)
                return m;
        }
        ADD_FAILURE() << "the nodes never settle";
        return m;
    }
    // Something done here, then the exchange that follows.
    Node here(U8 what, U8 arg)
    {
        act(what, arg);
        return settle();
    }
};

TEST_F(SpPair, BackupFollowsAndTakesOver)
{
    start();
    fork2();
    // the first node is a primary with its mate; its route has changed before the mate came
    here(kEvent, SP_EV_MATECON);
    here(kEvent, 8);
    here(kRoute, 0x00);
    spCb.nextXUdRef = 0x41;
    EXPECT_EQ(spRsmState(), RSTT_PRICONN);
    // the second sees its mate and is told backup: it resynchronises and is ready
    tell(kEvent, SP_EV_MATECON);
    tell(kEvent, 9);
    Node b = settle();
    EXPECT_EQ(b.state, RSTT_BAKRDY);
    EXPECT_EQ(b.runState, 1);
    EXPECT_EQ(b.routeStatus, 0x00);
    EXPECT_EQ(b.ssnStatus, 0x00);
    EXPECT_EQ(b.xudRef, 0x41u);
    // what changes on the primary afterwards appears on the backup
    b = here(kUserState, 3); // the local subsystem goes out of service
    EXPECT_NE(b.sapStatus & 0x40, 0);
    b = here(kRoute, 0x01);
    EXPECT_EQ(b.routeStatus, 0x01);
    EXPECT_EQ(b.ssnStatus, 0x01);
    // MTP3 makes the backup primary: new segmentation references differ from the old primary's
    tell(kEvent, 8);
    b = settle();
    EXPECT_EQ(b.state, RSTT_PRICONN);
    EXPECT_EQ(b.runState, 2);
    EXPECT_EQ(b.xudRef, 0x80000041u);
    // and the old primary, told it is backup, is ready at once
    here(kEvent, 9);
    EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    EXPECT_EQ(spCb.runState, 1);
    // losing and regaining the mate link resynchronises from the start
    spCb.nextXUdRef = 0;
    here(kEvent, SP_EV_MATEISO);
    tell(kEvent, SP_EV_MATEISO);
    EXPECT_EQ(spRsmState(), RSTT_BAKISOL);
    tell(kEvent, SP_EV_MATECON);
    here(kEvent, SP_EV_MATECON);
    EXPECT_EQ(spRsmState(), RSTT_BAKRDY);
    EXPECT_EQ(spCb.nextXUdRef, 0x80000041u);
}

} // namespace
} // namespace sptest
