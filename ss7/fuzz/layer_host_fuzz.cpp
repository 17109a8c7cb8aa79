/*
 * Turns one fuzz input into a series of host requests and raw frames for a single layer on the
 * fake board. Each record is drained before the next is read, so the layer's state builds up over
 * the input. At the end the layer and runtime are reset, and a live frame or a changed count of
 * free pool buffers aborts the run.
 */
#include "layer_host_fuzz.h"

#include "ss_fakeio.h"
#include "ss_rtint.h"
#include "ss7/ss_hframe_host.h"

#include <stdio.h>
#include <stdlib.h>

extern void ssPortNotif(U32 attachKey, U32 notifType, RXTXD *fr, U32 status);

namespace layerfuzz {

void request(const Layer &l, Ent from, const std::vector<U8> &content)
{
    if (!ssfake::hostRequest(l.sock, l.ent, kBoard, from, content))
        abort();
}

namespace {

void wireFrame(const Layer &l, Ent from, const std::vector<U8> &octets)
{
    ssfake::Sock *s = ssfake::board().byName(l.sock);
    if (s == nullptr)
        abort();
    RXTXD *fr = ssfake::rxFrame(octets);
    fr->dstDemux = l.ent;
    fr->dstDevice = kBoard;
    fr->srcDemux = from;
    ssPortNotif(s->key, SS_NT_RX, fr, 0);
}

void drain(const Layer &l)
{
    ssfake::hostAnswers(l.sock);
    ssfake::drainAll();
}

} // namespace

int run(const Layer &l, const uint8_t *data, size_t size)
{
    // Static because the runtime is given pointers to both.
    static SsIo io;
    static SsBoard brd;
    ssfake::wipe();
    ssfake::board().mailboxes["MAILBOX_21"] = 0x777; // MTP3's task on the board
    io = *ssfake::io();
    brd = ssfake::defaultBoard();
    const U32 pool0 = ssDefPoolFree();
    ssRtStart(&io, &brd);
    ssfake::enableAll();
    drain(l);
    // One or two trailing octets cannot form a record header and are ignored.
    for (size_t at = 0; at + 3 <= size;) {
        U8 flags = data[at];
        Ent from = data[at + 1];
        // With flag 0x10 a length octet of 5 means 261; the check below cuts n to what the input
        // still holds.
        size_t n = data[at + 2] | ((flags & 0x10) ? 0x100u : 0u);
        at += 3;
        if (n > size - at)
            n = size - at;
        if (flags & 0x80) {
            l.configure();
            drain(l);
        }
        std::vector<U8> b(data + at, data + at + n);
        at += n;
        if (flags & 0x40)
            wireFrame(l, from, b);
        else
            request(l, from, b);
        drain(l);
    }
    // Order matters: the layer gives up its memory and the runtime is drained before frames are
    // counted, while the pool is counted after ssRtReset().
    l.reset();
    ssfake::drainRuntime();
    const int frames = ssfake::board().liveFrames;
    ssRtReset();
    const U32 pool = ssDefPoolFree();
    if (frames != 0 || pool != pool0) {
        fprintf(stderr, "%s: %d frames left, %u of %u pool buffers free\n", l.sock, frames, pool,
                pool0);
        for (const ssfake::Alarm &a : ssfake::board().alarms)
            fprintf(stderr, "  alarm %u: %s\n", a.number, a.text.c_str());
        abort();
    }
    ssfake::wipe();
    return 0;
}

} // namespace layerfuzz
