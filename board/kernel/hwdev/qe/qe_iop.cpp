// QE parallel I/O: this board's pin wiring and its set-up in the ports' direction, open-drain
// and pin-assignment registers.
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "rko/klog.h"
#include "rko/m8568.h"
#include "rko/qe.h"

namespace {

const UINT32 kPorts = 6;
const UINT32 kPins = 32;
enum : UINT32 { kIn = 2, kOut = 1, kInOut = 3 };
enum : UINT32 { kOdr = 0x00, kDir1 = 0x08, kDir2 = 0x0C, kPar1 = 0x10, kPar2 = 0x14 };

UINT32 port_reg(UINT32 port, UINT32 reg)
{
    return mpcGetCcsr() + GUTS_PORT(port) + reg;
}

void set_field(UINT32 addr, UINT32 pin, UINT32 value)
{
    UINT32 shift = 30 - 2 * (pin % 16);
    UINT32 word = plat_reg_read32(addr);
    plat_reg_write32(addr, (word & ~(3u << shift)) | ((value & 3u) << shift));
}

}  // namespace

// The board's wiring: the four TDM ports of the serial interface with their clocks (port C),
// the QE Ethernet port's MII (port B) and its management pins (port A).
extern "C" const QE_IOP_CONF qe_iop_conf_tab[QE_IOP_ROWS + 1] = {
    // TDM A-D: receive data, transmit data, receive and transmit syncs
    {2, 0, kIn, 0, 1},   {2, 1, kOut, 0, 1},  {2, 2, kIn, 0, 1},   {2, 3, kIn, 0, 1},
    {2, 4, kIn, 0, 1},   {2, 5, kOut, 0, 1},  {2, 6, kIn, 0, 1},   {2, 7, kIn, 0, 1},
    {2, 8, kIn, 0, 1},   {2, 9, kOut, 0, 1},  {2, 10, kIn, 0, 1},  {2, 11, kIn, 0, 1},
    {2, 12, kIn, 0, 1},  {2, 13, kOut, 0, 1}, {2, 14, kIn, 0, 1},  {2, 15, kIn, 0, 1},
    // TDM clocks
    {2, 16, kIn, 0, 1},  {2, 17, kIn, 0, 1},  {2, 18, kIn, 0, 1},  {2, 19, kIn, 0, 1},
    {2, 20, kIn, 0, 1},  {2, 21, kIn, 0, 1},
    // QE Ethernet MII: TXD0-3, TX_EN, TX_ER, RXD0-3, RX_DV, RX_ER, COL, CRS, TX_CLK, RX_CLK
    {1, 0, kOut, 0, 1},  {1, 1, kOut, 0, 1},  {1, 2, kOut, 0, 1},  {1, 3, kOut, 0, 1},
    {1, 4, kOut, 0, 1},  {1, 5, kOut, 0, 1},  {1, 6, kIn, 0, 1},   {1, 7, kIn, 0, 1},
    {1, 8, kIn, 0, 1},   {1, 9, kIn, 0, 1},   {1, 10, kIn, 0, 1},  {1, 11, kIn, 0, 1},
    {1, 12, kIn, 0, 1},  {1, 13, kIn, 0, 1},  {1, 14, kIn, 0, 2},  {1, 15, kIn, 0, 2},
    // management data (open drain) and clock
    {0, 26, kInOut, 1, 2}, {0, 27, kOut, 0, 2},
    {0, 0, 0, 0, QE_IOP_END},
};

extern "C" void qe_config_iopin(UINT32 port, UINT32 pin, UINT32 dir, UINT32 open_drain,
                                UINT32 assign)
{
    if (port >= kPorts || pin >= kPins) {
        rko_log_exc("qe_config_iopin", "invalid pin %u of port %u", pin, port);
        return;
    }
    set_field(port_reg(port, pin < 16 ? kDir1 : kDir2), pin, dir);
    UINT32 odr = port_reg(port, kOdr);
    UINT32 bit = 1u << (31 - pin);
    UINT32 word = plat_reg_read32(odr);
    plat_reg_write32(odr, open_drain ? (word | bit) : (word & ~bit));
    set_field(port_reg(port, pin < 16 ? kPar1 : kPar2), pin, assign);
}

extern "C" void qe_config_ioports(void)
{
    for (const QE_IOP_CONF *r = qe_iop_conf_tab; r->assign != QE_IOP_END; r++)
        qe_config_iopin(r->port, r->pin, r->dir, r->open_drain, r->assign);
}
