// The HDLC frame check sequence, a table of the 256 remainders made once.
#include "plat/fcs16.h"

namespace {

struct Table {
    uint16_t v[256];
    constexpr Table() : v()
    {
        for (unsigned i = 0; i < 256; i++) {
            unsigned c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? (c >> 1) ^ 0x8408u : c >> 1;
            v[i] = (uint16_t)c;
        }
    }
};

constexpr Table kTable;

}  // namespace

extern "C" uint16_t plat_fcs16(const uint8_t *data, size_t n)
{
    uint16_t fcs = 0xFFFF;
    for (size_t i = 0; i < n; i++)
        fcs = (uint16_t)((fcs >> 8) ^ kTable.v[(fcs ^ data[i]) & 0xFF]);
    return (uint16_t)~fcs;
}
