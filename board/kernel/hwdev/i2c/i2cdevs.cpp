// The drivers behind the I2C device resources: DS75 temperature sensors, the INA209 current
// monitor, the POWR1014A power monitor (a chain of transfers that polls each ADC conversion),
// the M24C64 EEPROMs (writes split at 32-byte pages) and the processor fan counted by the CPLD.
// A driver queues its transfers with a callback on the last one; the callback finishes the
// answer in the request's message. A failed transfer fails the request: the message carries the
// status in `errorcode` and the requester gets it as the completion status.
#include <stdio.h>
#include <string.h>

#include "plat/be.h"
#include "plat/regmap/i2c.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/i2c.h"
#include "rko/qzspec.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// ---- common ---------------------------------------------------------------------------------

UINT8 *msg_of(RXTXD *rx) { return rx->pData; }
// Each answer field is a big-endian 32-bit word. Drivers read raw register bytes straight into its
// low end (+2 for two bytes, +3 for one), so be_get32 later gives the register value without a
// scratch buffer.
UINT8 *field_word(RXTXD *rx, UINT32 i) { return rx->pData + QZSDC_OFF_FIELD_STATUS(i); }

I2CDEVPRIV *priv_of(RESCTX *r) { return static_cast<I2CDEVPRIV *>(r->pResPrivate); }

// Ends a request, whether it succeeded or not. The type and error code are written before
// i2cDevTxComplete, because that call gives the descriptor back to its socket and may start the
// next waiting request. Callers must not touch rx after this.
void finish(RESCTX *r, RXTXD *rx, UINT32 status)
{
    be_put32(msg_of(rx) + QZSDC_OFF_MSGTYPE, QZSDC_RESPONSE);
    be_put32(msg_of(rx) + QZSDC_OFF_ERRORCODE, status);
    i2cDevTxComplete(r, rx, status);
}

// The resource and request a callback names; false when either is gone.
bool from_keys(UINT32 devKey, UINT32 reqKey, RESCTX **r, RXTXD **rx)
{
    *r = res_from_handle(devKey);
    *rx = rxtxd_from_handle(reqKey);
    // Callbacks carry handles rather than pointers, so both objects are looked up again and their
    // id words compared before use. On false the callback returns without finishing anything,
    // since there may be no request left to answer.
    return *r != nullptr && (*r)->resId == RES_ID && *rx != nullptr && (*rx)->txdId == RXTXD_TXD_ID;
}

// Whether the controller's ring has n free slots from the next one, so that a chain is queued
// whole or not at all.
bool room(const I2C_CTL_CTX *ctl, UINT32 n)
{
    // Walks forward from the next slot and wraps at the ring's end. It reserves nothing, so the
    // caller has to queue its chain straight away.
    for (UINT32 i = 0; i < n; i++)
        if (ctl->requests[(ctl->nextAvailReq + i) % I2C_NUM_REQS].type != I2C_XFER_NONE)
            return false;
    return true;
}

// Answers a field request from constant tables. There is no bus transfer, so the request is
// already complete when this returns, while start_request is still inside the driver call.
void describe(RESCTX *r, RXTXD *rx, UINT32 category, const char *const *names,
              const UINT32 *types, UINT32 n)
{
    UINT8 *m = msg_of(rx);
    be_put32(m + QZSDC_OFF_CATEGORY, category);
    for (UINT32 i = 0; i < n && i < QZSDC_MAX_FIELDS; i++) {
        char *name = reinterpret_cast<char *>(m + QZSDC_OFF_FIELD_DESC(i));
        // A null name stands for the resource's own name, which lets one driver serve several
        // sensors. The precision keeps at most 31 characters of it.
        snprintf(name, QZSDC_DESC_NAME_LEN, "%.31s", names[i] != nullptr ? names[i] : r->resName);
        be_put32(m + QZSDC_OFF_FIELD_DESC(i) + QZSDC_DESC_OFF_TYPE, types[i]);
    }
    finish(r, rx, 0);
}

// Queues a read and returns at once; the data arrives later. The buffer therefore has to outlive
// the call, which is why callers pass an address inside the request's message. A nonzero result
// means the read was not queued, and the caller must finish the request itself.
UINT32 read_into(RESCTX *r, RXTXD *rx, I2CDEVNOTIF cb, UINT32 reg, UINT8 *into, UINT32 len)
{
    I2CDEVPRIV *p = priv_of(r);
    return i2cCtlReadDev(p->ctlKey, rxtxd_handle(rx), cb, p->devId, reg, into, len);
}

// Counterpart of read_into for writes. Callers pass static tables or the message's own data block,
// never a local variable, because the transfer is still pending when this returns.
UINT32 write_from(RESCTX *r, RXTXD *rx, I2CDEVNOTIF cb, UINT32 reg, const UINT8 *from, UINT32 len)
{
    I2CDEVPRIV *p = priv_of(r);
    return i2cCtlWriteDev(p->ctlKey, rxtxd_handle(rx), cb, p->devId, reg,
                          const_cast<UINT8 *>(from), len);
}

// Finishes a request whose transfers could not be queued.
UINT32 refused(RESCTX *r, RXTXD *rx, UINT32 status)
{
    // The failure reaches the requester through the completion, so the driver entry itself returns
    // 0.
    finish(r, rx, status);
    return 0;
}

// ---- CPU fan --------------------------------------------------------------------------------

UINT32 cpuFanInitialize(void *, void *) { return 0; }

UINT32 cpuFanFldReq(void *devKey, void *cmdKey)
{
    static const char *const names[] = {nullptr};
    static const UINT32 types[] = {QZSDC_FT_RPM};
    describe(static_cast<RESCTX *>(devKey), static_cast<RXTXD *>(cmdKey), QZSDC_CAT_FAN, names,
             types, 1);
    return 0;
}

// Reads the fan counter directly from the CPLD, so the answer is complete before this returns and
// no callback is involved.
UINT32 cpuFanValReq(void *devKey, void *cmdKey)
{
    RESCTX *r = static_cast<RESCTX *>(devKey);
    RXTXD *rx = static_cast<RXTXD *>(cmdKey);
    UINT32 count = readByte(qzGetCPLD() + QZ9_CPLD_OFF(fan));
    // Scales the count by 58.59375 in integer arithmetic: a count of 64 gives 75000000 / 20000 =
    // 3750 rpm. Multiplying first keeps the fraction, and a byte-sized count of 255 still fits in
    // 32 bits.
    UINT32 rpm = count * 1171875u / 20000u;
    if (SYSINFO *si = sysinfoGet()) {
        // A blower is recognised by fan type 1 in the EEPROM data or by bit 0x40 of the switch
        // byte being clear. Its speed is half the computed figure, so 3750 becomes 1875. Without
        // system information the figure is left unhalved.
        bool blower = si->eeprom.qzk9.qz9_specific.FanType == 1 ||
                      !(readByte(qzGetCPLD() + QZ9_CPLD_OFF(dipSw1)) & 0x40);
        si->general.blower = blower ? 1 : 0;
        if (blower)
            rpm /= 2;
    }
    be_put32(field_word(rx, 0), rpm);
    finish(r, rx, 0);
    return 0;
}

// ---- DS75 -----------------------------------------------------------------------------------

const UINT8 kDs75Config = 0x60;   // 12-bit resolution

// Initialization runs without a request, so there is nothing to finish here.
UINT32 ds75InitNotif(UINT32, UINT32, UINT32) { return 0; }

UINT32 ds75Initialize(void *devKey, void *)
{
    I2CDEVPRIV *p = static_cast<I2CDEVPRIV *>(devKey);
    // Request handle 0 marks a transfer that belongs to no request. The byte is a namespace-level
    // constant because the write is sent after this function has returned.
    return i2cCtlWriteDev(p->ctlKey, 0, ds75InitNotif, p->devId, DS75_REG_CONFIG,
                          const_cast<UINT8 *>(&kDs75Config), 1);
}

UINT32 ds75FldReq(void *devKey, void *cmdKey)
{
    static const char *const names[] = {nullptr};
    static const UINT32 types[] = {QZSDC_FT_CELSIUS};
    describe(static_cast<RESCTX *>(devKey), static_cast<RXTXD *>(cmdKey), QZSDC_CAT_TEMPERATURE,
             names, types, 1);
    return 0;
}

UINT32 ds75ValReqNotif(UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    RESCTX *r;
    RXTXD *rx;
    if (!from_keys(devKey, reqKey, &r, &rx))
        return 0;
    // The register holds a signed value whose top 12 bits count sixteenths of a degree. The result
    // is in tenths: 0x1900 >> 4 is 400, and 400 * 625 / 1000 is 250, or 25.0 degrees. A set sign
    // bit gives 0, so temperatures below zero are reported as 0. On failure the field is left as
    // it is.
    if (status == 0) {
        UINT32 word = be_get32(field_word(rx, 0));
        be_put32(field_word(rx, 0), (word & 0x8000) ? 0 : (word >> 4) * 625 / 1000);
    }
    finish(r, rx, status);
    return 0;
}

UINT32 ds75ValReq(void *devKey, void *cmdKey)
{
    RESCTX *r = static_cast<RESCTX *>(devKey);
    RXTXD *rx = static_cast<RXTXD *>(cmdKey);
    // The two register bytes fill the low half of the word. The conversion shifts the whole word
    // without a mask, so the upper half has to be zero beforehand.
    UINT32 st = read_into(r, rx, ds75ValReqNotif, DS75_REG_TEMP, field_word(rx, 0) + 2, 2);
    return st != 0 ? refused(r, rx, st) : 0;
}

// ---- INA209 ---------------------------------------------------------------------------------

const UINT8 kInaCal[2] = {0x00, 0x00};
const UINT8 kInaReset[2] = {0x80, 0x00};

UINT32 ina209InitNotif(UINT32, UINT32, UINT32) { return 0; }

UINT32 ina209Initialize(void *devKey, void *)
{
    I2CDEVPRIV *p = static_cast<I2CDEVPRIV *>(devKey);
    // Checks for both slots first, so that the calibration write is not queued without the
    // configuration write that follows it.
    if (!room(p->ctlKey, 2))
        return I2C_ERR_RING_FULL;
    i2cCtlWriteDev(p->ctlKey, 0, nullptr, p->devId, INA209_REG_CAL, const_cast<UINT8 *>(kInaCal), 2);
    return i2cCtlWriteDev(p->ctlKey, 0, ina209InitNotif, p->devId, INA209_REG_CONFIG,
                          const_cast<UINT8 *>(kInaReset), 2);
}

UINT32 ina209FldReq(void *devKey, void *cmdKey)
{
    static const char *const names[] = {"12V Supply ", "Shunt Voltage"};
    static const UINT32 types[] = {QZSDC_FT_VOLT, QZSDC_FT_MILLIVOLT};
    describe(static_cast<RESCTX *>(devKey), static_cast<RXTXD *>(cmdKey), QZSDC_CAT_POWER, names,
             types, 2);
    return 0;
}

// Runs after the shunt read, the second of the two transfers, when both fields are filled. The bus
// register counts 4 mV steps from bit 3 upward, so one shift right yields millivolts: 24000
// becomes 12000, or 12 V. The shunt field keeps its raw register value.
UINT32 ina209ValReqNotif(UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    RESCTX *r;
    RXTXD *rx;
    if (!from_keys(devKey, reqKey, &r, &rx))
        return 0;
    if (status == 0)
        be_put32(field_word(rx, 0), be_get32(field_word(rx, 0)) >> 1);
    finish(r, rx, status);
    return 0;
}

UINT32 ina209ValReq(void *devKey, void *cmdKey)
{
    RESCTX *r = static_cast<RESCTX *>(devKey);
    RXTXD *rx = static_cast<RXTXD *>(cmdKey);
    // Both reads must fit, because only the second has a callback and the request is finished
    // there.
    if (!room(priv_of(r)->ctlKey, 2))
        return refused(r, rx, I2C_ERR_RING_FULL);
    UINT32 st = read_into(r, rx, nullptr, INA209_REG_BUS, field_word(rx, 0) + 2, 2);
    if (st == 0)
        st = read_into(r, rx, ina209ValReqNotif, INA209_REG_SHUNT, field_word(rx, 1) + 2, 2);
    return st != 0 ? refused(r, rx, st) : 0;
}

// ---- POWR1014A ------------------------------------------------------------------------------

const UINT32 kPowrChannels = 12;
// The multiplexer byte for each channel. The order is shared with the names and types in
// powr1014aFldReq and with the channel numbers tested in powr1014aValReqNotif, so a change here
// has to be made in all three.
const UINT8 kPowrMux[kPowrChannels] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                       0x16, 0x17, 0x18, 0x19, 0x1C, 0x1D};
// A conversion that has not finished after this many polls fails the request.
const UINT32 kPowrMaxPolls = 64;

UINT32 powr1014aInitialize(void *, void *)
{
    // The device's reset (0xFF to register 0x12) is not needed to read its ADC and is not sent.
    return 0;
}

UINT32 powr1014aFldReq(void *devKey, void *cmdKey)
{
    static const char *const names[] = {"12V Local", "3.3V Local", "1.1V Core", "1.2V Ref",
                                        "2.5V Ref",  "VCC DDR",    "12V Ext",   "3.3V Ext",
                                        "12V Curr",  "3.3V Curr",  "VCCA",      "VCCINP"};
    // Channels 8 and 9, the two current readings, have type 1; the others have type 3.
    static const UINT32 types[] = {3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 3, 3};
    describe(static_cast<RESCTX *>(devKey), static_cast<RXTXD *>(cmdKey), QZSDC_CAT_POWER, names,
             types, kPowrChannels);
    return 0;
}

// Runs once, after the high byte of the last channel has arrived, and converts the twelve raw
// words together. On failure no word is converted.
UINT32 powr1014aValReqNotif(UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    RESCTX *r;
    RXTXD *rx;
    if (!from_keys(devKey, reqKey, &r, &rx))
        return 0;
    if (status == 0) {
        // The 12-bit code sits in bits 4 to 15 of the word. Shifting by less than 4 and masking
        // off the low bits multiplies it in one step. For code 1500 the word is 0x5DC0: channels 0
        // and 6 give 12000, and the times-two channels give 3000. Channel 9 scales by about 5.56,
        // so code 1000 gives 5555; its product needs 64 bits because codes from 738 up would
        // overflow 32.
        for (UINT32 i = 0; i < kPowrChannels; i++) {
            UINT32 word = be_get32(field_word(rx, i));
            UINT32 v;
            if (i == 0 || i == 6)
                v = (word >> 1) & 0x7FF8;                          // code x 8
            else if (i == 9)
                v = (UINT32)(((uint64_t)((word >> 4) & 0xFFF) * 5825422u) >> 20);
            else
                v = (word >> 3) & 0x1FFE;                          // code x 2
            be_put32(field_word(rx, i), v);
        }
    }
    finish(r, rx, status);
    return 0;
}

// Declared ahead because the callbacks below call powr_step, while powr_step takes its next
// callback from the table of those callbacks.
UINT32 powr_step(UINT32 i, UINT32 devKey, UINT32 reqKey, UINT32 status);

// A callback receives two handles and a status but no channel number. One instance per channel
// builds the number into the function.
template <UINT32 I>
UINT32 powrChannelNotif(UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    return powr_step(I, devKey, reqKey, status);
}

// powr1014aMON1Notification to powr1014aMON10Notification, VCCA and VCCINP
const I2CDEVNOTIF kPowrStep[kPowrChannels] = {
    powrChannelNotif<0>, powrChannelNotif<1>, powrChannelNotif<2>,  powrChannelNotif<3>,
    powrChannelNotif<4>, powrChannelNotif<5>, powrChannelNotif<6>,  powrChannelNotif<7>,
    powrChannelNotif<8>, powrChannelNotif<9>, powrChannelNotif<10>, powrChannelNotif<11>,
};

// One step of the conversion chain, entered when the low ADC byte of channel i has been read. It
// polls again, or collects the result and starts the next channel. Exactly one callback is left
// pending after a successful step, which keeps the chain single-threaded. A failed status ends the
// request here, and the remaining channels are not measured.
UINT32 powr_step(UINT32 i, UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    RESCTX *r;
    RXTXD *rx;
    if (!from_keys(devKey, reqKey, &r, &rx))
        return 0;
    if (status != 0) {
        finish(r, rx, status);
        return 0;
    }
    I2CDEVPRIV *p = priv_of(r);
    UINT8 *w = field_word(rx, i);
    UINT32 st;
    if (!(be_get32(w) & POWR_ADC_DONE)) {
        // start_request clears pollCount, and it is not cleared between channels. The 64 repeat
        // polls are therefore shared by the twelve channels of one request, and the 65th ends it
        // with I2C_ERR_NOT_READY.
        if (++p->pollCount > kPowrMaxPolls) {
            finish(r, rx, I2C_ERR_NOT_READY);
            return 0;
        }
        // Reads the low byte again with the same callback. The multiplexer is not rewritten, so
        // the channel under conversion stays selected.
        st = read_into(r, rx, kPowrStep[i], POWR_REG_ADC_LOW, w + 3, 1);
        return st != 0 ? refused(r, rx, st) : 0;
    }
    bool last = i + 1 == kPowrChannels;
    // A middle channel queues four transfers: its two result bytes, the next multiplexer write and
    // the next first poll. The last channel queues just its two result bytes.
    if (!room(p->ctlKey, last ? 2 : 4))
        return refused(r, rx, I2C_ERR_RING_FULL);
    // Both result bytes are queued ahead of the multiplexer write, because selecting the next
    // channel starts a conversion that would replace them. For the last channel the high byte's
    // callback converts the whole answer.
    read_into(r, rx, nullptr, POWR_REG_ADC_LOW, w + 3, 1);
    read_into(r, rx, last ? powr1014aValReqNotif : nullptr, POWR_REG_ADC_HIGH, w + 2, 1);
    if (!last) {
        write_from(r, rx, nullptr, POWR_REG_ADC_MUX, &kPowrMux[i + 1], 1);
        read_into(r, rx, kPowrStep[i + 1], POWR_REG_ADC_LOW, field_word(rx, i + 1) + 3, 1);
    }
    return 0;
}

// Queues only the selection of channel 0 and its first poll; the callbacks drive the other
// channels. A full answer therefore takes many bus transfers, and other requests for this device
// wait meanwhile.
UINT32 powr1014aValReq(void *devKey, void *cmdKey)
{
    RESCTX *r = static_cast<RESCTX *>(devKey);
    RXTXD *rx = static_cast<RXTXD *>(cmdKey);
    if (!room(priv_of(r)->ctlKey, 2))
        return refused(r, rx, I2C_ERR_RING_FULL);
    write_from(r, rx, nullptr, POWR_REG_ADC_MUX, &kPowrMux[0], 1);
    UINT32 st = read_into(r, rx, kPowrStep[0], POWR_REG_ADC_LOW, field_word(rx, 0) + 3, 1);
    return st != 0 ? refused(r, rx, st) : 0;
}

// ---- M24C64 ---------------------------------------------------------------------------------

UINT32 m24c64Done(UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    RESCTX *r;
    RXTXD *rx;
    if (!from_keys(devKey, reqKey, &r, &rx))
        return 0;
    UINT8 *m = msg_of(rx);
    // The transferred count is all or nothing: the requested count on success, 0 on failure, even
    // if some pages of a write had already gone out.
    be_put32(m + QZSDC_OFF_ACTUAL, status == 0 ? be_get32(m + QZSDC_OFF_COUNT) : 0);
    finish(r, rx, status);
    return 0;
}

UINT32 m24c64ReadNotif(UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    return m24c64Done(devKey, reqKey, status);
}

UINT32 m24c64WriteNotif(UINT32 devKey, UINT32 reqKey, UINT32 status)
{
    return m24c64Done(devKey, reqKey, status);
}

// A count the 256-byte block cannot hold is refused; a count of 0 moves nothing.
bool m24c64_count_ok(RESCTX *r, RXTXD *rx, UINT32 count)
{
    // On false the request has already been finished, so the caller must return without touching
    // it.
    if (count > QZSDC_BLOCK_LEN) {
        be_put32(msg_of(rx) + QZSDC_OFF_ACTUAL, 0);
        finish(r, rx, I2C_ERR_COUNT);
        return false;
    }
    // Zero has to be caught here. The write loop would queue nothing for it, no callback would
    // run, and the request would hold the device.
    if (count == 0) {
        be_put32(msg_of(rx) + QZSDC_OFF_ACTUAL, 0);
        finish(r, rx, 0);
        return false;
    }
    return true;
}

UINT32 m24c64ReadReq(void *devKey, void *cmdKey)
{
    RESCTX *r = static_cast<RESCTX *>(devKey);
    RXTXD *rx = static_cast<RXTXD *>(cmdKey);
    UINT8 *m = msg_of(rx);
    UINT32 count = be_get32(m + QZSDC_OFF_COUNT);
    if (!m24c64_count_ok(r, rx, count))
        return 0;
    UINT32 offset = be_get32(m + QZSDC_OFF_OFFSET) & 0xFFFF;
    // One transfer covers the whole read, since the EEPROM's sequential reads run across page
    // boundaries; writes do not.
    UINT32 st = read_into(r, rx, m24c64ReadNotif, offset, m + QZSDC_OFF_BLOCK, count);
    return st != 0 ? refused(r, rx, st) : 0;
}

UINT32 m24c64WriteReq(void *devKey, void *cmdKey)
{
    RESCTX *r = static_cast<RESCTX *>(devKey);
    RXTXD *rx = static_cast<RXTXD *>(cmdKey);
    UINT8 *m = msg_of(rx);
    UINT32 count = be_get32(m + QZSDC_OFF_COUNT);
    if (!m24c64_count_ok(r, rx, count))
        return 0;
    UINT32 offset = be_get32(m + QZSDC_OFF_OFFSET) & 0xFFFF;
    // the pieces: up to the next page boundary, whole pages, the rest
    UINT32 first = M24C64_PAGE - (offset % M24C64_PAGE);
    // Within one write the EEPROM wraps at the page end and would overwrite the start of the same
    // page, hence the split. Offset 30 with count 70 gives first = 2 and pieces = 1 + (68 + 31) /
    // 32 = 4, with lengths 2, 32, 32 and 4. The clamp handles a write that ends inside its first
    // page: offset 0 with count 5 is one piece of 5.
    if (first > count)
        first = count;
    UINT32 pieces = 1 + (count - first + M24C64_PAGE - 1) / M24C64_PAGE;
    // Checking for every piece up front keeps a full ring from cutting a write short halfway.
    if (!room(priv_of(r)->ctlKey, pieces))
        return refused(r, rx, I2C_ERR_RING_FULL);
    UINT32 done = 0;
    while (done < count) {
        // After the first piece the address is page-aligned, so later pieces are whole pages until
        // the remainder. Only the piece that reaches count has a callback, so the request is
        // finished once.
        UINT32 n = done == 0 ? first : count - done < M24C64_PAGE ? count - done : M24C64_PAGE;
        bool last = done + n == count;
        write_from(r, rx, last ? m24c64WriteNotif : nullptr, (offset + done) & 0xFFFF,
                   m + QZSDC_OFF_BLOCK + done, n);
        done += n;
    }
    return 0;
}

}  // namespace

extern "C" {
// The tables are indexed by the message's function number, with the initializer in entry 0. A null
// entry makes start_request answer I2C_ERR_UNSUPPORTED, so the order and length must stay in step
// with the function codes.
const I2CDEVFUNC cpuFanFuncs[QZSDC_NUM_FUNCS] = {cpuFanInitialize, cpuFanFldReq, cpuFanValReq,
                                                 nullptr, nullptr, nullptr};
const I2CDEVFUNC ds75Funcs[QZSDC_NUM_FUNCS] = {ds75Initialize, ds75FldReq, ds75ValReq,
                                               nullptr, nullptr, nullptr};
const I2CDEVFUNC ina209Funcs[QZSDC_NUM_FUNCS] = {ina209Initialize, ina209FldReq, ina209ValReq,
                                                 nullptr, nullptr, nullptr};
const I2CDEVFUNC powr1014aFuncs[QZSDC_NUM_FUNCS] = {powr1014aInitialize, powr1014aFldReq,
                                                    powr1014aValReq, nullptr, nullptr, nullptr};
// The EEPROMs need no setup and have no fields; they offer just the block read and write entries.
const I2CDEVFUNC m24c64Funcs[QZSDC_NUM_FUNCS] = {nullptr, nullptr, nullptr,
                                                 m24c64ReadReq, m24c64WriteReq, nullptr};
}

// Stores the driver table and the command table in the row's two extension slots, from which
// tsk_i2c builds the device's configuration. A row whose first slot is already filled is left
// alone, so a preset driver is kept and a repeated call changes nothing.
extern "C" void i2cDevBindRow(RKOCOMP *row)
{
    if (row == nullptr || row->busType != COMP_BUS_I2C || row->extension[0] != nullptr)
        return;
    const void *funcs = nullptr;
    const void *cmds = i2cCmds8;
    switch (row->compType) {
    case COMP_TYPE_TEMP_CPU:
    case COMP_TYPE_TEMP_BOARD: funcs = ds75Funcs; break;
    case COMP_TYPE_CURRENT_MON: funcs = ina209Funcs; break;
    case COMP_TYPE_POWER_MON: funcs = powr1014aFuncs; break;
    case COMP_TYPE_BOOT_EEPROM:
    case COMP_TYPE_BOARD_EEPROM:
        funcs = m24c64Funcs;
        // EEPROM offsets take 16 bits, so these rows need the other command table.
        cmds = i2cCmds16;
        break;
    case COMP_TYPE_CPLD: funcs = cpuFanFuncs; break;   // the fan row, counted by the CPLD
    default: return;                                   // no driver: the device offers nothing
    }
    row->extension[0] = const_cast<void *>(funcs);
    row->extension[1] = const_cast<void *>(cmds);
}
