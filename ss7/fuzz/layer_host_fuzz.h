// A libFuzzer harness over one layer's host dispatch, on the runtime and the stand-in board of
// the layers' native tests: random frames from host channels on the layer's host port, and at
// the end no buffer, frame or board memory the layer still holds once it is reset.
#pragma once

#include "ss7/ss_rt.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace layerfuzz {

constexpr Inst kBoard = 3; // the stand-in board's number
constexpr Ent kLm = 14;    // the layer managers' host channel

struct Layer {
    const char *sock;            // the layer's host port ("HBUS_30" for entity 30)
    Ent ent;                     // the layer's entity
    void (*configure)();         // a valid configuration, sent with request()
    void (*reset)();             // the layer's memory given back, as the tests' tear-down does
};

// A request on the layer's host port from host channel `from`: `content` (event octet first)
// in a host frame.
void request(const Layer &l, Ent from, const std::vector<U8> &content);

// One input: records {flags, from, length, octets}. Flag 0x80 first sends the layer's
// configuration; 0x40 hands the octets in as the whole wire frame (the frame header too); 0x10
// adds 256 to the length. Aborts on a leak.
int run(const Layer &l, const uint8_t *data, size_t size);

} // namespace layerfuzz
