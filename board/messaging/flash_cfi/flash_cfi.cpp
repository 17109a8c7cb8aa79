// CFI flash access: addressing, query reads, detection, status polling and the program and
// erase command sequences of the Intel-style and AMD-style command sets.
#include <string.h>

#include "flash_int.h"
#include "plat/dev.h"
#include "plat/regmap/cfi_flash.h"
#include "rko/klog.h"

// Drives a CFI NOR flash through memory-mapped accesses, with one shared state behind the whole
// driver. qzFlashDetectCFI has to run before any program or erase: it finds the bus width and
// fills in the command set, the time-outs and the sector table they depend on. Program and erase
// send the sequence of the detected command set, then go through qzFlashFullStatusCheck, which
// polls the sector, turns status bits into an error code and puts an Intel-style device back in
// read mode. Plain reads (flag 0) work without detection, but return flash contents only while the
// device is in read mode.
QZFLASH_STATE qzflash;

namespace {

const char kFn[] = "qzflash";

bool intel_style(void)
{
    return qzflash.info.vendor == CFI_CMDSET_INTEL_EXT || qzflash.info.vendor == CFI_CMDSET_INTEL_STD;
}

bool amd_style(void)
{
    return qzflash.info.vendor == CFI_CMDSET_AMD_STD || qzflash.info.vendor == CFI_CMDSET_AMD_EXT;
}

// A width of 0, as before detection or after a failed one, counts as 1, so the division by the
// width in qzFlashCfiWriteBuffer stays defined.
UINT32 width(void)
{
    return qzflash.info.busWidth != 0 ? qzflash.info.busWidth : 1;
}

// Within the sector holding the offset, device addresses are scaled by the bus width.
UINT32 cmd_address(UINT32 addrOffset)
{
    // With width 4, offset 0x10 in sector 0 becomes base + 0x40. A sector's own start offset comes
    // out unscaled, so sector_cmd can pass it as it is.
    UINT32 start = qzflash.desc.sectorStartOffset[qzFlashFindSector(addrOffset)];
    if (start > addrOffset)
        start = 0;
    return qzflash.base + start + (addrOffset - start) * width();
}

UINT32 read_bus(UINT32 addr)
{
    switch (width()) {
    case 1:
        return plat_reg_read8(addr);
    case 2:
        return plat_reg_read16(addr);
    default:
        return plat_reg_read32(addr);
    }
}

// The sector's status register (last byte lane).
UINT8 read_status(UINT32 sector)
{
    return (UINT8)read_bus(cmd_address(qzflash.desc.sectorStartOffset[sector]));
}

void sector_cmd(UINT32 sector, UINT32 cmd)
{
    qzFlashWrite(qzflash.desc.sectorStartOffset[sector], cmd, 1);
}

// An AMD-style device takes a program, buffer or erase command only after these two cycles, in
// this order, so no other flash write may come between them and the command.
void amd_unlock(void)
{
    UINT32 u1 = width() == 1 ? CFI_AMD_UNLOCK1_X8 : CFI_AMD_UNLOCK1;
    UINT32 u2 = width() == 1 ? CFI_AMD_UNLOCK2_X8 : CFI_AMD_UNLOCK2;
    qzFlashWrite(u1, CFI_AMD_UNLOCK_DATA1, 1);
    qzFlashWrite(u2, CFI_AMD_UNLOCK_DATA2, 1);
}

void amd_cmd(UINT32 cmd)
{
    qzFlashWrite(width() == 1 ? CFI_AMD_UNLOCK1_X8 : CFI_AMD_UNLOCK1, cmd, 1);
}

// One bus word of the source, big-endian; bytes past `len` are 0xFF (left erased).
UINT32 bus_word(const UINT8 *src, UINT32 at, UINT32 len)
{
    UINT32 v = 0;
    // With width 4 and len 5, the word at 4 is src[4] followed by three 0xFF bytes. Programming
    // can only clear bits, so the filler changes nothing in flash.
    for (UINT32 i = 0; i < width(); i++)
        v = v << 8 | (at + i < len ? src[at + i] : 0xFFu);
    return v;
}

// Polls until the device is ready; the last status read in *sr (Intel style).
UINT32 wait_ready(UINT32 sector, UINT32 timeout, UINT8 *sr)
{
    if (timeout == 0)
        timeout = 5;
    *sr = CFI_SR_READY;
    if (!intel_style())
        return 0;  // AMD style: no toggle-bit polling, ready at once
    // The limit is a number of polls, not a clock reading; the 64-bit product keeps a long erase
    // time-out from wrapping. After a time-out *sr still holds the last status, so the caller can
    // look at its error bits.
    for (uint64_t polls = (uint64_t)timeout * QZFLASH_POLLS_PER_MS; polls > 0; polls--) {
        *sr = read_status(sector);
        if (*sr & CFI_SR_READY)
            return 0;
    }
    return QZFLASH_ERR_TIMEOUT;
}

// CFI stores time-outs and buffer size as powers of two: 10 gives 1024. Exponents of 32 and up do
// not fit and give 0, which wait_ready replaces with its default when it arrives as a time-out.
UINT32 exponent(UINT32 q)
{
    UINT32 n = q & 0x3F;
    return n >= 32 ? 0 : 1u << n;
}

// Rounds up so that a short time-out never becomes 0: 1 us gives 1 ms, 2000 us gives 2 ms.
UINT32 us_to_ms(uint64_t us)
{
    uint64_t ms = (us + 999) / 1000;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : (UINT32)ms;
}

}  // namespace

// Relies on the start offsets rising through the table. The last start not above the offset wins,
// so an offset past the end gives the last sector, and an empty table gives 0.
extern "C" UINT32 qzFlashFindSector(UINT32 addrOffset)
{
    UINT32 found = 0;
    for (UINT32 i = 0; i < qzflash.desc.numSectors && i < QZFLASH_MAX_SECTORS; i++) {
        if (qzflash.desc.sectorStartOffset[i] > addrOffset)
            break;
        found = i;
    }
    return found;
}

extern "C" UINT8 qzFlashRead8(UINT32 addrOffset, UINT32 flags)
{
    // Query and status bytes sit in the last byte lane: with width 4, query offset 0x10 is read at
    // base + 0x43.
    if (flags == 1)
        return plat_reg_read8(cmd_address(addrOffset) + width() - 1);
    return plat_reg_read8(qzflash.base + addrOffset);
}

extern "C" UINT16 qzFlashRead16(UINT32 addrOffset, UINT32 flags)
{
    // Query data is little-endian, one byte per device address: 0x01 followed by 0x00 gives
    // 0x0001.
    if (flags == 1)
        return (UINT16)(qzFlashRead8(addrOffset + 1, 1) * 256 + qzFlashRead8(addrOffset, 1));
    return plat_reg_read16(qzflash.base + addrOffset);
}

extern "C" UINT32 qzFlashRead32(UINT32 addrOffset, UINT32 flags)
{
    // The first halfword lands in the upper half, unlike a full little-endian read; the region
    // decoding in qzFlashDetectCFI counts on this.
    if (flags == 1)
        return (UINT32)qzFlashRead16(addrOffset, 1) * 65536u + qzFlashRead16(addrOffset + 2, 1);
    return plat_reg_read32(qzflash.base + addrOffset);
}

extern "C" UINT32 qzFlashWrite(UINT32 addrOffset, UINT32 writedata, UINT32 flag)
{
    // The flag changes the address alone: commands use scaled device addresses, data uses plain
    // byte offsets. The value is cut to the bus width in both cases.
    UINT32 addr = flag == 1 ? cmd_address(addrOffset) : qzflash.base + addrOffset;
    switch (width()) {
    case 1:
        plat_reg_write8(addr, (UINT8)writedata);
        break;
    case 2:
        plat_reg_write16(addr, (UINT16)writedata);
        break;
    default:
        plat_reg_write32(addr, writedata);
        break;
    }
    // Keeps command cycles in order and ahead of the status reads that follow them.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    return 0;
}

extern "C" UINT8 qzFlashSet(UINT32 addrOffset, UINT8 cmd)
{
    // All bits of cmd must be set for a 1, so a cmd of 0 also gives 1.
    UINT8 status = (UINT8)read_bus(cmd_address(addrOffset));
    return (status & cmd) == cmd ? 1 : 0;
}

extern "C" UINT8 qzFlashBusy(UINT32 sector)
{
    if (!intel_style())
        return 0;
    return (read_status(sector) & CFI_SR_READY) == 0 ? 1 : 0;
}

extern "C" void qzFlashReset(void)
{
    // Both families get their read-array command: an Intel-style device left in query or status
    // mode would read back its status instead of its contents.
    if (amd_style())
        qzFlashWrite(0, CFI_AMD_RESET, 1);
    else
        qzFlashWrite(0, CFI_INTEL_READ_ARRAY, 1);
}

// Looks at readiness alone and ignores the error bits. The device is reset after a time-out but
// not after success.
extern "C" UINT32 qzFlashStatusCheck(UINT32 sector, UINT32 timeout)
{
    UINT8 sr;
    UINT32 status = wait_ready(sector, timeout, &sr);
    if (status != 0)
        qzFlashReset();
    return status;
}

extern "C" UINT32 qzFlashFullStatusCheck(UINT32 sector, UINT32 timeout)
{
    UINT8 sr;
    UINT32 status = wait_ready(sector, timeout, &sr);
    if (!intel_style()) {
        if (status != 0)
            qzFlashReset();
        return status;
    }
    // The error bits count on every completion, not only after a time-out.
    UINT32 addr = cmd_address(qzflash.desc.sectorStartOffset[sector]);
    // The sequence error is the erase and program bits together, so it has to be tested before
    // either bit on its own.
    if ((sr & CFI_SR_SEQUENCE_ERROR) == CFI_SR_SEQUENCE_ERROR) {
        rko_log_exc(kFn, "Flash error at address %lx, Command Sequence Error.", (unsigned long)addr);
        status = QZFLASH_ERR_CMD_SEQUENCE;
    } else if (sr & CFI_SR_ERASE_ERROR) {
        rko_log_exc(kFn, "Flash error at address %lx, Block Erase Error.", (unsigned long)addr);
        status = QZFLASH_ERR_ERASE;
    } else if (sr & CFI_SR_PROGRAM_ERROR) {
        rko_log_exc(kFn, "Flash error at address %lx, Locking Error.", (unsigned long)addr);
        status = QZFLASH_ERR_LOCKING;
    }
    // This test and the Vpp one run after any earlier error and override its code: an erase error
    // with Vpp low logs two lines and returns QZFLASH_ERR_VPP.
    if (sr & CFI_SR_LOCKED) {
        rko_log_exc(kFn, "Flash error at address %lx, Block locked.", (unsigned long)addr);
        status = QZFLASH_ERR_LOCKED;
    }
    if (sr & CFI_SR_VPP_LOW) {
        rko_log_exc(kFn, "Flash error at address %lx, Vpp Low Error.", (unsigned long)addr);
        status = QZFLASH_ERR_VPP;
    }
    if (sr & (CFI_SR_SEQUENCE_ERROR | CFI_SR_LOCKED | CFI_SR_VPP_LOW))
        sector_cmd(sector, CFI_INTEL_CLEAR_STATUS);  // sticky bits would fail the next operation
    // Without this the sector would keep answering reads with its status, and a later verification
    // would compare against that.
    sector_cmd(sector, CFI_INTEL_READ_ARRAY);
    return status;
}

extern "C" UINT32 qzFlashCfiWrite(UINT32 addrOffset, UINT32 writeData)
{
    UINT32 sector = qzFlashFindSector(addrOffset);
    if (intel_style()) {
        // Clears error bits left by an earlier operation, which would otherwise be blamed on this
        // word.
        qzFlashWrite(0, CFI_INTEL_CLEAR_STATUS, 1);
        qzFlashWrite(0, CFI_INTEL_WORD_PROGRAM, 1);
    } else if (amd_style()) {
        amd_unlock();
        amd_cmd(CFI_AMD_PROGRAM);
    } else {
        return QZFLASH_ERR_CMDSET;
    }
    qzFlashWrite(addrOffset, writeData, 0);
    return qzFlashFullStatusCheck(sector, qzflash.info.byteWriteTout);
}

extern "C" void qzFlashCfiWriteBuffer(void *parmsptr)
{
    QZFLASH_CRIT_PARMS *p = (QZFLASH_CRIT_PARMS *)parmsptr;
    UINT32 w = width();
    // Rounds up to whole bus words: 5 bytes at width 4 make 2 words. The commands address just the
    // sector of the first byte, so the caller must keep the area inside one sector and within the
    // device's buffer size.
    UINT32 words = (p->len + w - 1) / w;
    UINT32 sector = qzFlashFindSector(p->addrOffset);
    UINT32 start = qzflash.desc.sectorStartOffset[sector];
    // The device is told the count minus one, which would wrap to 0xFFFFFFFF for an empty area.
    if (words == 0) {
        *p->status = 0;
        return;
    }
    if (intel_style()) {
        sector_cmd(sector, CFI_INTEL_CLEAR_STATUS);
        sector_cmd(sector, CFI_INTEL_BUFFER_PROGRAM);
        qzFlashWrite(start, words - 1, 0);
        for (UINT32 i = 0; i < words; i++)
            qzFlashWrite(p->addrOffset + i * w, bus_word(p->src, i * w, p->len), 0);
        sector_cmd(sector, CFI_INTEL_CONFIRM);
    } else if (amd_style()) {
        amd_unlock();
        sector_cmd(sector, CFI_AMD_WRITE_BUFFER);
        qzFlashWrite(start, words - 1, 1);
        for (UINT32 i = 0; i < words; i++)
            qzFlashWrite(p->addrOffset + i * w, bus_word(p->src, i * w, p->len), 0);
        sector_cmd(sector, CFI_AMD_BUFFER_CONFIRM);
    } else {
        rko_log_exc(kFn, "Unsupported Command Set %d", (int)qzflash.info.vendor);
        *p->status = QZFLASH_ERR_CMDSET;
        return;
    }
    *p->status = qzFlashFullStatusCheck(sector, qzflash.info.bufferWriteTout);
}

// Programs word by word, for a device without a write buffer (kernel context).
void qzflash_write_words(void *parmsptr)
{
    QZFLASH_CRIT_PARMS *p = (QZFLASH_CRIT_PARMS *)parmsptr;
    UINT32 w = width();
    *p->status = 0;
    // Stops at the first failing word, leaving its error in *p->status and the rest unprogrammed.
    for (UINT32 at = 0; at < p->len && *p->status == 0; at += w)
        *p->status = qzFlashCfiWrite(p->addrOffset + at, bus_word(p->src, at, p->len));
}

extern "C" void qzFlashEraseSector(void *parmsptr)
{
    QZFLASH_CRIT_ERASE_PARMS *p = (QZFLASH_CRIT_ERASE_PARMS *)parmsptr;
    // Has to come before the table lookup below; with an empty sector table it refuses every
    // sector number.
    if (p->secNum >= qzflash.desc.numSectors) {
        rko_log_exc(kFn, "Sector Number: 0x%08X > Number of Sectors on device", p->secNum);
        *p->status = QZFLASH_ERR_SECTOR;
        return;
    }
    if (qzflash.desc.sectorStartOffset[p->secNum] == 0xFFFFFFFFu) {
        rko_log_exc(kFn, "Invalid offset returned by SectorStart offset");
        *p->status = QZFLASH_ERR_SECTOR;
        return;
    }
    if (intel_style()) {
        sector_cmd(p->secNum, CFI_INTEL_CLEAR_STATUS);
        sector_cmd(p->secNum, CFI_INTEL_BLOCK_ERASE);
        sector_cmd(p->secNum, CFI_INTEL_CONFIRM);
    } else if (amd_style()) {
        // The erase needs two unlocked steps, and the last command goes to the sector itself,
        // which selects what is erased.
        amd_unlock();
        amd_cmd(CFI_AMD_ERASE_SETUP);
        amd_unlock();
        sector_cmd(p->secNum, CFI_AMD_SECTOR_ERASE);
    } else {
        rko_log_exc(kFn, "Unsupported Command Set %d", (int)qzflash.info.vendor);
        *p->status = QZFLASH_ERR_CMDSET;
        return;
    }
    *p->status = qzFlashFullStatusCheck(p->secNum, qzflash.info.blockEraseTout);
}

extern "C" UINT32 qzFlashDetectCFI(void)
{
    static const UINT32 widths[] = {1, 2, 4};
    bool found = false;
    for (UINT32 w : widths) {
        // Must be set before the query, since address scaling and access size both follow it. The
        // first width that reads back "QRY" is kept.
        qzflash.info.busWidth = w;
        qzFlashWrite(CFI_QUERY_ADDR, CFI_CMD_QUERY, 1);
        if (qzFlashRead8(CFI_Q_QRY, 1) == 'Q' && qzFlashRead8(CFI_Q_QRY + 1, 1) == 'R' &&
            qzFlashRead8(CFI_Q_QRY + 2, 1) == 'Y') {
            found = true;
            break;
        }
    }
    if (!found) {
        // Drops the last width tried, so width() falls back to 1 and program and erase report an
        // unsupported command set.
        memset(&qzflash.info, 0, sizeof qzflash.info);
        return 0;
    }
    QZFLASH_CFI_INFO &in = qzflash.info;
    in.devInterface = qzFlashRead16(CFI_Q_INTERFACE, 1);
    in.vendor = qzFlashRead16(CFI_Q_CMDSET, 1);
    in.devSize = qzFlashRead8(CFI_Q_DEVICE_SIZE, 1);
    in.maxBytes = exponent(qzFlashRead8(CFI_Q_WRITE_BUFFER, 1));
    in.numOfEraseRegions = qzFlashRead8(CFI_Q_REGIONS, 1);
    in.blockEraseTout = exponent(qzFlashRead8(CFI_Q_ERASE_TOUT_MAX, 1)) *
                        exponent(qzFlashRead8(CFI_Q_ERASE_TOUT, 1));
    in.byteWriteTout = us_to_ms((uint64_t)exponent(qzFlashRead8(CFI_Q_WORD_TOUT_MAX, 1)) *
                                exponent(qzFlashRead8(CFI_Q_WORD_TOUT, 1)));
    in.bufferWriteTout = us_to_ms((uint64_t)exponent(qzFlashRead8(CFI_Q_BUFFER_TOUT_MAX, 1)) *
                                  exponent(qzFlashRead8(CFI_Q_BUFFER_TOUT, 1)));
    UINT32 regions = in.numOfEraseRegions < QZFLASH_MAX_REGIONS ? in.numOfEraseRegions
                                                                 : QZFLASH_MAX_REGIONS;
    // A region word of 0x00FF0200 means 0xFF + 1 = 256 sectors of 0x200 * 256 = 0x20000 bytes.
    for (UINT32 i = 0; i < regions; i++) {
        UINT32 r = qzFlashRead32(CFI_Q_REGION_INFO + 4 * i, 1);
        UINT32 size = r & 0xFFFF;
        in.secInfo[i].numSectors = (r >> 16) + 1;
        in.secInfo[i].sizeOfSector = (size == 0 ? 128 : size) * 256;
    }
    // Everything above reads query data, so the device may return to read mode only here.
    qzFlashReset();

    // Lays the regions end to end from offset 0: eight 0x2000-byte sectors put sector 8 at
    // 0x10000. Sectors beyond the table's capacity are dropped.
    UINT32 n = 0, offset = 0;
    for (UINT32 i = 0; i < regions; i++)
        for (UINT32 k = 0; k < in.secInfo[i].numSectors && n < QZFLASH_MAX_SECTORS; k++, n++) {
            qzflash.desc.sectorSize[n] = in.secInfo[i].sizeOfSector;
            qzflash.desc.sectorStartOffset[n] = offset;
            offset += in.secInfo[i].sizeOfSector;
        }
    qzflash.desc.numSectors = n;
    qzflash.desc.device = in.vendor;
    return 1;
}

extern "C" void qzFlashGetInfo(void *pFlashCfiInfo)
{
    if (pFlashCfiInfo != nullptr)
        memcpy(pFlashCfiInfo, &qzflash.info, sizeof qzflash.info);
}

// Points at the live state, which a later detection rewrites; qzFlashGetInfo gives a copy instead.
extern "C" const QZFLASH_CFI_INFO *qzFlashCfiInfoAddr(void)
{
    return &qzflash.info;
}

extern "C" const QZFLASH_DESCRIPTION *qzFlashGetDescription(void)
{
    return &qzflash.desc;
}

extern "C" void qzFlashCopyOut(UINT32 offset, void *dest, UINT32 len)
{
    UINT8 *d = (UINT8 *)dest;
    UINT32 i = 0;
    // Storing each word big-endian keeps the bytes in flash order; a length of 7 takes one word
    // read and three byte reads.
    for (; i + 4 <= len; i += 4)
        be_put32(d + i, plat_reg_read32(qzflash.base + offset + i));
    for (; i < len; i++)
        d[i] = plat_reg_read8(qzflash.base + offset + i);
}
