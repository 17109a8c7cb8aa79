// Line message codec: every length is checked before a field is read.
#include "plat/linemsg.h"

#include <string.h>

#include "plat/be.h"

namespace {

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x0000000A takes two
// passes and gives 2.
unsigned bits(uint32_t v)
{
    unsigned n = 0;
    for (; v != 0; v &= v - 1)
        n++;
    return n;
}

// The encoder asks this before it writes an octet, the decoder last, for units and slot messages.
// An unknown type fails in both.
bool valid(const PLAT_LINE_MSG *m)
{
    switch (m->type) {
    case PLAT_LINE_MSG_STATE:
        return true;
    case PLAT_LINE_MSG_HELLO:
        return m->slots == 0 && m->len == 0;
    case PLAT_LINE_MSG_UNIT:
        return m->slots != 0 && m->len >= 1 && m->len <= PLAT_LINE_UNIT_MAX;
    // One data octet goes with each slot bit, so slots 0x0000000E needs a length of exactly 3.
    case PLAT_LINE_MSG_SLOTS:
        return m->slots != 0 && m->len == bits(m->slots);
    default:
        return false;
    }
}

}  // namespace

extern "C" size_t plat_line_encode(const PLAT_LINE_MSG *m, uint8_t *out)
{
    if (!valid(m))
        return 0;
    out[0] = PLAT_LINE_MAGIC;
    out[1] = m->type;
    be_put16(out + 2, m->flags);
    // The decoder refuses a state message with a slot bit set, so the field goes out as 0 whatever
    // the caller left in it.
    be_put32(out + 4, m->type == PLAT_LINE_MSG_STATE ? 0 : m->slots);
    if (m->type == PLAT_LINE_MSG_HELLO)
        return PLAT_LINE_HDR;
    if (m->type == PLAT_LINE_MSG_STATE) {
        be_put32(out + PLAT_LINE_HDR, m->state);
        return PLAT_LINE_HDR + 4;
    }
    memcpy(out + PLAT_LINE_HDR, m->data, m->len);
    return PLAT_LINE_HDR + m->len;
}

extern "C" int plat_line_decode(const uint8_t *in, size_t n, PLAT_LINE_MSG *m)
{
    if (n < PLAT_LINE_HDR || n > PLAT_LINE_MSG_MAX || in[0] != PLAT_LINE_MAGIC)
        return -1;
    memset(m, 0, sizeof *m);
    m->type = in[1];
    m->flags = be_get16(in + 2);
    m->slots = be_get32(in + 4);
    size_t body = n - PLAT_LINE_HDR;
    if (m->type == PLAT_LINE_MSG_STATE) {
        if (body != 4 || m->slots != 0)
            return -1;
        m->state = be_get32(in + PLAT_LINE_HDR);
        return 0;
    }
    if (m->type == PLAT_LINE_MSG_HELLO)
        return body == 0 && m->slots == 0 ? 0 : -1;
    // This must come before the copy into m->data, because valid() runs only after it. On a
    // failure from here on, *m has already been overwritten.
    if (body > PLAT_LINE_UNIT_MAX)
        return -1;
    m->len = (uint16_t)body;
    memcpy(m->data, in + PLAT_LINE_HDR, body);
    return valid(m) ? 0 : -1;
}
