// "$eeprom": console access to the boot and board EEPROMs through their I2C device resources,
// answers printed as hex dumps, and the set's two board commands (reset, MSI).
#include <stdio.h>
#include <string.h>

#include "plat/be.h"
#include "plat/dev.h"
#include "plat/ram.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/cmd.h"
#include "rko/gpmem.h"
#include "rko/i2c.h"
#include "rko/kcmd.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/qzspec.h"
#include "rko/svcq.h"
#include "rko/vsock.h"

namespace {

// Console reads of the EEPROMs run as an asynchronous exchange over one VSOCK per device. The task
// creates the message pool, registers the commands, opens a resource for each table row and then
// serves its queue for good. A read command fills a message and sends it; the answer arrives later
// in the notification callback, which prints it and returns the message to the pool. All of this
// meets in the shared control block, whose list holds the devices that can still be read.
struct EEPROM_RES_DEF {
    UINT32 resType;
    const char *resName;
};

// The row with type 0 ends the table, so no real resource type may be 0. Each opened resource
// keeps a pointer to its row.
const EEPROM_RES_DEF eepromResDef[] = {
    {I2C_RESTYPE_BOOT_EEPROM, "Boot_EEPROM"},
    {I2C_RESTYPE_BOARD_EEPROM, "Board_EEPROM"},
    {0, nullptr},
};

// One per opened device. Its board address is the attach key the VSOCK layer hands back with each
// notification.
struct EEPROM_RES {
    GPLQLINKS listElem;
    const EEPROM_RES_DEF *resDef;
    UINT32 vsock;
    UINT32 txFails;
    // Holds the latest reason only, while txFails keeps counting. Depending on the failure it is a
    // status code, a message type or a function code.
    UINT32 txFailReason;
};

struct EEPROM_CTL {
    void *resMsgPool;
    GPLQ resList;
};

// Stays null until the message pool exists, so a read that comes earlier finds no resource instead
// of a half-built control block.
EEPROM_CTL *eepromctl;

// cmdMatchName lists the accepted names from the first row
const CMD_VALUEMAP eeprom_cmd_device_match[] = {
    {0xFFFFFFFFu, "BOOT|BOARD"}, {I2C_RESTYPE_BOOT_EEPROM, "boot"},
    {I2C_RESTYPE_BOARD_EEPROM, "board"}, {0, nullptr},
};

// Turns an attach key back into its resource. A key of 0, or one whose structure would not lie
// wholly in board RAM, gives null, and callers have to cope with that.
EEPROM_RES *res_of_key(UINT32 key)
{
    if (key == 0 || !plat_ram_contains(key, sizeof(EEPROM_RES)))
        return nullptr;
    return static_cast<EEPROM_RES *>(plat_ram_ptr(key));
}

EEPROM_RES *find_res(UINT32 type)
{
    if (eepromctl == nullptr)
        return nullptr;
    // The list links point at whole elements and not at their link fields, so head and flink are
    // cast directly. A device whose attach failed has been taken off the list and is no longer
    // found.
    for (EEPROM_RES *r = static_cast<EEPROM_RES *>(eepromctl->resList.head); r != nullptr;
         r = static_cast<EEPROM_RES *>(r->listElem.flink))
        if (r->resDef->resType == type)
            return r;
    return nullptr;
}

void fail(EEPROM_RES *r, UINT32 reason)
{
    if (r != nullptr) {
        r->txFails++;
        r->txFailReason = reason;
    }
}

// Prints the block in rows of 16 bytes, in hex and as text. An answer with no bytes counts as an
// error, and one of a different length than requested is still shown after a warning.
void dump(const UINT8 *m)
{
    UINT32 offset = be_get32(m + QZSDC_OFF_OFFSET);
    UINT32 count = be_get32(m + QZSDC_OFF_COUNT);
    UINT32 actual = be_get32(m + QZSDC_OFF_ACTUAL);
    if (actual == 0) {
        cmdPrintf("ERROR: Read of zero bytes from EEPROM");
        return;
    }
    if (actual > QZSDC_BLOCK_LEN)
        actual = QZSDC_BLOCK_LEN;   // never beyond the block, whatever the answer says
    if (actual != count)
        cmdPrintf("WARNING: Read %u bytes from EEPROM when %u bytes requested", actual, count);
    // The raw flag travels in the same argument as the length. Memory obtained here is given back
    // by cmdGetDone at the end, so a return added between the two must release it as well.
    const UINT8 *block = static_cast<const UINT8 *>(
        cmdGetMem(const_cast<UINT8 *>(m + QZSDC_OFF_BLOCK), actual | CMD_MEM_RAW));
    if (block == nullptr) {
        cmdPrintf("Unable to get memory at address 0x%08X", plat_ram_addr(m + QZSDC_OFF_BLOCK));
        return;
    }
    cmdPrintf("Dumping eeprom address [0x%08X]...", offset);
    for (UINT32 line = 0; line < actual; line += 16) {
        // A full row takes 6 characters of address and 16 * 3 of hex, 54 in all, and the text
        // column 16 more, so the buffers hold it with their terminators.
        char hex[64], chars[20];
        // Only the low byte of the address is shown: a dump from 0x120 labels its second row 0x30.
        // The heading carries the full offset.
        int n = snprintf(hex, sizeof hex, "0x%02X: ", (offset + line) & 0xFF);
        UINT32 k = 0;
        for (; k < 16 && line + k < actual; k++) {
            UINT8 b = block[line + k];
            n += snprintf(hex + n, sizeof hex - (size_t)n, "%02X ", b);
            chars[k] = b >= 0x20 && b <= 0x7D ? (char)b : '.';
        }
        chars[k] = '\0';
        // A short last row is filled with blanks so the text column lines up. With 20 bytes the
        // second row has 4 values and 12 blanks of three characters.
        for (; k < 16; k++)
            n += snprintf(hex + n, sizeof hex - (size_t)n, "   ");
        char out[96];
        snprintf(out, sizeof out, "%s| %16s", hex, chars);
        cmdPrintf("%s", out);
    }
    cmdGetDone(const_cast<UINT8 *>(block));
}

void write_answer(const UINT8 *m)
{
    UINT32 count = be_get32(m + QZSDC_OFF_COUNT);
    UINT32 actual = be_get32(m + QZSDC_OFF_ACTUAL);
    if (actual == 0) {
        cmdPrintf("ERROR: WRite of zero bytes to EEPROM");
        return;
    }
    // A partial write gives both lines: with 16 bytes requested and 8 written, the warning comes
    // first and then the success line for 8.
    if (actual != count)
        cmdPrintf("WARNING: Wrote %u bytes to EEPROM when %u bytes requested", actual, count);
    cmdPrintf("%u bytes successfully written to EEPROM at offset 0x%X", actual,
              be_get32(m + QZSDC_OFF_OFFSET));
}

// The tests run from the outside in: transport status, then presence and length, then message
// type, then function. No field is read until the message is known to be long enough to contain
// it. The resource may be null, which only means that no failure is counted.
void tx_complete(EEPROM_RES *r, RXTXD *rx, UINT32 status)
{
    const UINT8 *m = rx != nullptr ? rx->pData : nullptr;
    if (status != 0) {
        fail(r, status);
        cmdPrintf("TX COMPLETE Error 0x%08X", status);
    } else if (m == nullptr || rx->length < QZSDC_MSG_LEN) {
        fail(r, 0);
        cmdPrintf("TX COMPLETE not a response (msgtype=0x%X)", 0u);
    } else if (be_get32(m + QZSDC_OFF_MSGTYPE) != QZSDC_RESPONSE) {
        fail(r, be_get32(m + QZSDC_OFF_MSGTYPE));
        cmdPrintf("TX COMPLETE not a response (msgtype=0x%X)", be_get32(m + QZSDC_OFF_MSGTYPE));
    } else {
        UINT32 func = be_get32(m + QZSDC_OFF_MSGFUNC);
        if (func == QZSDC_FUNC_READ) {
            dump(m);
        } else if (func == QZSDC_FUNC_WRITE) {
            write_answer(m);
        } else {
            fail(r, func);
            cmdPrintf("TX COMPLETE unknown response (msgfunc=0x%X)", func);
        }
    }
    console_flush();
}

// The callback owns the message it is given. All cases break to the single release at the end, so
// none of them may free rx, keep it or return early.
void eepromVSockNotif(UINT32 attachKey, UINT32 notifType, RXTXD *rx, UINT32 status)
{
    static const char fn[] = "eepromVSockNotif";
    EEPROM_RES *r = res_of_key(attachKey);
    switch (notifType) {
    case VSOCK_NOTIF_ATTACHED: {
        if (r == nullptr)
            break;
        if (status != 0) {
            // the device is not there: reads of it are answered as for a missing resource
            if (status != VSOCK_ERR_RESTYPE && status != VSOCK_ERR_NO_RESOURCE)
                rko_log(fn, "error 0x%08X attaching to %s resource", status, r->resDef->resName);
            // Once unlinked, the device can't be found by find_res, and a later read reports that
            // its resource can't be located.
            del_elem(r, &eepromctl->resList, offsetof(EEPROM_RES, listElem));
            break;
        }
        // Enabling has to wait for a successful attach. If it fails, the device stays on the list
        // and a read still tries to send.
        UINT32 st = vsockEnable(r->vsock, 0);
        if (st != 0)
            rko_log(fn, "error 0x%08X enabling VSOCK %s", st, r->resDef->resName);
        break;
    }
    case VSOCK_NOTIF_TXCOMPLETE: tx_complete(r, rx, status); break;
    case VSOCK_NOTIF_RX: rko_log(fn, "RX NOTIF {RXTXD:0x%08X}", rxtxd_handle(rx)); break;
    case VSOCK_NOTIF_ENABLED: break;
    default: rko_log(fn, "Unknown notif type [0x%X]", notifType); break;
    }
    if (rx != nullptr)
        rxtxd_deallocate(rx);
}

// Offset and count are optional and default to 0 and one full block. Both are checked here because
// eeprom_read_bytes passes them on as they are.
void eeprom_cmd_read(void *cmd)
{
    if (cmdIsSnapshot(1))
        return;
    CMD_TOKEN *dev = kcmd::param(cmd, 1), *off = kcmd::param(cmd, 2), *cnt = kcmd::param(cmd, 3);
    UINT32 type = 0;
    if (dev == nullptr || cmdMatchName("deviceType", dev->name, eeprom_cmd_device_match, &type) != 0)
        return;
    UINT32 offset = 0, count = QZSDC_BLOCK_LEN;
    if (off != nullptr) {
        if (!kcmd::is_number(off)) {
            cmdPrintf("ERROR: Expecting a numeric offset");
            return;
        }
        offset = off->value;
    }
    if (cnt != nullptr) {
        if (!kcmd::is_number(cnt)) {
            cmdPrintf("ERROR: Expecting a numeric byte count");
            return;
        }
        count = cnt->value;
    }
    // One message carries one block, so a longer read can't be answered in a single exchange.
    if (count > QZSDC_BLOCK_LEN) {
        cmdPrintf("ERROR: Byte count %u is beyond the %u-byte block", count, QZSDC_BLOCK_LEN);
        return;
    }
    // The I2C layer keeps 16 bits of the device address, so 0x10000 would silently read from 0.
    if (offset > 0xFFFF) {
        cmdPrintf("ERROR: Offset 0x%X is beyond the device's 16-bit addresses", offset);
        return;
    }
    eeprom_read_bytes(type, offset, count);
}

void eeprom_cmd_reset(void *)
{
    // Read, OR and write back, so the other bits of the register keep their values.
    writeByte(qzGetCPLD() + QZ9_CPLD_OFF(mpcReset),
              (UINT8)(readByte(qzGetCPLD() + QZ9_CPLD_OFF(mpcReset)) | QZ9_MPCRESET_RESET));
}

void eeprom_cmd_msi(void *cmd)
{
    CMD_TOKEN *idx = kcmd::param(cmd, 1);
    if (!kcmd::is_number(idx)) {
        cmdPrintf("Expecting index of MSI.");
        return;
    }
    if (idx->value > 7) {
        cmdPrintf("MSI index must be 0 - 7.");
        return;
    }
    UINT32 msiir = idx->value * 0x20;
    cmdPrintf("MSI index is %d, msiir = 0x%08X.", (int)idx->value, msiir);
    plat_reg_write32(qzspec_getM8568Base() + PIC_MSIIR, msiir);
}

const CMD_DETAILS eeprom_read_details = {{
    "where",
    "  <deviceName> = name of EEPROM device to read",
    "                 BOARD - QZ board information EEPROM",
    "                 BOOT  - boot code EEPROM",
    "",
    "  <offset>     = byte offset to read from",
    "                 DEFAULT=0",
    "",
    "  <count>      = number of bytes to read",
    "                 DEFAULT=256",
    nullptr,
}};

// The first row names the set and the KW_END row closes it. The defaults in the help text above
// have to match those in eeprom_cmd_read.
CMD_KEYWORD eeprom_cmd_set[] = {
    {"eeprom", nullptr, KW_SET, 0, 0, nullptr, "EEPROM Access Command Set", nullptr},
    {"read", "<deviceName> [ <offset> [ <count> ] ]", KW_CMD, 1, 0, eeprom_cmd_read,
     "Read a block of data from an EEPROM", &eeprom_read_details},
    {"reset", nullptr, KW_CMD, 0, 0, eeprom_cmd_reset, "reset the board", nullptr},
    {"msi", "<MSI index>", KW_CMD, 1, 0, eeprom_cmd_msi, "generate message signaled interrupt",
     nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 eeprom_cmds(void)
{
    cmdAddSet(eeprom_cmd_set);
    return 0;
}

// Returns once the request is sent; the data is printed later by the notification callback. A
// message accepted by vsockTx comes back through that callback, while one that was refused is
// released here.
extern "C" void eeprom_read_bytes(UINT32 deviceType, UINT32 offset, UINT32 count)
{
    EEPROM_RES *r = find_res(deviceType);
    if (r == nullptr) {
        cmdPrintf("ERROR: unable to locate resource for device type 0x%X", deviceType);
        return;
    }
    RXTXD *rx = rxtxd_allocate(eepromctl->resMsgPool);
    if (rx == nullptr) {
        cmdPrintf("ERROR: unable to allocate SDC message");
        return;
    }
    // Clearing the message also sets the actual count to 0, which dump reports as a failed read
    // unless the answer fills it in.
    memset(rx->pData, 0, QZSDC_MSG_LEN);
    be_put32(rx->pData + QZSDC_OFF_MSGFUNC, QZSDC_FUNC_READ);
    be_put32(rx->pData + QZSDC_OFF_MSGTYPE, QZSDC_REQUEST);
    be_put32(rx->pData + QZSDC_OFF_COUNT, count);
    be_put32(rx->pData + QZSDC_OFF_OFFSET, offset);
    rx->length = QZSDC_MSG_LEN;
    UINT32 st = vsockTx(r->vsock, rx, 0);
    if (st != 0) {
        fail(r, st);
        cmdPrintf("ERROR 0x%08X sending EEPROM read request", st);
        rxtxd_deallocate(rx);
    }
}

extern "C" void tsk_eeprom(void)
{
    static const char fn[] = "tsk_eeprom";
    EEPROM_CTL *ctl = static_cast<EEPROM_CTL *>(mem_alloc_z(sizeof(EEPROM_CTL), MEM_TYPE_GENERAL));
    if (ctl == nullptr) {
        rko_log(fn, "unable to allocate control context");
        // The code below uses ctl without another test, so this hold must not return.
        rko_task_hold(nullptr, nullptr);
    }
    char poolName[] = "$eeprom ResMsg";
    UINT32 st = rxtxd_pool_create(&ctl->resMsgPool, QZSDC_MSG_LEN, nullptr, poolName);
    if (st != 0) {
        rko_log(fn, "Creating EEPROM access RXTXD pool Error: 0x%08X", st);
        rko_task_hold(nullptr, nullptr);
    }
    // Published only now that the pool exists, and before the commands are registered, because a
    // read allocates from that pool.
    eepromctl = ctl;
    eeprom_cmds();
    for (const EEPROM_RES_DEF *d = eepromResDef; d->resType != 0; d++) {
        EEPROM_RES *r = static_cast<EEPROM_RES *>(mem_alloc_z(sizeof(EEPROM_RES), MEM_TYPE_GENERAL));
        if (r == nullptr) {
            rko_log(fn, "unable to allocate resource control context for %s", d->resName);
            // A failure for one device skips only that one; the other can still be opened.
            continue;
        }
        r->resDef = d;
        char name[VSOCK_NAME_LEN];
        snprintf(name, sizeof name, "eepromRes[%s]", d->resName);
        RESADDR addr;
        memset(&addr, 0, sizeof addr);
        addr.flags = RESA_SINGLEADDR;
        addr.demuxAddr[0].demuxValue = 0;
        addr.demuxAddr[0].flags = DEMUX_VALUE_USED;
        // The resource's address goes in as the attach key, which res_of_key later turns back into
        // a pointer. On failure r was not yet on the list, so freeing it is enough.
        if (vsockOpenResource(fn, name, d->resType, d->resName, plat_ram_addr(r), &addr,
                              eepromVSockNotif, &r->vsock) != 0) {
            free_mem(r);
            continue;
        }
        ins_tail(r, &ctl->resList, offsetof(EEPROM_RES, listElem));
    }
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
