// The board manager's requests: decoding, the checks of each command, the staging buffer of an
// update and the replies. Every length and offset from the host is checked before any copy.
#include <string.h>

#include "mgr.h"
#include "rko/boot.h"
#include "plat/be.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/led.h"
#include "rko/mrg.h"
#include "rko/nmi.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/timer.h"

namespace {

const char kFn[] = "$mgr:mgr_vsock_notif";
// Size of the staging buffer for an image that is not legacy. The handlers tell the two kinds of
// buffer apart by shadow_size: equal to flash_size() means a copy of the whole flash.
const UINT32 kStageSection = QZFLASH_DEFAULT_SECTION_SIZE;

// The progress functions at the end take no context, so burn() leaves the manager to report to
// here; mgr_release() clears it.
MGR_CTX *g_current;

// The low byte of sys_id is shifted out and plays no part in the comparison. Without system
// information the type is 0, as for a board that does not match.
UINT8 board_type(void)
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr && (si->general.sys_id >> 8) == 0x515A37u ? MGR_BOARD_OLDER : 0;  // "QZ7x"
}

void header(UINT8 *m, UINT8 category, UINT8 command, UINT8 dir)
{
    MGR_CMDHDR h;
    mgrHeader(&h, category, command, dir);
    h.boardType = board_type();
    mgrPutHdr(m, &h);
}

// With no send function set, answers are dropped silently.
void send(MGR_CTX *ctx, const UINT8 *m, UINT32 len)
{
    if (ctx->send != nullptr)
        ctx->send(ctx->sendKey, m, len);
}

// A standard reply: the code's low 16 bits in ccode; the full code (error) or the command's
// value (success) in result; data behind it.
void reply(MGR_CTX *ctx, const UINT8 *req, UINT32 code, UINT32 result, const void *data = nullptr,
           UINT32 dlen = 0)
{
    // One buffer serves all replies, which works because the send function copies the bytes before
    // it returns.
    static UINT8 m[MGR_STD_REPLY_SIZE + MGR_MAX_DATA];
    if (dlen > MGR_MAX_DATA)
        dlen = MGR_MAX_DATA;
    header(m, req[2], req[3], MGR_DIR_REPLY);
    // For example, code 0x0F00000E gives ccode 0x000E and the full value in result. With code 0,
    // result carries the caller's value, such as the number of bytes read.
    MGR_STD_REPLY r = {(INT16)code, code != 0 ? code : result};
    mgrPutStdReply(m, &r);
    if (dlen != 0)
        memcpy(m + MGR_REPLY_DATA, data, dlen);
    send(ctx, m, MGR_STD_REPLY_SIZE + dlen);
}

// Ends an update or drops a flash copy. With no buffer and image type 0, update_checks() refuses
// further data until a new init; calling this with nothing staged does no harm.
void release_stage(MGR_CTX *ctx)
{
    if (ctx->flash_shadow != nullptr)
        free_mem(ctx->flash_shadow);
    ctx->flash_shadow = nullptr;
    ctx->shadow_size = 0;
    ctx->imageType = 0;
    ctx->imageAt = 0;
    ctx->legacy = 0;
}

// The staging buffer as a copy of the whole flash; false without memory.
bool stage_whole_flash(MGR_CTX *ctx, UINT32 flash_size)
{
    // An existing copy is kept with the writes already staged in it and is not read from flash
    // again. A buffer of another size belongs to an update and gives false.
    if (ctx->flash_shadow != nullptr)
        return ctx->shadow_size == flash_size;
    ctx->flash_shadow = (UINT8 *)mem_alloc(flash_size, MEM_TYPE_GENERAL);
    if (ctx->flash_shadow == nullptr)
        return false;
    ctx->shadow_size = flash_size;
    qzFlashCopyOut(0, ctx->flash_shadow, flash_size);
    return true;
}

// The system information counts in units of 1024 bytes; the result is in bytes, and 0 when there
// is no system information.
UINT32 flash_size(void)
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->flash.size * 1024 : 0;
}

// Reads and writes work on a copy of the whole flash, made at the first of them. A write changes
// that copy alone and reaches the flash with a later burn; until then reads return the staged
// bytes.
void flash_rw(MGR_CTX *ctx, const UINT8 *req, UINT32 len, bool write)
{
    UINT32 size = flash_size();
    MGR_DATA_REQ r;
    if (mgrGetDataReq(req, len, &r) == 0)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    UINT32 offset = r.offset, n = r.len;
    // An offset at or past the end is refused, while a length that runs past it is cut: 64 bytes
    // asked for 16 bytes before the end give 16. The reply's result tells the host the length
    // really used. The offset check comes first so that size - offset cannot wrap.
    if (offset >= size)
        return reply(ctx, req, MGR_ERR_OFFSET, 0);
    if (n > MGR_MAX_DATA)
        n = MGR_MAX_DATA;
    if (n > size - offset)
        n = size - offset;
    // Checked after the cuts, so the message must carry just the bytes that will be copied.
    if (write && n > len - MGR_WRITE_DATA)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    // An update's section buffer is not a copy of the flash: reads go to the flash itself and
    // writes wait until that update is burnt.
    if (ctx->flash_shadow != nullptr && ctx->shadow_size != size) {
        if (write)
            return reply(ctx, req, MGR_ERR_NOT_STAGED, 0);
        UINT8 data[MGR_MAX_DATA];
        qzFlashCopyOut(offset, data, n);
        return reply(ctx, req, 0, n, data, n);
    }
    if (!stage_whole_flash(ctx, size))
        return reply(ctx, req, MGR_ERR_NO_MEMORY, 0);
    if (write) {
        memcpy(ctx->flash_shadow + offset, req + MGR_WRITE_DATA, n);
        return reply(ctx, req, 0, n);
    }
    reply(ctx, req, 0, n, ctx->flash_shadow + offset, n);
}

// The area an update's image is burnt to, and where it lies in the staging buffer.
void image_area(MGR_CTX *ctx, UINT32 *start, UINT32 *size, const UINT8 **src)
{
    qzFlashGetSectionInfo(ctx->imageType, ctx->imageSize, start, size);
    // An image smaller than its section burns its own length and not the whole section.
    if (*size > ctx->imageSize)
        *size = ctx->imageSize;
    *src = ctx->flash_shadow + ctx->imageAt;
}

void burn(MGR_CTX *ctx, const UINT8 *req)
{
    // A whole copy may be burnt without any update, as it can hold plain writes. A section buffer
    // needs the image type that init_update() sets.
    bool whole = ctx->flash_shadow != nullptr && ctx->shadow_size == flash_size();
    if (ctx->flash_shadow == nullptr || (ctx->imageType == 0 && !whole)) {
        release_stage(ctx);
        return reply(ctx, req, MGR_ERR_NOT_STAGED, 0);
    }
    rko_led_set(LED_FLASHING, 1);
    // Set before the burn starts, so that progress reported during it goes to this requester.
    mgr_set_current(ctx);
    UINT32 status;
    if (whole) {
        // A copy of the whole flash (writes, a legacy section): every sector it changed.
        status = qzflash_burn_changes(ctx->flash_shadow, ctx->shadow_size);
    } else {
        UINT32 start = 0, size = 0;
        const UINT8 *src;
        image_area(ctx, &start, &size, &src);
        // The burn reads size bytes from the staging buffer, so an area larger than the buffer is
        // refused instead of read past its end.
        status = size <= ctx->shadow_size ? qzflash_burn(src, start, size) : (UINT32)MGR_ERR_LENGTH;
    }
    // The image first, the table after it: a burn cut short leaves the old table valid.
    if (status == 0 && ctx->imageType != 0)
        status = qzFlashUpdateTOC(&ctx->idrec, ctx->imageType);
    rko_led_set(LED_FLASHING, 0);
    // The buffer goes whether the burn succeeded or failed. After a failure the host has to stage
    // everything again, starting with a new init.
    release_stage(ctx);
    reply(ctx, req, status, 0);
}

// Starts an update: checks the image against its section, prepares the staging buffer and sets the
// state that update_data() and update_done() test. Nothing is written to flash here.
void init_update(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    static MGR_INIT_UPDATE r;  // "$manager" handles one request at a time
    static_assert(sizeof r.idrec == QZIDREC_SIZE, "identity record in the request");
    if (mgrGetInitUpdate(req, len, &r) == 0)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    UINT32 type = r.imagetype;
    UINT32 size = r.imagesize;
    if (type < QZFLASH_IMAGE_MIN || type > QZFLASH_IMAGE_MAX)
        return reply(ctx, req, MGR_ERR_IMAGE_TYPE, 0);
    UINT32 status;
    QZFLASH_TOC_SECTION *sec = mgr_flash_get_section(type, &status);
    if (sec == nullptr)
        return reply(ctx, req, status, 0);
    // The image must fit both the staging size and the section, whose size is stored big-endian in
    // the table.
    if (size > kStageSection || size > be_get32(sec->sectionSize))
        return reply(ctx, req, QZFLASH_ERR_TOO_BIG, 0);
    bool legacy = (be_get32(sec->legacyFlags) & QZFLASH_LEGACY) != 0;
    UINT32 at = 0;
    if (legacy) {
        // A legacy section is staged in a copy of the whole flash, its image at its own place
        // (with the writes already staged); its record goes into the copy too, at done.
        at = be_get32(sec->sectionOffset);
        // Compared by subtraction, so a large offset plus size cannot wrap around and pass.
        if (at > flash_size() || size > flash_size() - at)
            return reply(ctx, req, MGR_ERR_OFFSET, 0);
        // A buffer left by an update of a normal section has the wrong size for a flash copy, so
        // that update is given up.
        if (ctx->flash_shadow != nullptr && ctx->shadow_size != flash_size())
            release_stage(ctx);
        if (!stage_whole_flash(ctx, flash_size()))
            return reply(ctx, req, MGR_ERR_NO_MEMORY, 0);
    } else {
        if (ctx->flash_shadow != nullptr && ctx->shadow_size != kStageSection)
            release_stage(ctx);  // a flash copy of earlier reads: the update starts afresh
        if (ctx->flash_shadow == nullptr) {
            ctx->flash_shadow = (UINT8 *)mem_alloc(kStageSection, MEM_TYPE_GENERAL);
            if (ctx->flash_shadow == nullptr)
                return reply(ctx, req, MGR_ERR_NO_MEMORY, 0);
            ctx->shadow_size = kStageSection;
        }
        // 0xFF is the erased state of flash. The fill also removes the data of an earlier update
        // when its buffer is used again.
        memset(ctx->flash_shadow, 0xFF, kStageSection);
    }
    // Set once nothing can refuse the request any more. From here a nonzero image type means that
    // an update is under way.
    ctx->imageType = type;
    ctx->imageSize = size;
    ctx->imageAt = at;
    ctx->legacy = legacy;
    ctx->sizeLeft = (INT32)size;
    // The init message uses up the start number, so the first data message carries the next one.
    // The count wraps at 16 bits: start 65535 makes 0 the next number.
    ctx->nextSeqNum = (UINT16)(r.startseqno + 1);
    // Kept in the context until burn() hands it to the table update; a legacy image also gets it
    // copied into the flash copy at done.
    memcpy(&ctx->idrec, r.idrec, QZIDREC_SIZE);
    ctx->checkSum = 0;
    reply(ctx, req, 0, 0);
}

// Shared checks of data and done, in their order; 0 when the update may go on.
UINT32 update_checks(MGR_CTX *ctx, UINT32 type, UINT16 seq, UINT32 no_stage)
{
    UINT32 status;
    // The order decides which error the host sees: bad section, nothing staged, another image than
    // announced, wrong sequence number. The caller picks the code for "nothing staged", since data
    // and done report it differently.
    if (mgr_flash_get_section(type, &status) == nullptr)
        return status;
    if (ctx->flash_shadow == nullptr || ctx->imageType == 0)
        return no_stage;
    if (type != ctx->imageType)
        return MGR_ERR_IMAGE_TYPE;
    // The number must match exactly. A refused message does not advance it, so the host can send a
    // corrected one under the same number.
    if (seq != ctx->nextSeqNum)
        return MGR_ERR_SEQUENCE;
    return 0;
}

// Takes one piece of the image. All checks come before the copy, and a refused piece changes
// neither the buffer nor the counters.
void update_data(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    MGR_UPDATE r;
    if (mgrGetUpdate(req, len, &r) == 0)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    UINT32 type = r.imagetype, offset = r.offset, n = r.len;
    UINT32 status = update_checks(ctx, type, r.seqno, MGR_ERR_NO_FLASH);
    if (status == 0 && (INT32)n > ctx->sizeLeft)
        status = MGR_ERR_LENGTH;
    if (status == 0 && n > len - MGR_UPDATE_DATA)
        status = MGR_ERR_SHORT;              // more data announced than the message carries
    // Offsets count from the start of the image, not of the flash. In an image of 1000 bytes, 200
    // bytes at offset 900 are refused because just 100 remain. The first half keeps the
    // subtraction from wrapping.
    if (status == 0 && (offset > ctx->imageSize || n > ctx->imageSize - offset))
        status = MGR_ERR_OFFSET;             // outside the announced image
    if (status != 0)
        return reply(ctx, req, status, 0);
    // imageAt is 0 in a section buffer and the section's flash offset in a whole copy, so one
    // expression serves both.
    memcpy(ctx->flash_shadow + ctx->imageAt + offset, req + MGR_UPDATE_DATA, n);
    ctx->sizeLeft -= (INT32)n;
    ctx->nextSeqNum++;
    // The sum runs over the pieces in the order they arrive, and update_done() compares it with
    // the host's.
    ctx->checkSum = chkSum(ctx->checkSum, req + MGR_UPDATE_DATA, n);
    reply(ctx, req, 0, 0);
}

// A legacy section carries its identity record in the flash itself, at its record offset; the
// section of image 3 follows image 2 directly: the record, then the image (the record's size
// is little-endian there).
UINT32 place_legacy(MGR_CTX *ctx)
{
    UINT32 status;
    QZFLASH_TOC_SECTION *sec = mgr_flash_get_section(ctx->imageType, &status);
    if (sec == nullptr)
        return status;
    UINT32 id = be_get32(sec->legacyIdOffset);
    // The record must fit completely behind its offset in the flash copy.
    if (id > ctx->shadow_size || QZIDREC_SIZE > ctx->shadow_size - id)
        return MGR_ERR_OFFSET;
    // This changes the copy in memory; the record reaches the flash when burn() writes the changed
    // sectors.
    memcpy(ctx->flash_shadow + id, &ctx->idrec, QZIDREC_SIZE);
    if (ctx->imageType != QZFLASH_PROTECTED_IMAGE)
        return 0;
    QZFLASH_TOC_SECTION *next = mgr_flash_get_section(3, &status);
    if (next == nullptr)
        return 0;  // no image 3 to place
    const UINT8 *n = ctx->idrec.imagehdr.imagesize;
    UINT32 size = (UINT32)n[0] | (UINT32)n[1] << 8 | (UINT32)n[2] << 16 | (UINT32)n[3] << 24;
    UINT32 base = be_get32(sec->sectionOffset);
    // The first test keeps the subtraction in the second from wrapping. Together they make sure
    // that the record behind the image still ends inside the flash.
    if (size > ctx->shadow_size - QZIDREC_SIZE || base > ctx->shadow_size - QZIDREC_SIZE - size)
        return MGR_ERR_OFFSET;
    // With base 0x10000 and size 0x4000, the record of image 3 lies at 0x14000 and its image
    // QZIDREC_SIZE bytes later. next points into the table of contents, so these writes change
    // that table directly.
    be_put32(next->sectionOffset, base + QZIDREC_SIZE + size);
    be_put32(next->legacyIdOffset, base + size);
    return 0;
}

// Closes the data phase: all announced bytes must have arrived and the sums must agree. The buffer
// stays staged, and the flash is written by the separate burn request.
void update_done(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    MGR_UPDATE_DONE r;
    if (mgrGetUpdateDone(req, len, &r) == 0)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    UINT32 status = update_checks(ctx, r.imagetype, r.seqno, MGR_ERR_NOT_STAGED);
    if (status == 0 && ctx->sizeLeft != 0)
        status = MGR_ERR_LENGTH;
    if (status == 0 && r.imagechksum != ctx->checkSum)
        status = MGR_ERR_CHECKSUM;
    if (status == 0 && ctx->legacy)
        status = place_legacy(ctx);
    // the record reaches the table of contents with the burn, once the image is in flash
    reply(ctx, req, status, 0);
}

void read_idrec(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    MGR_IDREC_REQ r;
    if (mgrGetIdrecReq(req, len, &r) == 0)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    UINT32 status;
    QZFLASH_TOC_SECTION *sec = mgr_flash_get_section(r.imagetype, &status);
    // sectionIdIndex comes from the table and selects an element of idrec, so it is checked before
    // use. The two failures give different codes.
    if (sec == nullptr || sec->sectionIdIndex >= QZFLASH_TOC_SECTIONS)
        return reply(ctx, req, sec == nullptr ? status : MGR_ERR_NOT_STAGED, 0);
    // The record comes from the table of contents; one staged by an unfinished update is not
    // shown.
    reply(ctx, req, 0, QZIDREC_SIZE, &qzFlashGetTOC()->idrec[sec->sectionIdIndex], QZIDREC_SIZE);
}

void read_image(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    static UINT8 m[MGR_READ_IMAGE_DATA + MGR_MAX_DATA + 2];
    MGR_READ_IMAGE r;
    if (mgrGetReadImage(req, len, &r) == 0)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    UINT32 status;
    QZFLASH_TOC_SECTION *sec = mgr_flash_get_section(r.imagetype, &status);
    if (sec == nullptr)
        return reply(ctx, req, status, 0);
    // Any staging buffer blocks this command, including the flash copy that a plain flash read
    // creates. The burn request releases it.
    if (ctx->flash_shadow != nullptr)
        return reply(ctx, req, MGR_ERR_BUSY, 0);
    UINT32 offset = r.offset, n = r.len;
    UINT32 size = be_get32(sec->sectionSize);
    // Unlike flash_rw(), a range that does not fit is refused here and not cut.
    if (n > MGR_MAX_DATA || offset > size || n > size - offset)
        return reply(ctx, req, MGR_ERR_OFFSET, 0);
    // read from the flash directly: a staged copy would block every later read
    memcpy(m, req, MGR_READ_IMAGE_SIZE);
    // Written over the copied request, so the host gets its own fields back behind a header marked
    // as a reply.
    header(m, req[2], req[3], MGR_DIR_REPLY);
    qzFlashCopyOut(be_get32(sec->sectionOffset) + offset, m + MGR_READ_IMAGE_DATA, n);
    // Two zero bytes follow the data and count in the length sent.
    m[MGR_READ_IMAGE_DATA + n] = m[MGR_READ_IMAGE_DATA + 1 + n] = 0;
    send(ctx, m, n + MGR_READ_IMAGE_DATA + 2);
}

void flash_request(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    // The handlers below rely on a known flash size and a table of contents, so without either
    // every flash command gets the same error.
    if (flash_size() == 0 || qzFlashGetTOC() == nullptr)
        return reply(ctx, req, MGR_ERR_NO_FLASH, 0);
    switch (req[3]) {
    case MGR_FLASH_READ:
        return flash_rw(ctx, req, len, false);
    case MGR_FLASH_WRITE:
        return flash_rw(ctx, req, len, true);
    case MGR_FLASH_NOP:
        return reply(ctx, req, 0, 0);
    case MGR_FLASH_BURN:
        return burn(ctx, req);
    case MGR_FLASH_IDREC:
        return read_idrec(ctx, req, len);
    case MGR_FLASH_INIT_UPDATE:
        return init_update(ctx, req, len);
    case MGR_FLASH_UPDATE:
        return update_data(ctx, req, len);
    case MGR_FLASH_UPDATE_DONE:
        return update_done(ctx, req, len);
    case MGR_FLASH_READ_IMAGE:
        return read_image(ctx, req, len);
    default:
        return reply(ctx, req, MGR_ERR_COMMAND, 0);
    }
}

void eeprom_request(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    if (req[3] != MGR_EEPROM_READ) {
        rko_log(kFn, "Unknown request");
        return reply(ctx, req, MGR_ERR_COMMAND, 0);
    }
    MGR_DATA_REQ r;
    if (mgrGetDataReq(req, len, &r) == 0)
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    SYSINFO *si = sysinfoGet();
    // The copy is made at the first read and kept until mgr_release(), so later changes to the
    // system information do not show in the answers.
    if (ctx->eep_shadow == nullptr && si != nullptr) {
        ctx->eep_shadow = (UINT8 *)mem_alloc_z(512, MEM_TYPE_GENERAL);
        if (ctx->eep_shadow == nullptr)
            return reply(ctx, req, MGR_ERR_NO_MEMORY, 0);
        // The copy stops at the end of SYSINFO when fewer than 512 bytes follow the start of its
        // eeprom field.
        size_t avail = sizeof(SYSINFO) - offsetof(SYSINFO, eeprom);
        memcpy(ctx->eep_shadow, &si->eeprom, avail < 512 ? avail : 512);
    }
    UINT32 offset = r.offset, n = r.len;
    if (ctx->eep_shadow == nullptr || offset > 511)
        return reply(ctx, req, MGR_ERR_OFFSET, 0);
    // A read past the end is cut: 64 bytes at offset 500 give 12. Offsets above 511 were refused,
    // so at least one byte remains.
    if (n > 512 - offset)
        n = 512 - offset;
    reply(ctx, req, 0, n, ctx->eep_shadow + offset, n);
}

void test_request(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    if (req[3] != MGR_TEST_GET_RESULTS) {
        rko_log(kFn, "Unknown request [0x%02X]", req[3]);
        return reply(ctx, req, MGR_ERR_COMMAND, 0);
    }
    // The request has to be at least 100 bytes long, although nothing behind its header is used
    // here.
    if (len < 100) {
        rko_log(kFn, "Invalid request size [%u] when expecting %u", len, 100u);
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    }
    SYSINFO *si = sysinfoGet();
    if (si == nullptr || si->swTestResults == nullptr)
        return reply(ctx, req, MGR_ERR_BUSY, 0);
    reply(ctx, req, 0, 0, si->swTestResults, MGR_TEST_RESULTS_SIZE);
}

void led_all(UINT32 state)
{
    rko_led_set(LED_ALL_FACEPLATE, state);
}

// Ends the toggle on success and on error: stops the timer, gives the LEDs back and sends the
// reply that led_request() held back. Clearing led_pending first keeps it to one reply.
void led_finish(MGR_CTX *ctx, UINT32 code)
{
    timer_stop(ctx->led_timer);
    led_all(LED_RESTORE);
    ctx->led_stage = 0;
    if (ctx->led_pending) {
        ctx->led_pending = 0;
        reply(ctx, ctx->led_response, code, 0);
    }
}

// One step per hold period. With 2 passes the LEDs go on at once, off after one period, on after
// two, off after three; after four the toggle finishes and the host gets its reply.
void led_step(MGR_CTX *ctx)
{
    switch (ctx->led_stage) {
    case 2:
        if (ctx->led_passes == 0)
            return led_finish(ctx, 0);
        ctx->led_passes--;
        ctx->led_stage = 1;
        return led_all(1);
    case 1:
        ctx->led_stage = 2;
        return led_all(0);
    default:
        rko_log(kFn, "Invalid LED toggle stage [0x%08X]", ctx->led_stage);
        return led_finish(ctx, MGR_ERR_BUSY);
    }
}

void led_request(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    if (req[3] != MGR_LED_TOGGLE_ALL) {
        rko_log(kFn, "Unknown request [0x%02X]", req[3]);
        return reply(ctx, req, MGR_ERR_COMMAND, 0);
    }
    MGR_LED_TOGGLE r;
    if (mgrGetLedToggle(req, len, &r) == 0) {
        rko_log(kFn, "Invalid request size [%u] when expecting %u", len, MGR_LED_TOGGLE_SIZE);
        return reply(ctx, req, MGR_ERR_SHORT, 0);
    }
    UINT32 hold = r.holdtime, passes = r.passes;
    if (hold == 0 || passes == 0) {
        rko_log(kFn, "Invalid parameter (holdtime=%u, passes=%u)", hold, passes);
        return reply(ctx, req, MGR_ERR_PARAM, 0);
    }
    // One toggle runs at a time, and without a timer nothing would take the later steps.
    if (ctx->led_stage != 0 || ctx->led_timer == nullptr)
        return reply(ctx, req, MGR_ERR_BUSY, 0);
    // The request's own buffer may be gone when the last step replies, so the start of the message
    // is kept; reply() takes category and command from it.
    memcpy(ctx->led_response, req, sizeof ctx->led_response);
    ctx->led_pending = 1;
    ctx->led_holdtime = hold;
    ctx->led_passes = passes;
    ctx->led_stage = 2;
    // Started before the first step, which switches the LEDs on right away; the timer brings the
    // remaining steps one hold period apart.
    timer_start(ctx->led_timer, hold, GPT_PERIODIC);
    led_step(ctx);
}

// Gives nmi_loop() the signature critical_function() expects.
void enter_nmi(void *)
{
    nmi_loop();
}

// Sends a bare header marked as progress to the manager set by mgr_set_current(). With none set,
// it does nothing.
void progress(UINT8 command)
{
    MGR_CTX *ctx = g_current;
    if (ctx == nullptr)
        return;
    UINT8 m[MGR_HDR_SIZE];
    header(m, MGR_CAT_FLASH, command, MGR_DIR_PROGRESS);
    m[5] = 0;
    send(ctx, m, sizeof m);
}

}  // namespace

extern "C" UINT16 chkSum(UINT16 startCS, const UINT8 *pBuf, UINT32 length)
{
    return mgrChkSum(startCS, pBuf, length);
}

// Sets *status on every path, 0 on success. The result points into the table of contents itself,
// so a write through it changes the table. The image type is used directly as the index, which is
// why its range is checked first.
extern "C" QZFLASH_TOC_SECTION *mgr_flash_get_section(UINT32 imagetype, UINT32 *status)
{
    QZFLASH_TOC *toc = qzFlashGetTOC();
    if (toc == nullptr) {
        *status = MGR_ERR_NO_MEMORY;
        return nullptr;
    }
    if (imagetype < QZFLASH_IMAGE_MIN || imagetype > QZFLASH_IMAGE_MAX) {
        *status = MGR_ERR_IMAGE_TYPE;
        return nullptr;
    }
    // An owner of 0 marks an entry that holds no section.
    if (toc->section[imagetype].sectionOwner == 0) {
        *status = MGR_ERR_NOT_STAGED;
        return nullptr;
    }
    *status = 0;
    return &toc->section[imagetype];
}

extern "C" void mgr_led_timer(GPTIMER *timer, void *userkey)
{
    MGR_CTX *ctx = (MGR_CTX *)userkey;
    // The identifier check ignores a tick whose key is missing or is not a manager context.
    if (ctx != nullptr && ctx->ctxId == MGR_CTX_ID)
        led_step(ctx);
}

extern "C" void mgr_set_current(MGR_CTX *ctx)
{
    g_current = ctx;
}

extern "C" void mgr_release(MGR_CTX *ctx)
{
    release_stage(ctx);
    if (ctx->eep_shadow != nullptr)
        free_mem(ctx->eep_shadow);
    ctx->eep_shadow = nullptr;
    // Without this, progress of a later burn would go to a manager that has been released.
    if (g_current == ctx)
        g_current = nullptr;
}

// Entry for each message: checks context and header, then passes the message on by category. The
// handlers read category and command straight from bytes 2 and 3 of the message.
extern "C" void mgr_handle_request(MGR_CTX *ctx, const UINT8 *req, UINT32 len)
{
    if (ctx == nullptr || ctx->ctxId != MGR_CTX_ID)
        return;
    MGR_CMDHDR h;
    if (mgrGetHdr(req, len, &h) == 0 || h.version != MGR_VERSION || h.dir != MGR_DIR_REQUEST)
        return;  // not a request of this protocol: dropped without answer
    switch (h.category) {
    case MGR_CAT_FLASH:
        return flash_request(ctx, req, len);
    case MGR_CAT_EEPROM:
        return eeprom_request(ctx, req, len);
    case MGR_CAT_TEST:
        return test_request(ctx, req, len);
    case MGR_CAT_NMI:
        if (h.command == MGR_NMI_ENTER)
            critical_function(enter_nmi, nullptr);
        return;  // never answered
    case MGR_CAT_LED:
        return led_request(ctx, req, len);
    default:
        return reply(ctx, req, MGR_ERR_CATEGORY, 0);
    }
}

extern "C" void flash_erase_progress(void)
{
    progress(MGR_PROGRESS_ERASE);
}

// Uses the command code of the burn request itself; the direction field tells a progress message
// from the final reply.
extern "C" void flash_burn_progress(void)
{
    progress(MGR_FLASH_BURN);
}

extern "C" void flash_verify_progress(void)
{
    progress(MGR_PROGRESS_VERIFY);
}
