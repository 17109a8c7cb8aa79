// The LIT and LSB unpackers and the DNS response decoder fed with arbitrary octets: shared
// by the randomised unit test and the libFuzzer targets.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace ss7ipfuzz {

struct Outcome {
    int runs; // unpackers tried
    int bad;  // a result outside ROK/RFAILED/ROKDNA, a short input taken as whole, or a decoded
              // response out of its bounds
    int accepted; // inputs taken whole (unpacked, or decoded and handed over)
};

// Every LIT and LSB unpacker on `data` (the first octet chooses the header room).
Outcome runUnpackers(const uint8_t *data, size_t size);

// The DNS response decoder on `data`: the first octet chooses whether the response is made to
// answer an outstanding request (its id and QR bit set) and which question type was asked.
Outcome runDns(const uint8_t *data, size_t size);

} // namespace ss7ipfuzz
