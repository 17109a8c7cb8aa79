// The qzk9 board's LED driver: ten system LEDs on open-drain pins of parallel port F (lit when
// driven low) and the face-plate LEDs in two CPLD registers. The face plate shows progress
// codes, a latched exception code and, when mapped, copies of the error LEDs and heartbeats.
#include "plat/dev.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/led.h"

// Nonzero once an exception code is latched. Single-LED calls and remapping then only update the
// remembered state, so the code stays readable on the face plate.
UINT32 led_ext_mode;
UINT32 ledMapHeartbeats;
UINT32 ledMapErrors;
// Error state in Ethernet and trunk LED positions. Both are kept up to date even while unmapped,
// so a later mapping can show the current errors at once.
UINT32 ledErrsEth;
UINT32 ledErrsTrunk;
// What the ports last asked of the trunk LEDs, kept while mapped errors cover them so that it can
// be put back.
UINT32 led_trunk_hold;
UINT32 led_eth_hold;
UINT32 excCode;

const UINT8 ledEthCpldBit[6] = {0x08, 0x10, 0x02, 0x04, 0x40, 0x80};
// Indexed by trunk LED number from 1 to 4; entry 0 is only a filler.
const UINT8 ledTrunkCpldBit[5] = {0x00, 0x08, 0x02, 0x04, 0x01};

namespace {

const UINT32 kPortF = M8568_CCSR_BASE + GUTS_PORT(PORT_F);
const UINT32 kEthLed = QZ9_CPLD_REG(ethLed);
const UINT32 kTrunkLed = QZ9_CPLD_REG(trunkLed);

// These masks select LEDs by index, not by register bit. The split follows the two handover
// groups, LEDs 0-3 and 4-5.
const UINT32 kEth03 = 0x0F;  // Ethernet LED index bits
const UINT32 kEth45 = 0x30;
const UINT32 kTrunkAll = 0x0F;

// Port F data bit of each virtual LED with a system lamp; 0 for none.
UINT32 sys_bit(UINT32 vled)
{
    static const UINT32 bit[16] = {
        0,
        QZ9_SYSLED_HEARTBEAT, QZ9_SYSLED_TIMERTICK, 0, 0, 0,
        QZ9_SYSLED_SNAPSHOT, QZ9_SYSLED_MEMFULL, QZ9_SYSLED_PCIERR, QZ9_SYSLED_LOGERR,
        QZ9_SYSLED_EXCEPTION, 0, QZ9_SYSLED_BOOTING, 0, QZ9_SYSLED_MONTHRESH,
        QZ9_SYSLED_FLASHING,
    };
    return vled < 16 ? bit[vled] : 0;
}

// The face-plate LEDs that mirror an error LED: Ethernet LED index and trunk LED number, or -1.
struct Mirror {
    UINT32 vled;
    int eth;
    int trunk;
};
// For example LED_MONTHRESH becomes bit 0 (0x01) in ledErrsEth and bit 3 (0x08) in ledErrsTrunk,
// as trunk numbers start at 1.
const Mirror kMirror[] = {
    {LED_MEMFULL, 1, 3},
    {LED_PCIERR, 2, 2},
    {LED_LOGERR, 3, 1},
    {LED_MONTHRESH, 0, 4},
};

void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

void cpld_modify(UINT32 reg, UINT8 clear, UINT8 set)
{
    UINT8 v = plat_reg_read8(reg);
    // Bits in neither argument keep their value, and a bit in both ends up set.
    plat_reg_write8(reg, (UINT8)((v & ~clear) | set));
    barrier();
}

void portf_modify(UINT32 clear, UINT32 set)
{
    UINT32 v = plat_reg_read32(kPortF + PORT_DAT);
    plat_reg_write32(kPortF + PORT_DAT, (v & ~clear) | set);
    barrier();
}

// A system lamp: lit pulls its pin low.
void sys_lamp(UINT32 bits, bool lit)
{
    if (lit)
        portf_modify(bits, 0);
    else
        portf_modify(0, bits);
}

void eth_handover(UINT8 bits, bool handed)
{
    // Setting the bits gives the LEDs to the ports, and clearing them takes the LEDs back.
    cpld_modify(kEthLed, handed ? 0 : bits, handed ? bits : 0);
}

void show_exception(UINT32 loc)
{
    // Location 0x5A shows 5 on the trunk LEDs and A on Ethernet LEDs 0-3. LEDs 4 and 5 both lit
    // mark it as an exception; progress codes light only one of them.
    hw_led_write_trunk(loc >> 4, kTrunkAll);
    hw_led_write_eth(0x30 | (loc & 0x0F), kEth03 | kEth45);
}

void show_mapped_errors()
{
    if (ledMapErrors == LED_MAP_ETH)
        hw_led_write_eth(ledErrsEth, kEth03);
    else if (ledMapErrors == LED_MAP_TRUNK)
        hw_led_write_trunk(ledErrsTrunk, kTrunkAll);
}

void set_error_led(UINT32 vled, bool on)
{
    // A virtual LED without a row here, such as the heartbeat, falls through and changes nothing.
    for (const Mirror &m : kMirror) {
        if (m.vled != vled)
            continue;
        UINT32 eth = 1u << m.eth;
        UINT32 trunk = 1u << (m.trunk - 1);
        ledErrsEth = on ? (ledErrsEth | eth) : (ledErrsEth & ~eth);
        ledErrsTrunk = on ? (ledErrsTrunk | trunk) : (ledErrsTrunk & ~trunk);
        // The state above is updated first, so errors raised while an exception is on display are
        // still remembered.
        if (led_ext_mode)
            return;
        if (ledMapErrors == LED_MAP_TRUNK)
            hw_led_write_trunk(ledErrsTrunk, trunk);
        else if (ledMapErrors == LED_MAP_ETH)
            hw_led_write_eth(ledErrsEth, eth);
        return;
    }
}

// Lighting or blanking everything leaves the remembered state alone, which is what lets
// LED_RESTORE rebuild the display from it.
void set_all_faceplate(UINT32 value)
{
    if (value == LED_ON) {
        hw_led_write_eth(0x3F, kEth03 | kEth45);
        hw_led_write_trunk(kTrunkAll, kTrunkAll);
        return;
    }
    // With an exception latched, restoring means showing its code again, not the normal display.
    if (value == LED_RESTORE && led_ext_mode) {
        show_exception(excCode);
        return;
    }
    if (value == LED_RESTORE) {
        // Lighting or blanking took the Ethernet LEDs away from the ports, so a group that no
        // mapping claims has to be handed back here.
        if (ledMapErrors == LED_MAP_ETH)
            hw_led_write_eth(ledErrsEth, kEth03);
        else
            eth_handover(QZ9_ETHLED_HANDOVER_0_3, true);
        if (ledMapHeartbeats == LED_MAP_ETH)
            hw_led_write_eth(led_eth_hold, kEth45);
        else
            eth_handover(QZ9_ETHLED_HANDOVER_4_5, true);
        // No handover bit is involved for the trunk LEDs, so they are redrawn from whichever state
        // currently owns them.
        hw_led_write_trunk(ledMapErrors == LED_MAP_TRUNK ? ledErrsTrunk : led_trunk_hold, kTrunkAll);
        led_ext_mode = 0;
        return;
    }
    hw_led_write_eth(0, kEth03 | kEth45);
    hw_led_write_trunk(0, kTrunkAll);
}

}  // namespace

// Clears only the remembered state; the LED registers keep what they show.
extern "C" void hw_led_reset_state(void)
{
    led_ext_mode = 0;
    ledMapHeartbeats = 0;
    ledMapErrors = 0;
    ledErrsEth = 0;
    ledErrsTrunk = 0;
    led_trunk_hold = 0;
    led_eth_hold = 0;
    excCode = 0;
}

// Bit n of values and mask stands for LED n, and LEDs outside the mask keep their state. Values
// 0x02 with mask 0x0F light LED 1 and darken 0, 2 and 3. LEDs and handover bits change in a single
// register write.
extern "C" void hw_led_write_eth(UINT32 values, UINT32 mask)
{
    UINT8 v = plat_reg_read8(kEthLed);
    for (unsigned n = 0; n < 6; n++) {
        if (!(mask & (1u << n)))
            continue;
        if (values & (1u << n))
            v |= ledEthCpldBit[n];
        else
            v &= (UINT8)~ledEthCpldBit[n];
    }
    // the driver drives these LEDs itself now: take them back from the ports
    if (mask & kEth03)
        v &= (UINT8)~QZ9_ETHLED_HANDOVER_0_3;
    // Touching either LED of this pair takes the whole pair back from the port.
    if (mask & kEth45)
        v &= (UINT8)~QZ9_ETHLED_HANDOVER_4_5;
    plat_reg_write8(kEthLed, v);
    barrier();
}

// Bit n stands for trunk LED n + 1, so values 0x5 with mask 0xF light LEDs 1 and 3 and darken 2
// and 4.
extern "C" void hw_led_write_trunk(UINT32 values, UINT32 mask)
{
    UINT8 v = plat_reg_read8(kTrunkLed);
    for (unsigned n = 0; n < 4; n++) {
        if (!(mask & (1u << n)))
            continue;
        if (values & (1u << n))
            v &= (UINT8)~ledTrunkCpldBit[n + 1];  // a lit trunk LED has its bit clear
        else
            v |= ledTrunkCpldBit[n + 1];
    }
    plat_reg_write8(kTrunkLed, v);
    barrier();
}

extern "C" void hw_led_init(void)
{
    const UINT32 leds = QZ9_SYSLED_ALL;
    UINT32 v = plat_reg_read32(kPortF + PORT_ODR);
    plat_reg_write32(kPortF + PORT_ODR, (v & ~leds) | leds);
    v = plat_reg_read32(kPortF + PORT_DIR1);
    plat_reg_write32(kPortF + PORT_DIR1, (v & 0xFFFFFF00u) | 0x55u);
    v = plat_reg_read32(kPortF + PORT_DIR2);
    // Replaces only the bits in 0xC0003FF0 and keeps the rest for the port's other pins; the same
    // field is cleared in PORT_PAR2 below.
    plat_reg_write32(kPortF + PORT_DIR2, (v & 0x3FFFC00Fu) | 0x40001550u);
    v = plat_reg_read32(kPortF + PORT_PAR1);
    plat_reg_write32(kPortF + PORT_PAR1, v & 0xFFFFFF00u);
    v = plat_reg_read32(kPortF + PORT_PAR2);
    plat_reg_write32(kPortF + PORT_PAR2, v & 0x3FFFC00Fu);
    v = plat_reg_read32(kPortF + PORT_DAT);
    plat_reg_write32(kPortF + PORT_DAT, v | leds);  // all system LEDs dark
    barrier();
}

// For a single LED, a state other than LED_ON means dark. Numbers 1-15 are system lamps, 16-19
// trunk LEDs, and 32-37 Ethernet LEDs; numbers outside these ranges and the two group codes are
// ignored.
extern "C" void hw_led_set(UINT32 vled, UINT32 state)
{
    bool lit = state == LED_ON;
    if (vled == LED_ALL_FACEPLATE) {
        set_all_faceplate(state);
        return;
    }
    if (vled == LED_ALL_SYSTEM) {
        if (state == LED_ON || state == LED_OFF)
            sys_lamp(QZ9_SYSLED_ALL, lit);
        return;
    }
    if (vled >= 1 && vled <= 15) {
        UINT32 bit = sys_bit(vled);
        if (bit == 0)
            return;
        sys_lamp(bit, lit);
        // While mapped, the heartbeat drives Ethernet LED 5 and the timer tick LED 4.
        if ((vled == LED_HEARTBEAT || vled == LED_TIMERTICK) && ledMapHeartbeats == LED_MAP_ETH &&
            !led_ext_mode) {
            UINT32 eth = vled == LED_HEARTBEAT ? 0x20u : 0x10u;
            hw_led_write_eth(lit ? eth : 0, eth);
        }
        set_error_led(vled, lit);
        return;
    }
    if (vled >= 16 && vled <= 19) {
        UINT32 bit = 1u << (vled - 16);
        led_trunk_hold = lit ? (led_trunk_hold | bit) : (led_trunk_hold & ~bit);
        // The request is already remembered, so it reappears when the errors leave the trunk LEDs.
        if (!led_ext_mode && ledMapErrors != LED_MAP_TRUNK)
            hw_led_write_trunk(led_trunk_hold, bit);
        return;
    }
    if (vled >= 32 && vled <= 35) {
        if (plat_reg_read8(kEthLed) & QZ9_ETHLED_HANDOVER_0_3)
            return;
        UINT32 bit = 1u << (35 - vled);  // 32 -> LED 3 ... 35 -> LED 0
        led_eth_hold = lit ? (led_eth_hold | bit) : (led_eth_hold & ~bit);
        return;
    }
    if (vled == 36 || vled == 37) {
        // The port itself drives these LEDs now, so the request is dropped and not remembered.
        if (plat_reg_read8(kEthLed) & QZ9_ETHLED_HANDOVER_4_5)
            return;
        UINT32 bit = vled == 36 ? 0x20u : 0x10u;
        led_eth_hold = lit ? (led_eth_hold | bit) : (led_eth_hold & ~bit);
        // While the heartbeats own these lamps, the ports' LEDs are only remembered.
        if (!led_ext_mode && ledMapHeartbeats != LED_MAP_ETH)
            hw_led_write_eth(led_eth_hold, bit);
        return;
    }
}

extern "C" void hw_led_log(UINT32 code, UINT32 loc)
{
    if (code == LED_CODE_NORMAL) {
        hw_led_write_eth(0, kEth03 | kEth45);
        hw_led_write_trunk(0, kTrunkAll);
        UINT8 dip = plat_reg_read8(QZ9_CPLD_REG(dipSw1));  // a switch that is on reads 0
        // If both error switches are on, the Ethernet mapping wins because it is tested second. A
        // switch that is off leaves the mapping as it was.
        if (!(dip & 0x08))
            ledMapErrors = LED_MAP_TRUNK;
        if (!(dip & 0x04))
            ledMapErrors = LED_MAP_ETH;
        if (!(dip & 0x02))
            ledMapHeartbeats = LED_MAP_ETH;
        // The blanking above cleared both handover bits, so the groups that no mapping claims are
        // given to the ports again.
        UINT8 handover = 0;
        if (ledMapHeartbeats != LED_MAP_ETH)
            handover |= QZ9_ETHLED_HANDOVER_4_5;
        if (ledMapErrors != LED_MAP_ETH)
            handover |= QZ9_ETHLED_HANDOVER_0_3;
        cpld_modify(kEthLed, 0, handover);
        show_mapped_errors();
        return;
    }
    if (code == LED_CODE_EXCEPTION) {
        show_exception(loc);
        excCode = loc;
        led_ext_mode = 1;
        return;
    }
    // Code 3 at location 6 shows 3 on the trunk LEDs and 0x26 on the Ethernet ones, where LED 5
    // alone marks a code with a location.
    if (code <= 15 && loc <= 15) {
        hw_led_write_trunk(code, kTrunkAll);
        hw_led_write_eth(0x20 | loc, kEth03 | kEth45);
        return;
    }
    // Otherwise the code takes both halves and loc is not shown: 0x2B puts 2 on the trunk LEDs and
    // 0x1B on the Ethernet ones, with LED 4 as the marker.
    hw_led_write_trunk(code >> 4, kTrunkAll);
    hw_led_write_eth(0x10 | (code & 0x0F), kEth03 | kEth45);
}

// Heartbeats can go to the Ethernet LEDs or nowhere, errors also to the trunk LEDs. Other
// combinations return LED_ERR_BAD_MAP before anything changes. While an exception is latched only
// the mapping is recorded.
extern "C" UINT32 hw_led_map(UINT32 ledSet, UINT32 target)
{
    if (ledSet == LED_MAP_HB && target == LED_MAP_ETH) {
        if (!led_ext_mode && ledMapHeartbeats != LED_MAP_ETH)
            hw_led_write_eth(0, kEth45);  // also takes LEDs 4-5 back from the port
        ledMapHeartbeats = LED_MAP_ETH;
        return 0;
    }
    if (ledSet == LED_MAP_HB && target == LED_MAP_NONE) {
        if (!led_ext_mode && ledMapHeartbeats == LED_MAP_ETH)
            eth_handover(QZ9_ETHLED_HANDOVER_4_5, true);
        ledMapHeartbeats = 0;
        return 0;
    }
    if (ledSet != LED_MAP_ERRORS ||
        (target != LED_MAP_ETH && target != LED_MAP_TRUNK && target != LED_MAP_NONE))
        return LED_ERR_BAD_MAP;
    // Moving the errors from one target straight to the other shows them on the new one too,
    // as mapping them from none does.
    if (!led_ext_mode) {
        if (target == LED_MAP_ETH) {
            // The errors are leaving the trunk LEDs, so the port state held meanwhile is put back
            // before they appear on the Ethernet LEDs.
            if (ledMapErrors == LED_MAP_TRUNK)
                hw_led_write_trunk(led_trunk_hold, kTrunkAll);
            if (ledMapErrors != LED_MAP_ETH)
                hw_led_write_eth(ledErrsEth, kEth03);
        } else if (target == LED_MAP_TRUNK) {
            if (ledMapErrors == LED_MAP_ETH)
                eth_handover(QZ9_ETHLED_HANDOVER_0_3, true);
            if (ledMapErrors != LED_MAP_TRUNK)
                hw_led_write_trunk(ledErrsTrunk, kTrunkAll);
        } else {
            if (ledMapErrors == LED_MAP_ETH)
                eth_handover(QZ9_ETHLED_HANDOVER_0_3, true);
            if (ledMapErrors == LED_MAP_TRUNK)
                hw_led_write_trunk(led_trunk_hold, kTrunkAll);
        }
    }
    ledMapErrors = target == LED_MAP_NONE ? 0 : target;
    return 0;
}

extern "C" void hw_led_mode(UINT32, UINT32)
{
}
