// Every unpacker family fed with arbitrary octets: shared by the randomised unit test and the
// libFuzzer target.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace ss7fuzz {

struct Outcome {
    int runs;      // unpackers tried
    int bad;       // a result outside ROK/RFAILED/ROKDNA, or a short input taken as whole
};

// Runs every unpacker on `data` (the first octet chooses the header room, the rest is content).
Outcome runAll(const uint8_t *data, size_t size);

} // namespace ss7fuzz
