// The host frame (ss7/ss_hframe.h) for host programs and tests, over byte vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "ss7/ss_hframe.h"
#include "ss7/ssi.h"

namespace ss7hf {

using Bytes = std::vector<uint8_t>;

// A frame whose content (event octet first) stands `room` octets into the array: the room the
// layer has in front of it in the Buffer the board makes of the frame.
inline Bytes Frame(const Bytes &content, size_t room = 0)
{
    Bytes f(SS_HF_IDX + room, 0);
    ssHfPut(f.data(), static_cast<U16>(room), static_cast<U16>(room + content.size()));
    f.insert(f.end(), content.begin(), content.end());
    return f;
}

// The same with the event octet apart from what follows it.
inline Bytes Frame(uint8_t event, const Bytes &body, size_t room = 0)
{
    Bytes c;
    c.reserve(1 + body.size());
    c.push_back(event);
    c.insert(c.end(), body.begin(), body.end());
    return Frame(c, room);
}

// Where a received frame's content lies; false when its indices leave the frame or it has no
// event octet.
inline bool Span(const uint8_t *f, size_t len, size_t *start, size_t *end)
{
    U16 s = 0, e = 0;
    if (!ssHfGet(f, static_cast<U32>(len), &s, &e) || s == e)
        return false;
    *start = s;
    *end = e;
    return true;
}

// The content of a received frame (event octet first); false as for Span.
inline bool Content(const Bytes &f, Bytes *content)
{
    size_t s = 0, e = 0;
    if (!Span(f.data(), f.size(), &s, &e))
        return false;
    content->assign(f.begin() + static_cast<long>(SS_HF_IDX + s),
                    f.begin() + static_cast<long>(SS_HF_IDX + e));
    return true;
}

// The same, empty when the frame is not well formed (a content is never empty).
inline Bytes Content(const Bytes &f)
{
    Bytes c;
    Content(f, &c);
    return c;
}

// The content a host-side packer left in a Buffer, as octets; the Buffer is given back.
inline Bytes Take(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    Bytes out(static_cast<size_t>(n));
    for (MsgLen i = 0; i < n; i++)
        SExamMsg(&out[static_cast<size_t>(i)], m, i);
    SPutMsg(m);
    return out;
}

} // namespace ss7hf
