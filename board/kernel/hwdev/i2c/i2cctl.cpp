// The I2C controllers: the interrupt layer (the handler only acknowledges and hands the work to
// the I2C task), each controller's ring of queued transfers with its idle/busy state machine,
// and the byte-level sequencer that feeds a transfer's command list to the controller one bus
// step per interrupt. A byte that is not acknowledged, a lost arbitration and a bus that never
// comes free end the transfer with an error the device's callback receives.
#include <string.h>

#include "plat/regmap/i2c.h"
#include "rko/cpu.h"
#include "rko/gpmem.h"
#include "rko/i2c.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/qzspec.h"
#include "rko/svcq.h"
#include "rko/vsock.h"
#include "plat/ram.h"

namespace {

// Transfers run as command lists, advanced by one bus step for each controller interrupt. A device
// is registered with its table of lists; a request then takes a ring slot and starts at once if
// the controller is idle. The sequencer executes steps until one puts a byte on the bus, then
// returns and waits. The interrupt handler acknowledges, masks the interrupt and triggers the
// task's event; i2cHwServiceIRQ resumes the request and unmasks it. When a request ends, its slot
// is cleared, its callback runs and the next one in the ring starts.
UINT8 rd(UINT32 reg, UINT32 off) { return readByte(reg + off); }
void wr(UINT32 reg, UINT32 off, UINT8 v) { writeByte(reg + off, v); }

// ---- command lists -------------------------------------------------------------------------

const I2CCTLCMD kNone[] = {I2C_CMD_DONE};
// Writing the address first sets the position in the device, and the repeated start then turns the
// bus round for reading. There is no STOP step because the read step issues the STOP itself, ahead
// of the last byte. A one-byte read waits four times: after the write id, the address, the read id
// and the start of reception.
const I2CCTLCMD kRead8[] = {I2C_CMD_START, I2C_CMD_WRITE_ID_WRITE, I2C_CMD_WRITE_ADDR_LSB,
                            I2C_CMD_REPEAT_START, I2C_CMD_WRITE_ID_READ, I2C_CMD_START_READ,
                            I2C_CMD_READ_DATA, I2C_CMD_DONE};
const I2CCTLCMD kWrite8[] = {I2C_CMD_START, I2C_CMD_WRITE_ID_WRITE, I2C_CMD_WRITE_ADDR_LSB,
                             I2C_CMD_WRITE_DATA, I2C_CMD_STOP, I2C_CMD_DONE};
const I2CCTLCMD kRead16[] = {I2C_CMD_START, I2C_CMD_WRITE_ID_WRITE, I2C_CMD_WRITE_ADDR_MSB,
                             I2C_CMD_WRITE_ADDR_LSB, I2C_CMD_REPEAT_START, I2C_CMD_WRITE_ID_READ,
                             I2C_CMD_START_READ, I2C_CMD_READ_DATA, I2C_CMD_DONE};
// The address goes out high byte first: 0x0123 is sent as 0x01, then 0x23.
const I2CCTLCMD kWrite16[] = {I2C_CMD_START, I2C_CMD_WRITE_ID_WRITE, I2C_CMD_WRITE_ADDR_MSB,
                              I2C_CMD_WRITE_ADDR_LSB, I2C_CMD_WRITE_DATA, I2C_CMD_STOP,
                              I2C_CMD_DONE};
// No address is sent, so the device reads on from its own current position. The STOP step repeats
// what the read step already did with the last byte.
const I2CCTLCMD kReadCurrent[] = {I2C_CMD_START, I2C_CMD_WRITE_ID_READ, I2C_CMD_START_READ,
                                  I2C_CMD_READ_DATA, I2C_CMD_STOP, I2C_CMD_DONE};

// ---- step functions ------------------------------------------------------------------------

// Polls for a free bus: the rounds left, 0 when it stayed busy for 65,536 reads.
UINT32 i2cWait(UINT32 reg)
{
    // Success returns at least 1, so 0 can mean failure alone. The loop polls without sleeping and
    // holds up its caller meanwhile.
    for (UINT32 rounds = 256; rounds > 0; rounds--)
        for (UINT32 n = 0; n < 256; n++)
            if (!(rd(reg, I2C_SR) & I2C_SR_MBB))
                return rounds;
    return 0;
}

CMD_FUNC_RET i2cFuncDone(I2C_REQ *, UINT32) { return CMD_FUNC_RET_DONE; }

// Writing the data register puts the byte on the bus. The sent mark makes bus_outcome check the
// acknowledgement at the next interrupt, and the list index moves on now so that the resume begins
// at the next step.
CMD_FUNC_RET send(I2C_REQ *req, UINT32 reg, UINT8 byte)
{
    wr(reg, I2C_DR, byte);
    req->sent = 1;
    return CMD_FUNC_RET_WAIT_INC;
}

CMD_FUNC_RET i2cFuncWriteIdRead(I2C_REQ *req, UINT32 reg)
{
    // The 7-bit id is shifted up and the low bit gives the direction: id 0x50 goes out as 0xA1 for
    // reading and 0xA0 for writing.
    return send(req, reg, (UINT8)(req->devId * 2 + 1));
}

CMD_FUNC_RET i2cFuncWriteIdWrite(I2C_REQ *req, UINT32 reg)
{
    return send(req, reg, (UINT8)(req->devId * 2));
}

CMD_FUNC_RET i2cFuncWriteAddrLsb(I2C_REQ *req, UINT32 reg)
{
    return send(req, reg, (UINT8)(req->devAddr & 0xFF));
}

CMD_FUNC_RET i2cFuncWriteAddrMsb(I2C_REQ *req, UINT32 reg)
{
    return send(req, reg, (UINT8)(req->devAddr >> 8));
}

// Stays on the same list entry until the data is used up. With length 3, three calls each send a
// byte and wait; the fourth finds 3 == 3 and moves on, after the last byte's acknowledgement has
// been checked. Length 0 moves on at once.
CMD_FUNC_RET i2cFuncWriteData(I2C_REQ *req, UINT32 reg)
{
    if (req->bytesXfered == req->length)
        return CMD_FUNC_RET_IMM_INC;
    wr(reg, I2C_DR, req->data[req->bytesXfered]);
    req->bytesXfered++;
    req->sent = 1;
    return CMD_FUNC_RET_WAIT;
}

CMD_FUNC_RET i2cFuncStartRead(I2C_REQ *req, UINT32 reg)
{
    UINT8 cr = rd(reg, I2C_CR);
    // With a single byte, the first reception is also the last, so the acknowledgement must be
    // withheld before it starts.
    if (req->length == 1)
        wr(reg, I2C_CR, (UINT8)((cr & 0xE7) | I2C_CR_TXAK));
    else
        wr(reg, I2C_CR, (UINT8)(cr & 0xEF));
    (void)rd(reg, I2C_DR);   // starts the first byte's reception
    // The next byte comes from the device and the acknowledge bit is then this side's own, so it
    // must not be taken for a refusal by the device.
    req->sent = 0;
    return CMD_FUNC_RET_WAIT_INC;
}

// Reading the data register takes one byte and starts the next, so control bits have to be set one
// byte ahead. With length 3, the first call takes byte 0, the second withholds the acknowledgement
// and takes byte 1, and the third issues the STOP and takes byte 2.
CMD_FUNC_RET i2cFuncReadData(I2C_REQ *req, UINT32 reg)
{
    if (req->length == 0)
        return CMD_FUNC_RET_IMM_INC;
    if (req->bytesXfered + 1 == req->length) {
        wr(reg, I2C_CR, (UINT8)(rd(reg, I2C_CR) & 0xC0));   // STOP before the last byte is taken
        req->data[req->bytesXfered++] = rd(reg, I2C_DR);
        return CMD_FUNC_RET_IMM_INC;
    }
    if (req->bytesXfered + 2 == req->length)
        wr(reg, I2C_CR, (UINT8)(rd(reg, I2C_CR) | I2C_CR_TXAK));
    req->data[req->bytesXfered++] = rd(reg, I2C_DR);
    return CMD_FUNC_RET_WAIT;
}

CMD_FUNC_RET i2cFuncAck(I2C_REQ *, UINT32) { return CMD_FUNC_RET_IMM_INC; }
CMD_FUNC_RET i2cFuncNak(I2C_REQ *, UINT32) { return CMD_FUNC_RET_IMM_INC; }

CMD_FUNC_RET i2cFuncStart(I2C_REQ *req, UINT32 reg)
{
    if (req->rStarted) {
        wr(reg, I2C_CR, (UINT8)(rd(reg, I2C_CR) | 0x34));
        return CMD_FUNC_RET_IMM_INC;
    }
    // START may only be issued on a free bus. No wait follows it, since the id byte sent by the
    // next step brings the interrupt.
    if (i2cWait(reg) == 0) {
        req->status = I2C_ERR_BUS_STUCK;
        return CMD_FUNC_RET_ERROR;
    }
    wr(reg, I2C_CR, (UINT8)((rd(reg, I2C_CR) & 0xCB) | 0x30));
    return CMD_FUNC_RET_IMM_INC;
}

// Starts again without a STOP, so the bus is not given up between sending the address and reading.
CMD_FUNC_RET i2cFuncRepeatStart(I2C_REQ *, UINT32 reg)
{
    wr(reg, I2C_CR, (UINT8)(rd(reg, I2C_CR) | 0x34));
    return CMD_FUNC_RET_IMM_INC;
}

CMD_FUNC_RET i2cFuncStop(I2C_REQ *req, UINT32 reg)
{
    if (!req->rStart)
        wr(reg, I2C_CR, (UINT8)(rd(reg, I2C_CR) & 0xC0));
    return CMD_FUNC_RET_IMM_INC;
}

typedef CMD_FUNC_RET (*CMD_FUNC_STEP)(I2C_REQ *, UINT32);
// Indexed directly by the command value, so the order here must follow the I2C_CMD_ numbering, and
// a new command needs its entry at the matching place.
const CMD_FUNC_STEP cmdFuncs[I2C_CMD_COUNT] = {
    i2cFuncDone,     i2cFuncWriteIdRead, i2cFuncWriteIdWrite, i2cFuncWriteAddrLsb,
    i2cFuncWriteAddrMsb, i2cFuncWriteData, i2cFuncStartRead, i2cFuncReadData,
    i2cFuncAck,      i2cFuncNak,         i2cFuncStart,        i2cFuncRepeatStart,
    i2cFuncStop,
};

// What the interrupt that resumes a request says about the byte before it; 0 when all is well.
UINT32 bus_outcome(I2C_REQ *req, UINT32 reg)
{
    UINT8 sr = rd(reg, I2C_SR);
    if (sr & I2C_SR_MAL) {
        // Lost arbitration is tested first and cleared here, so that it does not end the next
        // request as well.
        wr(reg, I2C_SR, (UINT8)(sr & ~(I2C_SR_MAL | I2C_SR_MIF)));
        return I2C_ERR_ARBITRATION;
    }
    if (req->sent && (sr & I2C_SR_RXAK))
        return I2C_ERR_NAK;
    return 0;
}

// ---- the controller's state machine --------------------------------------------------------

void ctlStateIdle(I2C_CTL_CTX *ctx, UINT32 event);
void ctlStateBusy(I2C_CTL_CTX *ctx, UINT32 event);
typedef void (*CTL_STATE)(I2C_CTL_CTX *, UINT32);
// Indexed by ctx->state, so idle has to be 0 and busy 1.
const CTL_STATE ctlState[2] = {ctlStateIdle, ctlStateBusy};

enum { EV_NEW_REQ = 1, EV_INTERRUPT = 2 };

// Ends the current request and starts the next. Both states call it with the controller marked
// idle, which lets the callback queue a transfer that starts immediately.
void ctlReqDone(I2C_CTL_CTX *ctx)
{
    I2C_REQ *req = &ctx->requests[ctx->currentReq];
    ctx->currentReq = (ctx->currentReq + 1) % I2C_NUM_REQS;
    I2C_DEV_INFO *dev = &ctx->devInfo[req->devId & 127];
    UINT32 status = req->status;
    if (req->devNotif != nullptr) {
        // a chain reports the first failure of the transfers queued without a callback
        if (status == 0)
            status = dev->chainError;
        dev->chainError = 0;
        I2CDEVNOTIF notif = req->devNotif;
        UINT32 key = req->reqKey;
        // The slot is cleared before the callback runs, so a transfer queued from inside it can
        // use the slot; that is why the callback and key are copied out first. The clearing also
        // resets index, byte count and status, which i2cAddReq relies on.
        memset(req, 0, sizeof *req);
        notif(dev->devKey, key, status);
    } else {
        // Only the first failure is kept. If two writes without a callback precede a third with
        // one, and the first is refused, the third's callback gets that error even when its own
        // transfer went well. A failure of its own takes precedence.
        if (status != 0 && dev->chainError == 0)
            dev->chainError = status;
        memset(req, 0, sizeof *req);
    }
    // If the callback has already started this request, the state is busy and the event is
    // ignored.
    if (ctx->requests[ctx->currentReq].type != I2C_XFER_NONE)
        ctlState[ctx->state](ctx, EV_NEW_REQ);
    else
        ctx->state = I2C_CTL_IDLE;
}

void ctlStateIdle(I2C_CTL_CTX *ctx, UINT32 event)
{
    if (event != EV_NEW_REQ)
        return;
    I2C_REQ *req = &ctx->requests[ctx->currentReq];
    if (req->type == I2C_XFER_NONE)
        return;
    // A result of 1 means a byte is under way and an interrupt will follow. Otherwise the request
    // is already over, for instance because the bus never came free, and it ends without passing
    // through busy.
    if (i2cProcessRequest(req, ctx->i2cReg) == 1)
        ctx->state = I2C_CTL_BUSY;
    else
        ctlReqDone(ctx);
}

void ctlStateBusy(I2C_CTL_CTX *ctx, UINT32 event)
{
    // A new request needs nothing here: it waits in the ring until ctlReqDone reaches it.
    if (event != EV_INTERRUPT)
        return;
    I2C_REQ *req = &ctx->requests[ctx->currentReq];
    if (i2cProcessRequest(req, ctx->i2cReg) == 1)
        return;
    // Idle must be set first. ctlReqDone passes the next request to the current state, and the
    // busy state would drop that event and leave the ring standing.
    ctx->state = I2C_CTL_IDLE;
    ctlReqDone(ctx);
}

bool live_ctl(const I2C_CTL_CTX *ctx)
{
    return ctx != nullptr && ctx->id == I2C_CTL_ID;
}

I2CCTX *ctx_from_key(UINT32 key)
{
    if (key == 0 || !plat_ram_contains(key, sizeof(I2CCTX)))
        return nullptr;
    return static_cast<I2CCTX *>(plat_ram_ptr(key));
}

}  // namespace

// Indexed by transfer kind: none, read, write, read from the current position. The 16-bit table
// keeps the same order.
extern "C" const I2CCTLCMD *const i2cCmds8[I2C_NUM_XFER_KINDS] = {kNone, kRead8, kWrite8,
                                                                  kReadCurrent};
extern "C" const I2CCTLCMD *const i2cCmds16[I2C_NUM_XFER_KINDS] = {kNone, kRead16, kWrite16,
                                                                   kReadCurrent};

// Returns 1 while the request waits for an interrupt and 0 when it is over; req->status then tells
// success (0) from failure.
extern "C" UINT32 i2cProcessRequest(I2C_REQ *req, UINT32 i2cReg)
{
    // Index 0 means the request has not begun, so there is no byte to judge. Each wait leaves the
    // index above 0, because START moves on without waiting.
    if (req->cmdIdx != 0) {
        // resumed by the controller's interrupt: the byte just moved must have gone well
        UINT32 fault = bus_outcome(req, i2cReg);
        if (fault != 0) {
            req->status = fault;
            // After a refused byte this side still holds the bus and has to release it. After lost
            // arbitration another master has it, so no STOP is sent.
            if (fault == I2C_ERR_NAK)
                wr(i2cReg, I2C_CR, (UINT8)(rd(i2cReg, I2C_CR) & 0xC0));   // STOP
            return 0;
        }
    }
    for (;;) {
        // A request without a list finishes at once with status 0.
        I2CCTLCMD cmd = req->commands != nullptr ? req->commands[req->cmdIdx] : I2C_CMD_DONE;
        CMD_FUNC_RET r = cmd < I2C_CMD_COUNT ? cmdFuncs[cmd](req, i2cReg) : CMD_FUNC_RET_DONE;
        switch (r) {
        case CMD_FUNC_RET_WAIT: return 1;
        case CMD_FUNC_RET_WAIT_INC: req->cmdIdx++; return 1;
        case CMD_FUNC_RET_IMM_INC: req->cmdIdx++; req->sent = 0; break;
        default: return 0;
        }
    }
}

extern "C" I2C_CTL_CTX *i2cCreate(UINT32 bus)
{
    if (bus != 1 && bus != 2)
        return nullptr;
    I2C_CTL_CTX *ctx = static_cast<I2C_CTL_CTX *>(mem_alloc_z(sizeof(I2C_CTL_CTX), MEM_TYPE_GENERAL));
    if (ctx == nullptr)
        return nullptr;
    ctx->id = I2C_CTL_ID;
    ctx->bus = bus;
    ctx->i2cReg = qzspec_getM8568Base() + M8568_I2C_OFF(bus);
    // Turns on the controller and its interrupt, without which a transfer would stop at its first
    // wait.
    wr(ctx->i2cReg, I2C_CR, I2C_CR_MEN | I2C_CR_MIEN);
    ctx->state = I2C_CTL_IDLE;
    return ctx;
}

extern "C" UINT32 i2cCtlRegisterDev(I2C_CTL_CTX *i2cKey, UINT32 devKey, UINT32 devId,
                                    I2CCMDTABLE ctlCmds)
{
    if (!live_ctl(i2cKey))
        return I2C_ERR_CTL;
    if (devId < 1 || devId >= I2C_NUM_DEVS)
        return I2C_ERR_ADDRESS;
    // A key of 0 marks a free address, so a device has to register with a nonzero key for its
    // transfers to be accepted.
    if (i2cKey->devInfo[devId].devKey != 0)
        return I2C_ERR_DUPLICATE;
    i2cKey->devInfo[devId].devKey = devKey;
    i2cKey->devInfo[devId].ctlCmds = ctlCmds;
    return 0;
}

// A return of 0 means queued, not completed. The callback can run before this call returns if the
// transfer fails at START. Only the data pointer is stored, so the buffer must stay valid until
// the transfer ends.
extern "C" UINT32 i2cAddReq(I2C_CTL_CTX *ctx, UINT32 reqKey, I2CDEVNOTIF devNotif,
                            UINT32 command, UINT32 devId, UINT32 devAddr, UINT8 *data, UINT32 len)
{
    if (!live_ctl(ctx))
        return I2C_ERR_CTL;
    if (devId >= I2C_NUM_DEVS || ctx->devInfo[devId].devKey == 0 ||
        ctx->devInfo[devId].ctlCmds == nullptr || command >= I2C_NUM_XFER_KINDS)
        return I2C_ERR_ADDRESS;
    I2C_REQ *req = &ctx->requests[ctx->nextAvailReq];
    if (req->type != I2C_XFER_NONE)
        return I2C_ERR_RING_FULL;
    // Adding the ring size before subtracting 1 keeps the unsigned index from wrapping: from slot
    // 0 the previous one is the last.
    I2C_REQ *prev = &ctx->requests[(ctx->nextAvailReq + I2C_NUM_REQS - 1) % I2C_NUM_REQS];
    if (prev->type != I2C_XFER_NONE)
        prev->rStart = 0;   // every request runs with its own START and STOP
    req->rStarted = 0;
    req->reqKey = reqKey;
    req->length = (UINT16)len;
    req->devAddr = (UINT16)devAddr;
    req->devNotif = devNotif;
    req->data = data;
    req->type = (UINT16)command;
    req->devId = (UINT8)devId;
    req->commands = ctx->devInfo[devId].ctlCmds[command];
    ctx->nextAvailReq = (ctx->nextAvailReq + 1) % I2C_NUM_REQS;
    ctlState[ctx->state](ctx, EV_NEW_REQ);
    return 0;
}

extern "C" UINT32 i2cCtlReadDev(I2C_CTL_CTX *ctlKey, UINT32 reqKey, I2CDEVNOTIF devNotif,
                                UINT32 devId, UINT32 devAddr, UINT8 *data, UINT32 len)
{
    return i2cAddReq(ctlKey, reqKey, devNotif, I2C_XFER_READ, devId, devAddr, data, len);
}

extern "C" UINT32 i2cCtlWriteDev(I2C_CTL_CTX *ctlKey, UINT32 reqKey, I2CDEVNOTIF devNotif,
                                 UINT32 devId, UINT32 devAddr, UINT8 *data, UINT32 len)
{
    return i2cAddReq(ctlKey, reqKey, devNotif, I2C_XFER_WRITE, devId, devAddr, data, len);
}

extern "C" void i2cHwServiceIRQ(void *userKey)
{
    I2C_CTL_CTX *ctx = static_cast<I2C_CTL_CTX *>(userKey);
    if (live_ctl(ctx))
        ctlState[ctx->state](ctx, EV_INTERRUPT);
    // Unmasked only after the step has run, to undo the masking in i2cIsr. It happens even for a
    // context that fails the check, or the interrupt would stay off.
    hwisr_enableint(HWISR_I2C);
}

// ---- interrupt layer -----------------------------------------------------------------------

extern "C" I2CCTX *i2cLev1Define(I2CCONFIG *config)
{
    I2CCTX *ctx = static_cast<I2CCTX *>(mem_alloc_z(sizeof(I2CCTX), MEM_TYPE_GENERAL));
    if (ctx == nullptr)
        return nullptr;
    ctx->id = I2C_CTX_ID;
    // The configuration is copied. Without one the register addresses stay 0 and the handler skips
    // each controller.
    if (config != nullptr)
        ctx->i2cCfg = *config;
    UINT32 st = register_isr(i2cIsr, plat_ram_addr(ctx), HWISR_I2C);
    if (st != 0) {
        rko_log("i2cLev1Define", "Error: 0x%08X Registering ISR", st);
        free_mem(ctx);
        return nullptr;
    }
    return ctx;
}

extern "C" UINT32 i2cLev1Enable(I2CCTX *h)
{
    if (h == nullptr || h->id != I2C_CTX_ID)
        return I2C_ERR_HANDLE;
    h->I2CFlags |= I2C_FLAG_INT_ENABLED;
    hwisr_enableint(HWISR_I2C);
    return 0;
}

extern "C" UINT32 i2cLev1Disable(I2CCTX *h)
{
    if (h == nullptr || h->id != I2C_CTX_ID)
        return I2C_ERR_HANDLE;
    h->I2CFlags &= ~I2C_FLAG_INT_ENABLED;
    hwisr_disableint(HWISR_I2C);
    return 0;
}

extern "C" UINT32 i2cLev1Destroy(I2CCTX *h)
{
    if (h == nullptr || h->id != I2C_CTX_ID)
        return I2C_ERR_HANDLE;
    if (h->I2CFlags & I2C_FLAG_INT_ENABLED)
        i2cLev1Disable(h);
    UINT32 st = unregister_isr(plat_ram_addr(h), HWISR_I2C);
    if (st != 0) {
        rko_log("i2cLev1Destroy", "Error: 0x%08X Unregistering ISR", st);
        // If the handler can't be unregistered, the context is kept, since it could still be
        // called with this key.
        return st;
    }
    // Changing the id before the release makes the block fail the I2C_CTX_ID check if an old
    // handle is used while the memory still holds it.
    h->id = RKO_ID('@', 'I', '2', 'C');
    free_mem(h);
    return 0;
}

extern "C" void i2cIsr(UINT32 ISRKey)
{
    I2CCTX *ctx = ctx_from_key(ISRKey);
    if (ctx == nullptr) {
        vsockSystemError(0, I2C_ERR_HANDLE, "i2cISR", "NULL Context Passed");
        return;
    }
    if (ctx->id != I2C_CTX_ID) {
        vsockSystemError(0, I2C_ERR_HANDLE, "i2cISR", "INVALID Context Passed");
        return;
    }
    for (I2CCTLCFG &c : ctx->i2cCfg.ctlCfg) {
        if (c.i2cReg == 0)
            continue;
        UINT8 sr = rd(c.i2cReg, I2C_SR);
        if (!(sr & I2C_SR_MIF))
            continue;
        // Only the interrupt flag is cleared. A lost-arbitration flag is written back as read, so
        // that bus_outcome still finds it when the task resumes the request.
        wr(c.i2cReg, I2C_SR, (UINT8)(sr & ~I2C_SR_MIF));
        // Masked until i2cHwServiceIRQ has handled the step.
        hwisr_disableint(HWISR_I2C);
        if (c.svcEvt != nullptr)
            task_triggerevt(c.svcEvt);
    }
}
