/*
 * Records each command passed to dispSendCommand and answers it from the test's script. A retrieve
 * consumes the next entry of inds, while other commands return the shared one-shot result. A test
 * calls Reset, fills the script, runs its code, then inspects sent or Sends.
 */
#include "vxa_sccp_double.h"

#include <cstring>

#include "connctl/connctl.h"

namespace vxa_sccp {

std::vector<Sent> sent;
std::deque<Ind> inds;

void Reset()
{
    sent.clear();
    inds.clear();
    vxa_stub::Reset();
}

std::vector<Sent> Sends()
{
    std::vector<Sent> s;
    for (const Sent &x : sent)
        if (x.block.command == VXA_SCCP_SEND)
            s.push_back(x);
    return s;
}

} // namespace vxa_sccp

using namespace vxa_sccp;

extern "C" uint32_t dispSendCommand(DispCmdBlock *b)
{
    Sent s{*b, {}};
    if (b->command == VXA_SCCP_SEND && b->buffer1 != nullptr) {
        const auto *c = static_cast<const SccpCmdBuffer *>(b->buffer1);
        // The indexes are recorded even when they are out of range; wire then stays empty.
        s.start = c->start, s.end = c->end;
        if (c->start >= 0 && c->start <= c->end && c->end <= SCCP_CMDBUF_DATA)
            s.wire.assign(c->data + c->start, c->data + c->end);
    }
    sent.push_back(s);
    if (b->command != VXA_SCCP_RETRIEVE)
        return vxa_stub::TakeResult();
    // An empty queue is a success with size1 0, not an error.
    if (inds.empty()) {
        b->size1 = 0;
        b->word5 = 0;
        return 0;
    }
    Ind i = inds.front();
    inds.pop_front();
    if (i.result != 0)
        return i.result;
    auto *buf = static_cast<SccpCmdBuffer *>(b->buffer1);
    memset(buf, 0, sizeof *buf);
    buf->start = i.start;
    // With start 100 and three octets of content, end becomes 103.
    buf->end = i.endOverride >= 0 ? i.endOverride : static_cast<int16_t>(i.start + i.content.size());
    memcpy(buf->data + i.start, i.content.data(), i.content.size());
    b->size1 = sizeof *buf;
    b->word5 = i.content.empty() ? 0 : i.content[0];
    return 0;
}

