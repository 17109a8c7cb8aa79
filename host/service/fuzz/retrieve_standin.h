// The stand-in framework of the services' retrieve fuzz targets: the input is the event code,
// start and end (two octets each, host order), then the data from data[0]; an input shorter
// than the five octets in front is an empty queue.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "vxa/vxa.h"

namespace retrieve_standin {

// The input into the retrieve's command buffer (a CmdBuffer); null when the queue is empty.
template <typename CmdBuffer>
CmdBuffer *Fill(DispCmdBlock *b, const uint8_t *in, size_t len)
{
    if (len < 5) {
        b->size1 = 0;
        return nullptr;
    }
    auto *buf = static_cast<CmdBuffer *>(b->buffer1);
    memset(buf, 0, sizeof *buf);
    memcpy(&buf->start, in + 1, 2);
    memcpy(&buf->end, in + 3, 2);
    size_t n = len - 5 < sizeof buf->data ? len - 5 : sizeof buf->data;
    memcpy(buf->data, in + 5, n);
    b->size1 = sizeof *buf;
    b->word5 = in[0];
    return buf;
}

} // namespace retrieve_standin
