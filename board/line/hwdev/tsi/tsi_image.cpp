// The TSI FPGA's configuration image: the two header words the load checks, then the design's
// bytes (a fixed sequence here; the load passes them on without looking).
#include "rko/tsi.h"

namespace {

struct Bitstream {
    UINT8 b[TSI_BITSTREAM_BYTES];
    constexpr Bitstream() : b()
    {
        const UINT8 head[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x99, 0xAA, 0x66};
        UINT32 x = 0x2545F491u;
        for (UINT32 i = 0; i < TSI_BITSTREAM_BYTES; i++) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b[i] = i < 8 ? head[i] : (UINT8)x;
        }
    }
};

constexpr Bitstream kBitstream;

}  // namespace

extern "C" const UINT8 *const g__bitstream = kBitstream.b;
