// One management request and its answer over mgmtbase and hlk's blocking form.
#include "mgmt/mgmtreq.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "hlk/hlk.h"
#include "mgmtbase/mgmtbase.h"

namespace mgmt {

namespace {

// LastError is read at the time of this call, so no other hlk call may come between the failure
// and here.
uint32_t Result(const Outcome &o, uint32_t waitResult)
{
    switch (o.via) {
    case Via::LastError:
        return hlk_get_last_error();
    case Via::WaitResult:
        return waitResult;
    case Via::Code:
    default:
        return o.code;
    }
}

void PutHost16(uint8_t *p, uint16_t v)
{
    memcpy(p, &v, 2);
}

void PutBig16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

// What waits on the handle from an earlier request (a late answer) goes before the new one.
void DropWaiting(uint16_t handle, std::vector<uint8_t> &buf)
{
    // The bound keeps a steady stream of arrivals from holding up the new request for good. The
    // zero time-out makes each pass a poll.
    for (int i = 0; i < 1024; i++) {
        uint16_t len = (uint16_t)buf.size();
        uint16_t r = hlk_wait_msg(handle, buf.data(), &len, 0);
        // A packet too long for the buffer counts as dropped and the loop goes on; another error
        // ends it, and the send that follows shows whether the handle still works.
        if (r == HLK_TIMEOUT || (r != 0 && hlk_get_last_error() != HLK_E_TOOLONG))
            return;
    }
}

} // namespace

uint32_t Init(const MgmtLib &lib, Table &t, unsigned board, uint8_t srcch, uint32_t option)
{
    if (board >= kBoards)
        return lib.badBoard;
    Entry &e = t.entry[board];
    uint16_t handle = kClosed;
    // A handle equal to kClosed counts as a failure too, since the table could not tell it from a
    // closed entry. Failure also resets an entry that was open before.
    if (SS7MgmtInit((uint16_t)board, srcch, option, &handle) != 0 || handle == kClosed) {
        e = Entry{};
        return lib.initFailed;
    }
    e.handle = handle;
    e.srcch = srcch;
    e.spare = 0;
    return 0;
}

uint32_t Term(const MgmtLib &lib, Table &t, unsigned board)
{
    if (board >= kBoards)
        return lib.badBoard;
    Entry &e = t.entry[board];
    if (e.handle == kClosed)
        return lib.notOpen;
    (void)SS7MgmtTerm((uint16_t)board, e.srcch);
    e = Entry{};
    return 0;
}

uint32_t Send(const MgmtLib &lib, Table &t, unsigned board, uint8_t *request, uint8_t code)
{
    // The last test guards the table index, whatever range the library declares.
    if (board < lib.boardMin || board > lib.boardMax || board >= kBoards)
        return lib.badBoard;
    Entry &e = t.entry[board];
    if (e.handle == kClosed)
        return lib.notOpen;

    PutHost16(request, (uint16_t)(e.spare << 8 | e.srcch));
    // Board 2 with task channel 30 gives 0x021E.
    PutHost16(request + 2, (uint16_t)(board << 8 | lib.taskChannel));
    PutHost16(request + 4, lib.length);
    PutHost16(request + 6, 0);
    PutHost16(request + kOffStart, 0);
    if (HostOrder(lib, board))
        PutHost16(request + kOffEnd, lib.endIndex);
    else
        PutBig16(request + kOffEnd, lib.endIndex);
    request[kOffCode] = code;

    // The reply needs its own buffer because isAnswer compares each packet with the intact
    // request.
    std::vector<uint8_t> reply(lib.replyCapacity);
    DropWaiting(e.handle, reply);
    if (hlk_send(e.handle, request) != 0)
        return Result(lib.sendFailed, 0);

    // One deadline covers all passes, so dropped packets do not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyWaitMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // A negative remainder cast to uint32_t would become a very long wait.
        if (left < 0)
            left = 0;
        uint16_t len = lib.replyCapacity;
        uint16_t r = hlk_wait_msg(e.handle, reply.data(), &len, (uint32_t)left);
        if (r == HLK_TIMEOUT)
            return Result(lib.timedOut, r);
        if (r == HLK_ERROR)
            return Result(lib.waitError, r);
        if (r != 0)
            return Result(lib.waitOther, r);
        if (len == 0)
            return Result(lib.emptyReply, r);
        // The match is tested before the length: a short foreign packet is dropped, while a short
        // answer to this request ends the exchange as emptyReply.
        if (!lib.isAnswer(request, reply.data(), len))
            continue; // another request's late answer, or not for us: dropped
        if (len < lib.minReply)
            return Result(lib.emptyReply, r);
        memcpy(request, reply.data(), len < lib.length ? len : lib.length);
        return lib.result(request, lib.length, HostOrder(lib, board));
    }
}

} // namespace mgmt
