// TSI register access and the connection memory: every end point (bus, stream, time slot) is
// range-checked before its word's address is formed, so no write lands outside the connection
// memory; each operation's failure is logged and kept in the context's error record.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/qz9_tsi.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/tsi.h"

namespace {

// Joins, breaks and inspects time-slot connections through 16-bit words in the TSI's connection
// memory, where the word at an output's address names the input that feeds it. The connection
// calls share one path: check the end point, let place() turn it into an address, bank and stream,
// then go through tsi_write or tsi_read. tsi_queryConnect reverses that mapping when it decodes a
// word. Failures are recorded in tsictx, which is null until tsi_init_ctx has run. tsi_init_layer
// clears the connection memory before it calls tsi_enableTSI.
const UINT32 kReadBackTries = 10;

void record(const char *func, UINT32 code, UINT32 bus, UINT32 stream, UINT32 slot, UINT32 addr,
            UINT32 word)
{
    // Before the context exists there is nowhere to keep the error, so the record is dropped and
    // the caller still gets its status.
    if (tsictx != nullptr)
        swiLogResult(&tsictx->error, func, code, bus, stream, slot, addr, word);
}

// The connection-memory address of an output (or, dir, the data-memory address of an input)
// and its bank and stream within the bank; the end point must be checked first.
struct Place {
    UINT32 addr;
    UINT32 bank;
    UINT32 stream;
};

Place place(UINT32 bus, UINT32 stream, UINT32 slot, bool dir)
{
    UINT32 dev = tsiGetDevice(bus, stream);
    // Bus 1 numbers its streams across two devices, but the address and the connection word need
    // the number within the device: bus 1 stream 3 is device 2, stream 1.
    UINT32 s = bus == 1 ? tsiConvertStreamToQE(stream) : stream;
    UINT32 block = dir ? tsiGetDirAddr(dev) : tsiGetAddr(dev);
    // The OR acts as an addition only while the offset stays below the block's alignment, which is
    // why stream and slot must be in range here.
    return Place{block | tsi_word_offset(s, slot), tsiGetBank(dev), s};
}

}  // namespace

// Fills `length` consecutive 16-bit words with the one value pData[0]; the source does not
// advance, and tsi_breakAll relies on that to clear a whole memory from a single zero. `address`
// is a byte offset from the TSI base, hence the step of 2.
extern "C" UINT32 tsi_write(UINT32 address, const UINT16 *pData, UINT32 length)
{
    if (pData == nullptr || length == 0) {
        rko_log("tsi_write", "TSI write requested with no data to write\n");
        return TSI_ERR_DATA;
    }
    for (UINT32 i = 0; i < length; i++)
        plat_reg_write16(qzGetTSI() + address + 2 * i, pData[0]);
    // Orders the register writes before later accesses, such as the read-back in
    // tsi_makeConnection.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return 0;
}

// Unlike tsi_write, this steps through pData, so the buffer must have room for `length` words.
extern "C" UINT32 tsi_read(UINT32 address, UINT16 *pData, UINT32 length)
{
    if (pData == nullptr || length == 0) {
        rko_log("tsi_read", "TSI read requested with no data to read\n");
        return TSI_ERR_DATA;
    }
    for (UINT32 i = 0; i < length; i++)
        pData[i] = plat_reg_read16(qzGetTSI() + address + 2 * i);
    return 0;
}

extern "C" UINT32 tsi_check_endpoint(UINT32 bus, UINT32 stream, UINT32 timeSlot)
{
    if (bus > 1)
        return TSI_ERR_BUS;
    // The limit depends on the bus, so the bus has to be checked first; with bus already known to
    // be 0 or 1, the second limit is bus 1's.
    if (stream >= (bus == 0 ? TSI_H100_STREAMS : 2 * TSI_LOCAL_STREAMS))
        return TSI_ERR_STREAM;
    if (timeSlot >= TSI_SLOTS)
        return TSI_ERR_TIMESLOT;
    return 0;
}

// Makes the destination output listen to the source; a nonzero mode also writes the reverse half,
// so that the source's output listens to the destination. Both ends are checked before either is
// written, so a bad end point changes nothing.
extern "C" UINT32 tsi_makeConnection(UINT32 srcBus, UINT32 srcStream, UINT32 srcTimeSlot,
                                     UINT32 destBus, UINT32 destStream, UINT32 destTimeSlot,
                                     UINT32 mode)
{
    UINT32 st = tsi_check_endpoint(srcBus, srcStream, srcTimeSlot);
    if (st == 0)
        st = tsi_check_endpoint(destBus, destStream, destTimeSlot);
    if (st != 0) {
        // For a bad end point no address or word exists yet, so those two fields of the record
        // carry the source bus and stream instead.
        record("tsi_makeConnection", st, destBus, destStream, destTimeSlot, srcBus, srcStream);
        return st;
    }
    Place src = place(srcBus, srcStream, srcTimeSlot, false);
    Place dst = place(destBus, destStream, destTimeSlot, false);
    UINT16 word = tsi_conn_word(src.bank, src.stream, srcTimeSlot);
    st = tsi_write(dst.addr, &word, 1);
    if (st != 0) {
        rko_log("tsi_makeConnection", "An error occured while making the connection in the TSI !\n");
        record("tsi_makeConnection", st, destBus, destStream, destTimeSlot, dst.addr, word);
        return st;
    }
    UINT16 back = 0;
    UINT32 tries = 0;
    // Reads the output's word back up to ten times and stops at the first match; `tries` reaches
    // kReadBackTries only if none matched.
    for (; tries < kReadBackTries; tries++) {
        st = tsi_read(dst.addr, &back, 1);
        if (st != 0) {
            rko_log("tsi_queryConnect", "An error occured while retrieving the connection in the TSI !\n");
            return st;
        }
        if (back == word)
            break;
    }
    if (tries == kReadBackTries) {
        // the word did not stick: the output may be joined to anything, say so
        rko_log("tsi_mConn", "destAddr=0x%x dataVal=0x%x readData=0x%x", dst.addr, word, back);
        record("tsi_makeConnection", TSI_ERR_READBACK, destBus, destStream, destTimeSlot, dst.addr,
               back);
        return TSI_ERR_READBACK;
    }
    if (mode == 0)
        return 0;
    // The roles swap: this word names the destination as the input and goes to the source's
    // address. It is not read back, and if its write fails the forward half stays in place.
    UINT16 rev = tsi_conn_word(dst.bank, dst.stream, destTimeSlot);
    st = tsi_write(src.addr, &rev, 1);
    if (st != 0) {
        rko_log("tsi", "An error occured while making the connection in the TSI !!\n");
        record("tsi_makeConnection", st, srcBus, srcStream, srcTimeSlot, src.addr, rev);
    }
    return st;
}

// Clears one output only. A connection made both ways needs a second call with the other end point
// to clear its reverse half.
extern "C" UINT32 tsi_breakConnection(UINT32 destBus, UINT32 destStream, UINT32 destTimeSlot)
{
    UINT32 st = tsi_check_endpoint(destBus, destStream, destTimeSlot);
    if (st == 0) {
        UINT16 zero = 0;
        st = tsi_write(place(destBus, destStream, destTimeSlot, false).addr, &zero, 1);
    }
    if (st != 0) {
        rko_log("tsi_breakConnection", "An error occured while breaking the connection in the TSI !\n");
        record("tsi_breakConnection", st, destBus, destStream, destTimeSlot, 0, 0);
    }
    return st;
}

extern "C" UINT32 tsi_sendPattern(UINT32 bus, UINT32 stream, UINT32 timeSlot, UINT8 value)
{
    UINT32 st = tsi_check_endpoint(bus, stream, timeSlot);
    // The pattern byte takes the low 8 bits, the same bits tsi_queryConnect returns as the
    // pattern.
    UINT16 word = (UINT16)(TSI_CONN_PATTERN | value);
    if (st == 0)
        st = tsi_write(place(bus, stream, timeSlot, false).addr, &word, 1);
    if (st != 0) {
        rko_log("tsi_sendPattern", "Error writing to the TSI in the tsi_sendPattern routine !\n");
        record("tsi_sendPattern", st, bus, stream, timeSlot, 0, word);
    }
    return st;
}

extern "C" UINT32 tsi_receivePattern(UINT32 bus, UINT32 stream, UINT32 timeSlot, UINT8 *data)
{
    UINT32 st = tsi_check_endpoint(bus, stream, timeSlot);
    UINT16 word = 0;
    // Reads the data memory (dir is true), which holds what arrives on the input, not the
    // connection word. *data is written only on success.
    if (st == 0)
        st = data != nullptr ? tsi_read(place(bus, stream, timeSlot, true).addr, &word, 1) : TSI_ERR_DATA;
    if (st != 0) {
        rko_log("tsi_receivePattern", "An error occured while reading the TSI.\n");
        record("tsi_receivePattern", st, bus, stream, timeSlot, 0, 0);
        return st;
    }
    *data = (UINT8)word;
    return 0;
}

// Decodes an output's connection word. Which results are written depends on the mode: a pattern
// sets only *pattern and *mode, a connection leaves *pattern alone, and an idle output zeroes them
// and returns TSI_ERR_NOT_CONNECTED. After a failed check or read nothing is written.
extern "C" UINT32 tsi_queryConnect(UINT32 dBus, UINT32 dStream, UINT32 dTimeslot, UINT32 *sBus,
                                   UINT32 *sStream, UINT32 *sTimeslot, UINT32 *mode, UINT32 *pattern)
{
    UINT32 st = tsi_check_endpoint(dBus, dStream, dTimeslot);
    if (st != 0)
        return st;
    UINT16 w = 0;
    st = tsi_read(place(dBus, dStream, dTimeslot, false).addr, &w, 1);
    if (st != 0) {
        rko_log("tsi_queryConnect", "An error occured while retrieving the connection in the TSI !\n");
        return st;
    }
    switch (w & TSI_CONN_MODE_MASK) {
    case TSI_CONN_PATTERN:
        *pattern = w & 0xFFu;
        *mode = TSI_MODE_PATTERN;
        return 0;
    case TSI_CONN_CONNECTED: {
        // The bank is in bits 12-13, the stream in bits 7-11 and the slot in bits 0-6. Mode bits
        // aside, 0x2289 gives bank 2, stream 5, slot 9.
        UINT32 bank = (w >> 12) & 3u;
        UINT32 bus = tsiGetBus(bank);
        UINT32 s = (w >> 7) & 0x1Fu;
        *sBus = bus;
        *sStream = bank == TSI_CONNECT_BANK_QE ? tsiConvertStreamFromQE(s) : s;
        *sTimeslot = w & 0x7Fu;
        *mode = TSI_MODE_CONNECTED;
        return 0;
    }
    default:
        *sBus = *sStream = *sTimeslot = *pattern = 0;
        *mode = TSI_MODE_IDLE;
        return TSI_ERR_NOT_CONNECTED;
    }
}

extern "C" void tsi_breakAll(void)
{
    UINT32 addr = 0, size = 0;
    qzGetTSIConnectMemory(&addr, &size);
    UINT16 zero = 0;
    // The size is in bytes and tsi_write counts 16-bit words, hence the halving.
    tsi_write(addr, &zero, size / 2);
}

extern "C" void tsi_setStreamRates(UINT8 streamRate)
{
    UINT16 v = 0;
    // Copies the 2-bit rate code into all eight fields of the register: 1 gives 0x5555 and 3 gives
    // 0xFFFF.
    for (UINT32 f = 0; f < 8; f++)
        v = (UINT16)(v | (streamRate & 3u) << (2 * f));
    tsi_write(TSI_REG_H100_STREAM, &v, 1);
}

extern "C" void tsi_enableTSI(void)
{
    UINT16 v = TSI_CLK_ALL;
    tsi_write(TSI_REG_CLOCK, &v, 1);
    tsi_setStreamRates(3);
}

extern "C" void tsi_disableTSI(void)
{
    UINT16 v = 0;
    tsi_write(TSI_REG_CLOCK, &v, 1);
    tsi_setStreamRates(0);
}

extern "C" UINT32 tsi_init_layer(void)
{
    tsi_reset();
    tsi_wait(5);
    tsi_outOfReset();
    tsi_wait(5);
    tsi_breakAll();
    tsi_clockDefaults();
    tsi_enableTSI();
    UINT16 v = TSI_CS_SNAP;
    UINT32 st = tsi_write(TSI_REG_CONTROL_STATUS, &v, 1);
    if (tsictx != nullptr)
        tsictx->status.state = 1;
    return st;
}

// Hands out a pointer into the live context, not a copy, so callers see later changes to it.
extern "C" SWIX_LOCAL_MAP *swi_get_local_map(void)
{
    return tsictx != nullptr ? &tsictx->local : nullptr;
}

extern "C" UINT32 swi_get_local_count(void)
{
    return tsictx != nullptr ? tsictx->local_cnt : 0;
}

// ---- addressing -----------------------------------------------------------------------------

extern "C" UINT32 tsiGetDevice(UINT32 bus, UINT32 stream)
{
    if (bus == 0)
        return 1;
    if (bus == 1)
        return stream < 2 ? 3 : 2;
    return 0;
}

extern "C" UINT32 tsiGetAddr(UINT32 device)
{
    switch (device) {
    case 2: return TSI_CONNECT_QE;
    case 3: return TSI_CONNECT_FRAMER;
    case 1: return TSI_CONNECT_H1X0;
    default: return 0;
    }
}

extern "C" UINT32 tsiGetDirAddr(UINT32 device)
{
    switch (device) {
    case 2: return TSI_DATA_QE;
    case 3: return TSI_DATA_FRAMER;
    case 1: return TSI_DATA_H1X0;
    default: return TSI_DATA_DSP;
    }
}

extern "C" UINT32 tsiGetBank(UINT32 device)
{
    switch (device) {
    case 2: return TSI_CONNECT_BANK_QE;
    case 3: return TSI_CONNECT_BANK_FRAMER;
    case 1: return TSI_CONNECT_BANK_H1X0;
    default: return TSI_CONNECT_BANK_DSP;
    }
}

extern "C" UINT32 tsiGetBus(UINT32 bank)
{
    return bank == TSI_CONNECT_BANK_FRAMER || bank == TSI_CONNECT_BANK_QE ? 1 : 0;
}

extern "C" UINT32 tsiConvertStreamToQE(UINT32 stream)
{
    // Streams 2 and 3 become 0 and 1, numbers device 3 also uses, so the way back is right only
    // when the bank is known; tsi_queryConnect tests it first.
    return stream == 2 ? 0 : stream == 3 ? 1 : stream;
}

extern "C" UINT32 tsiConvertStreamFromQE(UINT32 stream)
{
    return stream == 0 ? 2 : stream == 1 ? 3 : stream;
}
