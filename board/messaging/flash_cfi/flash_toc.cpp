// The flash table of contents and the flash component's start-up: the table is read from
// flash, or a default one is built from the images found there; it is written back only when
// an identity record changes.
#include <string.h>

#include "flash_int.h"
#include "rko/gpmem.h"
#include "rko/idrec.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mrg.h"
#include "rko/nobj.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"

namespace {

const char kFn[] = "flash_init";

// The record of sections whose image is not read from flash.
QZIDREC default_idrec(void)
{
    QZIDREC r;
    memset(&r, 0, sizeof r);
    r.idhdr.bcount = QZID_HDR_SIZE;
    r.idhdr.rectyp = QZID_RECTYP;
    memcpy(r.idhdr.mname, "rkok9", 5);
    r.idhdr.vnum = 18;
    r.idhdr.rnum = 3;
    r.idhdr.lang = QZID_LANG;
    memcpy(r.idhdr.sname, "rkok9", 5);
    be_put16(r.imagehdr.imagetype, QZID_IMAGE_KERNEL);
    be_put16(r.imagehdr.cputype, QZID_CPU_PPC);
    strcpy(r.descr, "default identity record");
    return r;
}

struct DefaultSection {
    UINT32 index;
    UINT8 owner, info, idIndex;
    UINT32 fromEnd;      // offset = flash size - fromEnd
    bool fromFlash;      // the record is read from the image in flash
};

const DefaultSection kDefault[] = {
    {4, 0x10, 0x11, 0, 0x2000000, false},
    {5, 0x10, 0x14, 1, 0x1800000, true},
    {2, 0x10, 0x12, 2, 0x1000000, true},
    {1, 0x20, 0x21, 3, 0x400000, false},
};

// The identity record of the ELF image at a flash offset; false when there is none.
bool idrec_in_flash(UINT32 offset, QZIDREC *out)
{
    if (qzflash.size - offset < QZFLASH_DEFAULT_SECTION_SIZE)
        return false;
    if (qzFlashRead32(offset, 0) != 0x7F454C46u)  // no ELF image: nothing to copy
        return false;
    UINT8 *copy = (UINT8 *)mem_alloc(QZFLASH_DEFAULT_SECTION_SIZE, MEM_TYPE_GENERAL);
    if (copy == nullptr)
        return false;
    qzFlashCopyOut(offset, copy, QZFLASH_DEFAULT_SECTION_SIZE);
    bool found = qzElfMemGetIdrec(copy, QZFLASH_DEFAULT_SECTION_SIZE, out) == 0;
    free_mem(copy);
    return found;
}

void build_default(QZFLASH_TOC *toc)
{
    memset(toc, 0, sizeof *toc);
    be_put32(toc->tocId, QZFLASH_TOC_ID);
    toc->tocVersion = QZFLASH_TOC_VERSION;
    toc->tocRevision = QZFLASH_TOC_REVISION;
    be_put32(toc->tocSectionCount, QZFLASH_TOC_SECTIONS);
    for (const DefaultSection &d : kDefault) {
        if (d.fromEnd > qzflash.size)
            continue;
        QZFLASH_TOC_SECTION *s = &toc->section[d.index];
        UINT32 offset = qzflash.size - d.fromEnd;
        s->sectionOwner = d.owner;
        s->sectionInfo = d.info;
        s->sectionIdIndex = d.idIndex;
        be_put32(s->sectionOffset, offset);
        be_put32(s->sectionSize, QZFLASH_DEFAULT_SECTION_SIZE);
        QZIDREC *rec = &toc->idrec[d.idIndex];
        *rec = default_idrec();
        if (!d.fromFlash)
            continue;
        if (!idrec_in_flash(offset, rec)) {
            rko_log_exc(kFn, "Unable to locate id record in flash at address 0x%08x",
                        qzflash.base + offset);
            *rec = default_idrec();
            continue;
        }
        if (d.index == QZFLASH_PROTECTED_IMAGE && be_get32(rec->imagehdr.imagesize) == 0)
            be_put32(rec->imagehdr.imagesize, QZFLASH_DEFAULT_SECTION_SIZE);
    }
}

// A table read from flash is used only when every section it names lies inside the flash and
// names an identity record that exists: a damaged table must not steer a burn.
bool toc_is_sound(const QZFLASH_TOC *toc)
{
    for (UINT32 i = 0; i < QZFLASH_TOC_SECTIONS; i++) {
        const QZFLASH_TOC_SECTION *s = &toc->section[i];
        if (s->sectionOwner == 0)
            continue;
        UINT32 off = be_get32(s->sectionOffset), size = be_get32(s->sectionSize);
        if (s->sectionIdIndex >= QZFLASH_TOC_SECTIONS || off > qzflash.size ||
            size > qzflash.size - off)
            return false;
    }
    return true;
}

}  // namespace

QZFLASH_TOC_SECTION *qzflash_section(UINT32 imagetype)
{
    if (qzflash.toc == nullptr || imagetype < QZFLASH_IMAGE_MIN || imagetype > QZFLASH_IMAGE_MAX)
        return nullptr;
    return &qzflash.toc->section[imagetype];
}

extern "C" QZFLASH_TOC *qzFlashGetTOC(void)
{
    return qzflash.toc;
}

extern "C" UINT32 qzFlashGetDefaultSectionSize(void)
{
    return QZFLASH_DEFAULT_SECTION_SIZE;
}

extern "C" void qzFlashGetSectionInfo(UINT32 imagetype, UINT32 imagesize, UINT32 *startOffset,
                                      UINT32 *size)
{
    QZFLASH_TOC_SECTION *s = qzflash_section(imagetype);
    UINT32 off = s != nullptr ? be_get32(s->sectionOffset) : 0;
    UINT32 len = s != nullptr ? be_get32(s->sectionSize) : 0;
    if (imagetype == 1) {
        if (imagesize > len)
            imagesize = len;
        *startOffset = off + len - imagesize;
        *size = imagesize;
    } else {
        *startOffset = off;
        *size = len;
    }
}

extern "C" UINT32 qzFlashUpdateTOC(const QZIDREC *newIdrec, UINT32 imagetype)
{
    QZFLASH_TOC *toc = qzflash.toc;
    if (toc == nullptr)
        return QZFLASH_ERR_IMAGE_TYPE;
    if (newIdrec != nullptr) {
        QZFLASH_TOC_SECTION *s = qzflash_section(imagetype);
        if (s == nullptr || s->sectionIdIndex >= QZFLASH_TOC_SECTIONS)
            return QZFLASH_ERR_IMAGE_TYPE;
        toc->idrec[s->sectionIdIndex] = *newIdrec;
    }
    // The id word goes in last: a table cut short by a reset never reads as valid.
    QZFLASH_TOC *copy = (QZFLASH_TOC *)mem_alloc(sizeof *copy, MEM_TYPE_GENERAL);
    if (copy == nullptr)
        return (UINT32)-1;
    *copy = *toc;
    memset(copy->tocId, 0xFF, sizeof copy->tocId);
    UINT32 at = QZFLASH_TOC_OFFSET(qzflash.size);
    UINT32 status = qzflash_burn((const UINT8 *)copy, at, sizeof *copy);
    free_mem(copy);
    if (status == 0) {
        QZFLASH_CRIT_PARMS parms = {at, toc->tocId, sizeof toc->tocId, &status};
        critical_function(qzflash.info.maxBytes != 0 ? qzFlashCfiWriteBuffer : qzflash_write_words,
                          &parms);
        qzFlashReset();
        if (status == 0 && qzFlashRead32(at, 0) != QZFLASH_TOC_ID)
            status = QZFLASH_ERR_VERIFY;
    }
    return status;
}

extern "C" UINT32 flash_init(RKOCOMP *component)
{
    rko_led_log(5, 1);
    SYSINFO *si = sysinfoGet();
    UINT32 size = 0;
    qzflash.base = qzGetFlash(&size);
    qzflash.size = size;
    qzflash.toc = nullptr;
    if (si != nullptr) {
        si->flash.type = QZFLASH_TYPE;
        si->flash.algorithm = QZFLASH_ALGORITHM;
        si->flash.base_addr = qzflash.base;
        si->flash.size = size / 1024;
        si->flash.flash_toc = nullptr;
    }
    QZFLASH_TOC *toc = (QZFLASH_TOC *)rko_memory_create(sizeof(QZFLASH_TOC), MEM_TYPE_GENERAL,
                                                        RGD_FLAG_STATIC, QZFLASH_TOC_NAME);
    if (toc == nullptr || nobj_create(NOBJ_MEMORY, toc, QZFLASH_TOC_NAME) != 0) {
        rko_log_exc(kFn, "Unable to allocate Flash Table of Contents");
        return 0;
    }
    // The table is read while the device is still in read mode, before the query.
    memset(&qzflash.desc, 0, sizeof qzflash.desc);
    UINT32 at = QZFLASH_TOC_OFFSET(size);
    UINT32 source = QZFLASH_TOC_SRC_DEFAULT;
    if (size >= 0x1C00000u && qzFlashRead32(at, 0) == QZFLASH_TOC_ID &&
        qzFlashRead8(at + 4, 0) == QZFLASH_TOC_VERSION) {
        qzFlashCopyOut(at, toc, sizeof *toc);
        if (toc_is_sound(toc))
            source = QZFLASH_TOC_SRC_FLASH;
        else
            rko_log_exc(kFn, "Flash Table of Contents damaged, default table used");
    }
    if (source == QZFLASH_TOC_SRC_DEFAULT)
        build_default(toc);
    qzflash.toc = toc;
    if (si != nullptr) {
        si->flash.flash_toc = toc;
        si->flash.toc_source = source;
    }
    memset(&qzflash.info, 0, sizeof qzflash.info);
    memset(&qzflash.desc, 0, sizeof qzflash.desc);
    qzFlashDetectCFI();
    rko_led_log(5, 15);
    return 0;
}
