// Erasing areas and burning images: erase, program and verify in sector groups, reporting each
// group to the board manager. Every failure leaves the device in read mode.
#include <string.h>

#include "flash_int.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/svcq.h"

namespace {

const char kFn[] = "qzflash_burn";

// The sectors covering [start, start + size); a sector that merely begins at the end is not
// part of it. false for an empty area.
bool sector_range(UINT32 start, UINT32 size, UINT32 *first, UINT32 *last)
{
    if (size == 0 || qzflash.desc.numSectors == 0)
        return false;
    *first = qzFlashFindSector(start);
    *last = qzFlashFindSector(start + size - 1);
    return true;
}

// The first comparison guards the second: once size is known to fit, the subtraction cannot wrap,
// and neither can start + size later on. With a flash of 0x1000000 and a size of 0x100000, the
// highest start accepted is 0xF00000.
UINT32 size_checks(UINT32 start, UINT32 size)
{
    return size > qzflash.size || start > qzflash.size - size ? QZFLASH_ERR_AREA_SIZE : 0;
}

// Erasing an area and filling it with a pattern never reach the running kernel's section; a
// burn does, since it carries a new image there.
UINT32 area_checks(UINT32 start, UINT32 size)
{
    UINT32 status = size_checks(start, size);
    if (status == 0 && qzflash_touches_protected(start, size))
        status = QZFLASH_ERR_PROTECTED;
    return status;
}

// True when the flash sector holds what `copy` (of the whole flash) holds there.
bool sector_matches(const UINT8 *copy, UINT32 s)
{
    // Static to keep 4 KB off the caller's stack, which means that only one comparison may run at
    // a time.
    static UINT8 chunk[4096];
    UINT32 start = qzflash.desc.sectorStartOffset[s], n = qzflash.desc.sectorSize[s];
    for (UINT32 at = 0; at < n; at += sizeof chunk) {
        UINT32 len = n - at < sizeof chunk ? n - at : (UINT32)sizeof chunk;
        qzFlashCopyOut(start + at, chunk, len);
        if (memcmp(chunk, copy + start + at, len) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool qzflash_touches_protected(UINT32 start, UINT32 size)
{
    // With no entry for the image, no owner or a zero size, nothing counts as protected.
    QZFLASH_TOC_SECTION *p = qzflash_section(QZFLASH_PROTECTED_IMAGE);
    if (p == nullptr || p->sectionOwner == 0 || size == 0)
        return false;
    UINT32 pstart = be_get32(p->sectionOffset), psize = be_get32(p->sectionSize);
    if (psize == 0)
        return false;
    // any overlap, not only the first or last byte: an area may also enclose the section
    return (uint64_t)start < (uint64_t)pstart + psize && (uint64_t)pstart < (uint64_t)start + size;
}

// The sector number is not checked here and must be below numSectors. Nor is the device reset on
// failure: qzFlashErase and qzflash_burn do that when they see the status.
extern "C" UINT32 qzFlashSectorErase(UINT32 sector)
{
    UINT32 status = 0;
    QZFLASH_CRIT_ERASE_PARMS parms = {sector, &status};
    critical_function(qzFlashEraseSector, &parms);
    if (status != 0)
        return status;
    // An erased long reads as all ones. Only the sector's first long is looked at.
    UINT32 first = qzFlashRead32(qzflash.desc.sectorStartOffset[sector], 0);
    if (first != 0xFFFFFFFFu) {
        rko_log(kFn, "sector 0x%x is not erased, first long=0x%x", sector, first);
        return QZFLASH_ERR_TOO_BIG;
    }
    return 0;
}

// Erases just the sectors flagged as selected and clears each flag once its sector is done. After
// a failure the failed sector and those behind it are still selected.
extern "C" UINT32 qzFlashErase(UINT32 startSector, UINT32 endSector)
{
    for (UINT32 s = startSector; s <= endSector && s < QZFLASH_MAX_SECTORS; s++) {
        if (!(qzflash.desc.flags[s] & QZFLASH_FLAG_SELECTED))
            continue;
        UINT32 status = qzFlashSectorErase(s);
        if (status != 0) {
            qzFlashReset();
            rko_log(kFn, "Erase Failed, status=0x%x", status);
            return status;
        }
        qzflash.desc.flags[s] &= ~QZFLASH_FLAG_SELECTED;
    }
    return 0;
}

extern "C" UINT32 qzFlashEraseArea(UINT32 startOffset, UINT32 imagesize)
{
    UINT32 status = area_checks(startOffset, imagesize);
    if (status != 0)
        return status;
    UINT32 first, last;
    if (!sector_range(startOffset, imagesize, &first, &last))
        return 0;
    // Whole sectors are selected, so bytes that share the first or last sector with the area are
    // erased along with it.
    for (UINT32 s = first; s <= last; s++)
        qzflash.desc.flags[s] |= QZFLASH_FLAG_SELECTED;
    return qzFlashErase(first, last);
}

extern "C" UINT32 qzFlashEraseImage(UINT32 imagetype)
{
    if (imagetype < QZFLASH_IMAGE_MIN || imagetype > QZFLASH_IMAGE_MAX) {
        rko_log(kFn, "Invalid image type %d", (int)imagetype);
        return QZFLASH_ERR_IMAGE_TYPE;
    }
    UINT32 start, size;
    qzFlashGetSectionInfo(imagetype, QZFLASH_DEFAULT_SECTION_SIZE, &start, &size);
    // The whole space reserved for an image is erased; the size that the lookup returned is not
    // used.
    return qzFlashEraseArea(start, QZFLASH_DEFAULT_SECTION_SIZE);
}

extern "C" UINT32 qzFlashEraseTOC(void)
{
    return qzFlashEraseArea(QZFLASH_TOC_OFFSET(qzflash.size), QZFLASH_TOC_AREA_SIZE);
}

// Selects the sectors whose contents differ from src, so that qzFlashErase can pass over the
// others. src must line up with the beginning of startSector.
extern "C" UINT32 qzFlashFlagReprogram(const UINT8 *src, UINT32 startSector, UINT32 endSector,
                                       UINT32 imageSize)
{
    if (src == nullptr || endSector >= qzflash.desc.numSectors)
        return QZFLASH_ERR_SECTOR;
    UINT32 done = 0;
    for (UINT32 s = startSector; s <= endSector; s++) {
        UINT32 start = qzflash.desc.sectorStartOffset[s];
        if (start == 0xFFFFFFFFu) {
            rko_log(kFn, "Invalid offset SectorStart offset");
            return QZFLASH_ERR_SECTOR;
        }
        qzflash.desc.flags[s] |= QZFLASH_FLAG_SELECTED;
        UINT32 n = qzflash.desc.sectorSize[s];
        // Only the bytes the image covers are compared. An image of 0x30000 on sectors of 0x20000
        // compares 0x20000, then 0x10000; for any further sector n is 0, which counts as the same
        // and leaves it unselected.
        if (n > imageSize - done)
            n = imageSize - done;
        bool same = true;
        for (UINT32 i = 0; i < n && same; i++)
            same = qzFlashRead8(start + i, 0) == src[done + i];
        if (same)
            qzflash.desc.flags[s] &= ~QZFLASH_FLAG_SELECTED;
        done += n;
    }
    return 0;
}

// Erases all the sectors first, then programs, then reads everything back. Whole sectors are
// erased, so other data in the first or last one is lost, and a failure on the way leaves neither
// the old contents nor a complete new image. A null src or an empty image does nothing and returns
// 0.
extern "C" UINT32 qzflash_burn(const UINT8 *src, UINT32 sectionOffset, UINT32 imageSize)
{
    if (imageSize > QZFLASH_DEFAULT_SECTION_SIZE) {
        rko_log(kFn, "image received size 0x%x is bigger than space allocated for this image",
                imageSize);
        return QZFLASH_ERR_TOO_BIG;
    }
    UINT32 status = size_checks(sectionOffset, imageSize);
    if (status != 0)
        return status;
    UINT32 first, last;
    if (src == nullptr || !sector_range(sectionOffset, imageSize, &first, &last))
        return 0;
    // Sectors per progress report, rounded up so that there are at most eight reports: 16 sectors
    // give 15 / 8 + 1 = 2 and eight reports, 20 give 3 and six, 5 give 1 and five.
    UINT32 group = (last - first) / 8 + 1;

    for (UINT32 s = first, n = 1; s <= last; s++, n++) {
        status = qzFlashSectorErase(s);
        if (status != 0) {
            qzFlashReset();
            rko_log(kFn, "Failed to erase sector %d, status=0x%x", (int)s, status);
            return status;
        }
        if (n % group == 0)
            flash_erase_progress();
    }

    UINT32 chunk_max = qzflash.info.maxBytes;
    UINT32 done = 0;
    for (UINT32 s = first, n = 1; s <= last; s++, n++) {
        UINT32 start = qzflash.desc.sectorStartOffset[s];
        if (start == 0xFFFFFFFFu) {
            rko_log(kFn, "Invalid offset sector start offset");
            qzFlashReset();
            return QZFLASH_ERR_SECTOR;
        }
        UINT32 end = start + qzflash.desc.sectorSize[s];
        // Equals the sector's start except in the first sector, where the image may begin further
        // in.
        UINT32 at = sectionOffset + done;
        while (at < end && done < imageSize) {
            // The length is cut to the end of the sector, to the device's write buffer and to what
            // is left of the image, so no single write crosses a sector. A chunk_max of 0 selects
            // the word writer, which gets the rest of the sector in one call.
            UINT32 len = end - at;
            if (chunk_max != 0 && len > chunk_max)
                len = chunk_max;
            if (len > imageSize - done)
                len = imageSize - done;
            QZFLASH_CRIT_PARMS parms = {at, src + done, len, &status};
            critical_function(chunk_max != 0 ? qzFlashCfiWriteBuffer : qzflash_write_words, &parms);
            if (status != 0) {
                rko_log(kFn, "Write Failed: Address: 0x%08X, Data: 0x%08X", at, src[done]);
                qzFlashReset();
                return status;
            }
            at += len;
            done += len;
        }
        if (n % group == 0)
            flash_burn_progress();
    }

    // Back to read mode before the comparison, since the reads below must return the stored data.
    // For the same reason a verify error needs no reset of its own.
    qzFlashReset();
    flash_verify_progress();
    for (UINT32 i = 0; i < imageSize; i += 4) {
        // A tail of one to three bytes is compared byte by byte so that src is not read past its
        // end: 10 bytes are checked as 4, 4 and 2.
        UINT32 n = imageSize - i < 4 ? imageSize - i : 4;
        UINT32 want = 0, got = 0;
        if (n == 4) {
            want = be_get32(src + i);
            got = qzFlashRead32(sectionOffset + i, 0);
        } else {
            for (UINT32 k = 0; k < n; k++) {
                want = want << 8 | src[i + k];
                got = got << 8 | qzFlashRead8(sectionOffset + i + k, 0);
            }
        }
        if (want != got) {
            rko_log(kFn, "Write Failed:Address:0x%08X Buf:0x%08X Flash:0x%08X", sectionOffset + i,
                    want, got);
            return QZFLASH_ERR_VERIFY;
        }
    }
    return 0;
}

// copy must be an image of the whole flash, because it is indexed by flash offset. If only sectors
// 3 and 4 differ, the inner loop runs from 3 to 5 and one area covering 3 and 4 is burnt.
extern "C" UINT32 qzflash_burn_changes(const UINT8 *copy, UINT32 size)
{
    if (copy == nullptr || size != qzflash.size)
        return QZFLASH_ERR_AREA_SIZE;
    // runs of sectors whose contents differ, each burnt as one area
    UINT32 s = 0;
    while (s < qzflash.desc.numSectors) {
        UINT32 first = s;
        while (s < qzflash.desc.numSectors) {
            if (sector_matches(copy, s))
                break;
            s++;
        }
        if (s > first) {
            UINT32 start = qzflash.desc.sectorStartOffset[first];
            UINT32 end = qzflash.desc.sectorStartOffset[s - 1] + qzflash.desc.sectorSize[s - 1];
            // qzflash_burn refuses more than one section's size, so a long run goes in pieces.
            // Each piece has to begin on a sector boundary, or its erase would wipe the end of the
            // piece before.
            for (UINT32 at = start; at < end; at += QZFLASH_DEFAULT_SECTION_SIZE) {
                UINT32 len = end - at < QZFLASH_DEFAULT_SECTION_SIZE ? end - at
                                                                     : QZFLASH_DEFAULT_SECTION_SIZE;
                UINT32 status = qzflash_burn(copy + at, at, len);
                if (status != 0)
                    return status;
            }
        } else {
            // The sector matched at once, so it is stepped over; without this the outer loop would
            // stay on it.
            s++;
        }
    }
    return 0;
}

extern "C" UINT32 qzFlashWritePattern(UINT32 startOffset, UINT32 size, UINT8 pattern)
{
    UINT32 status = area_checks(startOffset, size);
    if (status != 0)
        return status;
    // Keeps the memset within the buffer, which is always allocated at the full section size.
    if (size > QZFLASH_DEFAULT_SECTION_SIZE)
        return QZFLASH_ERR_TOO_BIG;
    UINT8 *buf = (UINT8 *)mem_alloc(QZFLASH_DEFAULT_SECTION_SIZE, MEM_TYPE_GENERAL);
    if (buf == nullptr) {
        rko_log(kFn, "cannot allocate memory");
        return (UINT32)-1;
    }
    memset(buf, pattern, size);
    // Going through qzflash_burn gives the pattern the same erase and read-back as an image. The
    // buffer is freed whatever the result.
    status = qzflash_burn(buf, startOffset, size);
    free_mem(buf);
    return status;
}
