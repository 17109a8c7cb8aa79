// Two SCCP nodes, each in its own process on its own stand-in board, their mate-board ports
// joined by a socket pair in place of the UDP resource. This process is the first node; the child
// (forked once both are configured alike) is the second and does what it is told over the same
// socket. A world derives from this over its fixture and gives the commands its nodes take and
// what a node reports of itself.
#pragma once

#include "sp_fixture.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace sptest {

template <class Base> class SpTwoNodes : public Base {
protected:
    // Messages on the socket: a tag octet, then a mate frame, a command or a report.
    enum : U8 { kData = 'D', kCmd = 'C', kReply = 'R' };
    // The harness's own commands; a world's are below them.
    enum : U8 { kPing = 0xFE, kQuit = 0xFF };

    int fd = -1;
    pid_t child = -1;
    U32 sentHere = 0;

    // A command done on a node (here or in the child) and the node's report of itself.
    virtual void act(U8 what, const Bytes &arg) = 0;
    virtual Bytes report() = 0;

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
        Base::TearDown();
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
    // A frame from the mate, received on this node's mate port from the mate's address.
    static void receive(const U8 *b, size_t n)
    {
        ssfake::Sock *s = ssfake::board().byName("IBC_UDP_2030");
        if (s == nullptr)
            return;
        RXTXD *fr = ssfake::mateFrame(Bytes(b, b + n), ENTSP);
        fr->srcDevice = ssRt.brd.mateIpAddr;
        ssPortNotif(s->key, SS_NT_RX, fr, 0);
        ssRtServePass();
    }
    // The child's life: frames in, commands done, reports out, until told to quit.
    [[noreturn]] void serve()
    {
        static U8 b[4096];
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
                if (b[1] != kPing)
                    act(b[1], Bytes(b + 2, b + n));
                sent += forward();
                Bytes r = {kReply, U8(sent >> 24), U8(sent >> 16), U8(sent >> 8), U8(sent)};
                Bytes me = report();
                r.insert(r.end(), me.begin(), me.end());
                sent = 0;
                send(fd, r.data(), r.size(), 0);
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
    // A command to the mate node; the frames exchanged meanwhile are delivered both ways. The
    // mate's report, and in *mateSent the frames it sent meanwhile.
    Bytes tell(U8 what, const Bytes &arg = {}, U32 *mateSent = nullptr)
    {
        sentHere += forward();
        Bytes c = {kCmd, what};
        c.insert(c.end(), arg.begin(), arg.end());
        send(fd, c.data(), c.size(), 0);
        static U8 b[4096];
        for (;;) {
            ssize_t n = recv(fd, b, sizeof b, 0);
            if (n <= 0) {
                ADD_FAILURE() << "the mate node is gone";
                return {};
            }
            if (b[0] == kData) {
                receive(b + 1, size_t(n - 1));
                sentHere += forward();
            } else if (b[0] == kReply && n >= 5) {
                if (mateSent != nullptr)
                    *mateSent = U32(b[1]) << 24 | U32(b[2]) << 16 | U32(b[3]) << 8 | b[4];
                return Bytes(b + 5, b + n);
            }
        }
    }
    Bytes tell(U8 what, U8 arg) { return tell(what, Bytes{arg}); }
    // Both nodes exchange until neither has anything more to say; the mate's last report.
    Bytes settle()
    {
        Bytes m;
        for (int round = 0; round < 200; round++) {
            sentHere = 0;
            U32 there = 0;
            m = tell(kPing, Bytes{}, &there);
            if (there == 0 && sentHere == 0)
                return m;
        }
        ADD_FAILURE() << "the nodes never settle";
        return m;
    }
    // Something done here, then the exchange that follows.
    Bytes here(U8 what, const Bytes &arg = {})
    {
        act(what, arg);
        return settle();
    }
    Bytes here(U8 what, U8 arg) { return here(what, Bytes{arg}); }
};

} // namespace sptest
