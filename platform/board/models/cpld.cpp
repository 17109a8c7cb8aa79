// The board CPLD: device enables, face-plate LEDs, reset control, TSI control, the test
// register, DIP switches, the TSI FPGA's configuration port, the NMI-loop indication and the host interrupt mode.
#include <stdlib.h>
#include <string.h>

#include "models_int.h"
#include "plat/regmap/qz9_cpld.h"

struct CpldState {
    PLAT_DEV dev;
    uint8_t reg[QZ9_CPLD_SIZE];
    uint32_t bad_access;  // accesses that were not single bytes
};

namespace {

bool writable(uint32_t off)
{
    switch (off) {
    case QZ9_CPLD_OFF(tsiConfig):
    case QZ9_CPLD_OFF(devEnable):
    case QZ9_CPLD_OFF(ethLed):
    case QZ9_CPLD_OFF(trunkLed):
    case QZ9_CPLD_OFF(mpcReset):
    case QZ9_CPLD_OFF(tsiCtl):
    case QZ9_CPLD_OFF(swTest):
    case QZ9_CPLD_OFF(nmiCtl):
    case QZ9_CPLD_OFF(hostIntMode):
        return true;
    default:
        return false;
    }
}

uint32_t cpld_read(void *opaque, uint32_t off, unsigned size)
{
    CpldState *s = (CpldState *)opaque;
    if (size != 1) {  // an 8-bit device: wider accesses float high
        s->bad_access++;
        return 0xFFFFFFFFu >> (32 - 8 * size);
    }
    if (off == QZ9_CPLD_OFF(tsiConfig))
        return tsi_config_lines(board_tsi(), s->reg[off]);
    return s->reg[off];
}

void cpld_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    CpldState *s = (CpldState *)opaque;
    if (size != 1) {
        s->bad_access++;
        return;
    }
    if (off == QZ9_CPLD_OFF(tsiScratchReg)) {
        tsi_config_byte(board_tsi(), s->reg[QZ9_CPLD_OFF(tsiCtl)], (uint8_t)value);
        return;
    }
    if (!writable(off))
        return;
    uint8_t old = s->reg[off];
    s->reg[off] = (uint8_t)value;
    if (off == QZ9_CPLD_OFF(tsiConfig))
        tsi_config_write(board_tsi(), old, (uint8_t)value);
    if (off == QZ9_CPLD_OFF(ethLed) || off == QZ9_CPLD_OFF(trunkLed))
        panel_update();
}

}  // namespace

CpldState *cpld_create(const PLAT_BOARD_CFG &cfg)
{
    CpldState *s = (CpldState *)calloc(1, sizeof *s);
    if (!s)
        return nullptr;
    s->dev.name = "cpld";
    s->dev.base = QZ9_CPLD_BASE;
    s->dev.size = QZ9_CPLD_SIZE;
    s->dev.read = cpld_read;
    s->dev.write = cpld_write;
    s->dev.opaque = s;
    s->reg[QZ9_CPLD_OFF(revision)] = QZ9_CPLD_REVISION;
    // Power-on: the Ethernet LEDs follow the ports, the trunk LEDs are dark.
    s->reg[QZ9_CPLD_OFF(ethLed)] = QZ9_ETHLED_HANDOVER_0_3 | QZ9_ETHLED_HANDOVER_4_5;
    s->reg[QZ9_CPLD_OFF(trunkLed)] = QZ9_TRUNKLED_ALL;
    // The configuration's switches 1-8 are bits 0-7 and 9-16 bits 8-15; an on switch reads 0.
    cpld_set_dip(s, (uint8_t)~cfg.dip, (uint8_t)~(cfg.dip >> 8));
    s->reg[QZ9_CPLD_OFF(hostIntMode)] = QZ9_HOSTINT_INTX;
    // the fan turns at power-on (about 4700 RPM); tests stop it to see the monitor's alarms
    s->reg[QZ9_CPLD_OFF(fan)] = 80;
    return s;
}

void cpld_free(CpldState *s)
{
    free(s);
}

const PLAT_DEV *cpld_dev(CpldState *s)
{
    return &s->dev;
}

uint8_t cpld_eth_led(const CpldState *s)
{
    return s->reg[QZ9_CPLD_OFF(ethLed)];
}

uint8_t cpld_trunk_led(const CpldState *s)
{
    return s->reg[QZ9_CPLD_OFF(trunkLed)];
}

void cpld_set_dip(CpldState *s, uint8_t sw1, uint8_t sw2)
{
    s->reg[QZ9_CPLD_OFF(dipSw1)] = sw1;
    s->reg[QZ9_CPLD_OFF(dipSw2)] = sw2;
}

void cpld_set_host_int_mode(CpldState *s, uint8_t mode)
{
    s->reg[QZ9_CPLD_OFF(hostIntMode)] = mode;
}

void cpld_set_fan(CpldState *s, uint8_t count)
{
    s->reg[QZ9_CPLD_OFF(fan)] = count;
}

uint8_t cpld_dev_enable(const CpldState *s)
{
    return s->reg[QZ9_CPLD_OFF(devEnable)];
}

uint8_t cpld_tsi_ctl(const CpldState *s)
{
    return s->reg[QZ9_CPLD_OFF(tsiConfig)];  // the TSI enable (out of reset) register
}
