/*
 * Stands in for the framework's send command: every block is logged in sent, a retrieve is
 * answered from the front of inds, and other commands take their result from vxa_stub. Both
 * containers are globals, so a test calls Reset first, fills inds, runs the code and then reads
 * the octets back with Wire.
 */
#include "vxa_double.h"

#include <cstring>

#include "callctl/callctl.h"

namespace vxa_double {

std::vector<Sent> sent;
std::deque<Ind> inds;

void Reset()
{
    sent.clear();
    inds.clear();
    vxa_stub::Reset();
}

std::vector<uint8_t> Wire(const Sent &s)
{
    IsupCmdBuffer b;
    memcpy(&b, s.buffer.data(), sizeof b);
    return std::vector<uint8_t>(b.data + b.start, b.data + b.end);
}

} // namespace vxa_double

using namespace vxa_double;

extern "C" uint32_t dispSendCommand(DispCmdBlock *b)
{
    Sent s{*b, {}};
    if ((b->command == VXA_ISUP_SEND || b->command == VXA_SCCP_SEND) && b->buffer1 != nullptr) {
        const uint8_t *p = static_cast<const uint8_t *>(b->buffer1);
        // Copied now, since a sender may reuse its buffer for the next command; the flag bits are
        // masked off to leave the octet count.
        s.buffer.assign(p, p + (b->size1 & ~VXA_OUTPUT));
    }
    sent.push_back(s);
    if (b->command != VXA_ISUP_RETRIEVE)
        return vxa_stub::TakeResult();
    if (inds.empty()) {
        b->size1 = 0;
        return 0;
    }
    Ind i = inds.front();
    inds.pop_front();
    // A failing entry is used up too, and leaves the caller's buffer and size1 as they were.
    if (i.result != 0)
        return i.result;
    if (i.none) {
        b->size1 = 0;
        return 0;
    }
    IsupCmdBuffer *buf = static_cast<IsupCmdBuffer *>(b->buffer1);
    memset(buf, 0, sizeof *buf);
    buf->reserved[1] = i.board;
    buf->start = i.start;
    // With start 512 and three octets the end is 515; an override of 0 or more replaces only this
    // index, not what is copied, so a script can present indices that disagree with its content.
    buf->end = i.endOverride >= 0 ? i.endOverride
                                  : static_cast<int16_t>(i.start + i.content.size());
    memcpy(buf->data + i.start, i.content.data(), i.content.size());
    b->size1 = sizeof *buf;
    b->word5 = i.content.empty() ? 0 : i.content[0];
    return 0;
}

