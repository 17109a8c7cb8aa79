// Small helpers of the runtime: alarms and prints through the board, the Pst image of the
// mailbox and mate-board frames, finding a layer, and freeing frames.

#include "ss_rtint.h"

#include "rko/fmt.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Keeps the one module-wide state object and the helpers around it. Texts are formatted into fixed
// buffers and handed to the board through ssRt.io, or dropped while that table or the hook is
// null. The Pst packer and unpacker mirror each other, so a change to one needs the same change in
// the other.
SsRt ssRt;

namespace {

char alarmText[80]; // alarm texts are cut to the module-wide 80-character buffer

} // namespace

void ssAlarm(U32 number, U32 severity, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(alarmText, sizeof alarmText, fmt, ap);
    va_end(ap);
    if (ssRt.io != nullptr && ssRt.io->alarm != nullptr)
        ssRt.io->alarm(alarmText, severity, number);
}

void ssInternal(int num, const char *text, const char *name, long value)
{
    ssAlarm(SS_AL_INTERNAL, 3, "Internal Error %d %s %s [%ld]", num, text, name, value);
}

void ssPrintf(const char *fmt, ...)
{
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(line, sizeof line, fmt, ap);
    va_end(ap);
    if (ssRt.io != nullptr && ssRt.io->print != nullptr)
        ssRt.io->print(line);
}

void ssTrace(const char *fmt, ...)
{
    char line[160];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(line, sizeof line, fmt, ap);
    va_end(ap);
    if (ssRt.io != nullptr && ssRt.io->trace != nullptr)
        ssRt.io->trace(line);
}

void ssHold()
{
    if (ssRt.io != nullptr && ssRt.io->hold != nullptr)
        ssRt.io->hold();
}

void ssCopyName(char *dst, const char *src, U32 size)
{
    U32 i = 0;
    // With size 9, a 12-character name leaves 8 characters and a zero at dst[8]. The zero is
    // written for a null src too, so size must be at least 1.
    for (; src != nullptr && i + 1 < size && src[i] != 0; i++)
        dst[i] = src[i];
    dst[i] = 0;
}

U8 ssBoardInst() { return static_cast<U8>(ssRt.brd.board & 0xFF); }

// Writing field by field, high octet first, keeps the frame layout independent of struct padding
// and CPU byte order: bufLen 2396 (0x095C) becomes 0x09, 0x5C.
void ssPutPst(U8 *p, const Pst *s)
{
    p[0] = static_cast<U8>(s->dstProcId >> 8);
    p[1] = static_cast<U8>(s->dstProcId);
    p[2] = static_cast<U8>(s->srcProcId >> 8);
    p[3] = static_cast<U8>(s->srcProcId);
    p[4] = s->dstEnt;
    p[5] = s->dstInst;
    p[6] = s->srcEnt;
    p[7] = s->srcInst;
    p[8] = s->prior;
    p[9] = s->route;
    p[10] = s->event;
    p[11] = s->region;
    p[12] = s->pool;
    p[13] = s->selector;
    p[14] = static_cast<U8>(s->bufLen >> 8);
    p[15] = static_cast<U8>(s->bufLen);
}

// Reads 16 octets whatever the frame holds; the length test is the caller's, as in recvIbc and
// unframe.
void ssGetPst(const U8 *p, Pst *s)
{
    s->dstProcId = static_cast<U16>(p[0] << 8 | p[1]);
    s->srcProcId = static_cast<U16>(p[2] << 8 | p[3]);
    s->dstEnt = p[4];
    s->dstInst = p[5];
    s->srcEnt = p[6];
    s->srcInst = p[7];
    s->prior = p[8];
    s->route = p[9];
    s->event = p[10];
    s->region = p[11];
    s->pool = p[12];
    s->selector = p[13];
    s->bufLen = static_cast<U16>(p[14] << 8 | p[15]);
}

LCB *ssFindLcb(Ent ent)
{
    LCB *l = static_cast<LCB *>(ssRt.lcbs.head);
    if (ent == 0)
        return l;
    for (; l != nullptr; l = static_cast<LCB *>(l->links.flink))
        if (l->entId == ent)
            return l;
    return nullptr;
}

void ssFreeFrame(RXTXD *fr)
{
    if (fr != nullptr)
        ssRt.io->dealloc(fr);
}

Buffer *ssFrameBuffer(RXTXD *fr) { return reinterpret_cast<Buffer *>(fr->pData); }

// The message goes to the activation function, or is released here when there is none, so the
// caller must not touch it afterwards. Unlike deliver, this leaves rxPort as it is.
void ssCallLayer(LCB *lcb, Pst *pst, Buffer *mBuf)
{
    if (lcb != nullptr && lcb->actFunc != nullptr) {
        lcb->actFunc(pst, mBuf);
        return;
    }
    if (mBuf != nullptr)
        SPutMsg(mBuf);
}
