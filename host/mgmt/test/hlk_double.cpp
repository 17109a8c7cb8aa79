// The scripted mgmtbase and hlk.
#include "hlk_double.h"

#include <cstring>

#include "hlk/hlk.h"
#include "mgmtbase/mgmtbase.h"

namespace hlkdouble {

// The one script that every function below reads and writes. It is built on first use, so it is
// ready even for code that runs during static initialisation.
Script &S()
{
    static Script s;
    return s;
}

void Reset()
{
    // Assigning a fresh Script also drops the queued waits, the recordings and the answer
    // function, so a test starts without its predecessor's.
    S() = Script{};
}

} // namespace hlkdouble

using hlkdouble::S;

uint32_t SS7MgmtInit(uint16_t board, uint16_t channel, uint32_t, uint16_t *handle)
{
    S().initCalls++;
    S().lastInitBoard = board;
    S().lastInitChannel = channel;
    // A failing init leaves the caller's handle as it was.
    if (S().initResult == 0)
        *handle = S().initHandle;
    return S().initResult;
}

uint32_t SS7MgmtTerm(uint16_t, uint16_t channel)
{
    S().termCalls++;
    S().lastTermChannel = channel;
    return 0;
}

uint16_t hlk_send(uint16_t, const void *packet)
{
    const uint8_t *p = static_cast<const uint8_t *>(packet);
    uint16_t len;
    // The two octets at offset 4 hold the length of the whole packet, counted from its first
    // octet. memcpy reads them whatever the packet's alignment.
    memcpy(&len, p + 4, 2);
    hlkdouble::Bytes sent(p, p + len);
    // Recorded before the result is looked at, so a refused send is listed too.
    S().sent.push_back(sent);
    if (S().sendResult != 0) {
        S().lastError = S().sendError;
        return S().sendResult;
    }
    if (S().answer)
        for (hlkdouble::Wait &w : S().answer(sent))
            S().waiting.push_back(w);
    return 0;
}

uint16_t hlk_wait_msg(uint16_t, void *buffer, uint16_t *length, uint32_t)
{
    S().waitCalls++;
    S().capacities.push_back(*length);
    // The length is capacity on entry and size on return; it is cleared early so that each failing
    // path reports 0.
    uint16_t capacity = *length;
    *length = 0;
    if (S().waiting.empty())
        return HLK_TIMEOUT;
    hlkdouble::Wait w = S().waiting.front();
    S().waiting.pop_front();
    S().lastError = w.lastError;
    if (w.result != 0)
        return w.result;
    // The entry has already left the queue, so a packet that is too long is lost and the next wait
    // gets the one behind it.
    if (w.packet.size() > capacity) {
        S().lastError = HLK_E_TOOLONG;
        return HLK_ERROR;
    }
    if (!w.packet.empty())
        memcpy(buffer, w.packet.data(), w.packet.size());
    *length = (uint16_t)w.packet.size();
    return 0;
}

uint32_t hlk_get_last_error(void)
{
    return S().lastError;
}
