// The board's CFI NOR flash, in either command-set personality: Intel style (status register,
// busy while it works, error bits) or AMD style (unlock cycles, done at once). It answers the
// query at its bus width only, reads its array big-endian, programs by clearing bits (word or
// write buffer) and erases a sector to 0xFF. An error injected by a test makes the next program
// or erase fail: the Intel style shows the bits in its status, the AMD style just leaves the
// array as it was.
#include <mutex>
#include <new>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "flash_store.h"
#include "models_int.h"
#include "plat/models.h"
#include "plat/regmap/cfi_flash.h"

namespace {

// Models a NOR flash as a state machine driven by writes: flash_write passes each bus word to
// intel_write or amd_write, which leave data to take_data and treat the rest as commands. The
// resulting mode decides whether flash_read returns the array, the query table or the status.
// Programs and erases finish inside the write that triggers them; the Intel style then shows busy
// for a few status reads. Both styles share the sector lookup, buffer checks and error injection.
// One mutex covers the state and the store, and the inner functions expect it to be held.
struct Region {
    uint32_t count;
    uint32_t size;
};

enum Mode {
    M_READ,
    M_QUERY,
    M_STATUS,          // Intel: reads return the status register
    M_WORD,            // next write is the word to program
    M_BUF_COUNT,       // next write is the number of words - 1
    M_BUF_DATA,
    M_BUF_CONFIRM,
    M_ERASE_CONFIRM,   // Intel: 0xD0 at the block
    M_ERASE_UNLOCK1,   // AMD: the second unlock pair of an erase
    M_ERASE_UNLOCK2,
    M_ERASE_SECTOR,
};

// Status reads an operation stays busy for (Intel style).
const uint32_t kEraseBusyReads = 3;
const uint32_t kProgramBusyReads = 1;

}  // namespace

struct FlashState {
    PLAT_DEV dev;
    std::mutex mu;
    FlashStore store;
    uint32_t cmdset;
    // Bus width in bytes, which is also the size of one programmed word.
    uint32_t width;
    uint32_t buffer_bytes;
    std::vector<Region> regions;
    uint8_t query[CFI_Q_TABLE_SIZE];

    Mode mode = M_READ;
    uint32_t unlock = 0;        // AMD unlock cycles seen
    uint8_t status = CFI_SR_READY;
    uint32_t busy_reads = 0;
    // Status bits for the next matching operation; 0 means nothing is injected. In the AMD style
    // any nonzero value just makes it fail.
    uint8_t inject = 0;
    bool inject_on_erase = false;
    bool stuck = false;
    // Sector chosen by the buffer command; the count and the data words have to fall in it.
    uint32_t buf_sector_start = 0;
    uint32_t buf_words = 0;
    // Offset and value of each buffered word, held back until the confirm.
    std::vector<std::pair<uint32_t, uint32_t>> buf;
    PLAT_FLASH_COUNTS counts{};
};

namespace {

bool intel(const FlashState *s)
{
    return s->cmdset == CFI_CMDSET_INTEL_EXT || s->cmdset == CFI_CMDSET_INTEL_STD;
}

// Walks the regions from offset 0. In the AMD layout 0x23456 lies past the 0x10000 bytes of boot
// sectors, so the start is 0x10000 + 1 * 0x10000 = 0x20000. An offset behind the last region gives
// start and size 0.
void sector_of(const FlashState *s, uint32_t off, uint32_t *start, uint32_t *size)
{
    uint32_t base = 0;
    for (const Region &r : s->regions) {
        if (off < base + r.count * r.size) {
            *start = base + (off - base) / r.size * r.size;
            *size = r.size;
            return;
        }
        base += r.count * r.size;
    }
    *start = 0;
    *size = 0;
}

void put16le(uint8_t *q, uint32_t v)
{
    q[0] = (uint8_t)v;
    q[1] = (uint8_t)(v >> 8);
}

// Needs cmdset, regions and buffer_bytes to be set. The table has one byte per device word;
// lane_read spreads it over the bus.
void build_query(FlashState *s)
{
    uint8_t *q = s->query;
    memset(q, 0, CFI_Q_TABLE_SIZE);
    q[CFI_Q_QRY] = 'Q';
    q[CFI_Q_QRY + 1] = 'R';
    q[CFI_Q_QRY + 2] = 'Y';
    put16le(q + CFI_Q_CMDSET, s->cmdset);
    put16le(q + 0x15, 0x40);  // primary extended table
    bool i = intel(s);
    // CFI gives times as exponents: 4 stands for 2^4 = 16 microseconds per word. The _MAX entries
    // are exponents too, of a factor on the typical time.
    q[CFI_Q_WORD_TOUT] = 4;
    q[CFI_Q_BUFFER_TOUT] = i ? 8 : 7;
    q[CFI_Q_ERASE_TOUT] = i ? 10 : 9;
    q[CFI_Q_WORD_TOUT_MAX] = 4;
    q[CFI_Q_BUFFER_TOUT_MAX] = 4;
    q[CFI_Q_ERASE_TOUT_MAX] = i ? 4 : 3;
    uint32_t n = 0;
    while ((1u << n) < CFI_FLASH_SIZE)
        n++;
    q[CFI_Q_DEVICE_SIZE] = (uint8_t)n;
    put16le(q + CFI_Q_INTERFACE, 2);  // x8/x16
    n = 0;
    // 64 bytes give 6, 256 give 8.
    while ((1u << n) < s->buffer_bytes)
        n++;
    put16le(q + CFI_Q_WRITE_BUFFER, n);
    q[CFI_Q_REGIONS] = (uint8_t)s->regions.size();
    for (size_t r = 0; r < s->regions.size(); r++) {
        // CFI stores the count less one and the size in units of 256 bytes: 511 sectors of 0x10000
        // become 510 and 256.
        put16le(q + CFI_Q_REGION_INFO + 4 * r, s->regions[r].count - 1);
        put16le(q + CFI_Q_REGION_INFO + 4 * r + 2, s->regions[r].size / 256);
    }
}

// A read in the query or status mode: the value sits in the last byte lane of each bus word.
uint32_t lane_read(const FlashState *s, uint32_t off, unsigned size, bool query)
{
    // On a 2-byte bus, a 2-byte read at 0x20 gives 0 for the first byte and query[0x10] for the
    // second. A wider read joins several bus words, and words past the table read as 0.
    uint32_t v = 0;
    for (unsigned i = 0; i < size; i++) {
        uint32_t p = off + i;
        uint8_t b = 0;
        if (p % s->width == s->width - 1) {
            if (!query)
                b = s->status;
            else if (p / s->width < CFI_Q_TABLE_SIZE)
                b = s->query[p / s->width];
        }
        v = v << 8 | b;
    }
    return v;
}

void program_word(FlashState *s, uint32_t off, uint32_t value)
{
    // The highest byte goes to the lowest offset: 0x1234 on a 2-byte bus puts 0x12 at off and 0x34
    // at off + 1.
    for (uint32_t i = 0; i < s->width; i++)
        flash_store_and(&s->store, off + i, (uint8_t)(value >> (8 * (s->width - 1 - i))));
}

// Starts a program or erase: false (and the error shown) when a test injected one.
bool begin_operation(FlashState *s, uint32_t busy_reads, bool erasing)
{
    // Set even if the operation fails, so an Intel guest polls through the usual busy reads before
    // it sees ready along with the error.
    s->busy_reads = busy_reads;
    // An injection meant for the other kind of operation stays pending.
    if (s->inject == 0 || s->inject_on_erase != erasing)
        return true;
    // These bits stay in the status until the clear-status command.
    if (intel(s))
        s->status |= s->inject;
    s->inject = 0;
    s->counts.failed++;
    return false;
}

// Abandons the command sequence: the Intel style reports it in the status, the AMD style falls
// back to the array. Words buffered so far are dropped and never programmed.
void sequence_error(FlashState *s)
{
    s->counts.bad_sequences++;
    if (intel(s)) {
        s->status |= CFI_SR_SEQUENCE_ERROR;
        s->mode = M_STATUS;
    } else {
        s->mode = M_READ;
    }
    s->buf.clear();
}

// Any offset inside the sector selects the whole of it. An injected failure leaves the sector as
// it was.
void erase(FlashState *s, uint32_t off)
{
    uint32_t start, size;
    sector_of(s, off, &start, &size);
    if (begin_operation(s, kEraseBusyReads, true)) {
        flash_store_erase(&s->store, start, size);
        s->counts.erases++;
    }
}

void program_buffer(FlashState *s)
{
    if (begin_operation(s, kProgramBusyReads, false)) {
        for (auto &w : s->buf)
            program_word(s, w.first, w.second);
        // A buffer counts as one program, however many words it held.
        s->counts.programs++;
    }
    s->buf.clear();
}

// A write whose data the current operation takes (program data, buffer count and words);
// true when it was taken.
bool take_data(FlashState *s, uint32_t off, uint32_t value)
{
    switch (s->mode) {
    case M_WORD:
        if (begin_operation(s, kProgramBusyReads, false)) {
            program_word(s, off, value);
            s->counts.programs++;
        }
        // Intel guests poll the status next; AMD guests read the array, where the work is already
        // done.
        s->mode = intel(s) ? M_STATUS : M_READ;
        return true;
    case M_BUF_COUNT: {
        uint32_t start, size;
        sector_of(s, off, &start, &size);
        // The value is the word count less one: with 64 bytes on a 2-byte bus 31 is accepted and
        // 32 refused. The count has to be written to the same sector as the command.
        if (start != s->buf_sector_start || value + 1 > s->buffer_bytes / s->width) {
            sequence_error(s);
            return true;
        }
        s->buf_words = value + 1;
        s->buf.clear();
        s->mode = M_BUF_DATA;
        return true;
    }
    case M_BUF_DATA: {
        uint32_t start, size;
        sector_of(s, off, &start, &size);
        if (start != s->buf_sector_start) {
            sequence_error(s);
            return true;
        }
        s->buf.push_back({off, value});
        // Once the announced number of words is in, the next write is taken as the confirm and no
        // longer as data.
        if (s->buf.size() == s->buf_words)
            s->mode = M_BUF_CONFIRM;
        return true;
    }
    default:
        return false;
    }
}

void intel_write(FlashState *s, uint32_t off, uint32_t value)
{
    // Data comes first, because a word to program may look like any command.
    if (take_data(s, off, value))
        return;
    uint8_t cmd = (uint8_t)value;
    // A confirm is the only way on from here: even a read-array command counts as a sequence error
    // and drops the operation.
    if (s->mode == M_BUF_CONFIRM || s->mode == M_ERASE_CONFIRM) {
        bool erase_op = s->mode == M_ERASE_CONFIRM;
        if (cmd != CFI_INTEL_CONFIRM) {
            sequence_error(s);
            return;
        }
        s->mode = M_STATUS;
        if (erase_op)
            erase(s, off);
        else
            program_buffer(s);
        return;
    }
    switch (cmd) {
    case CFI_INTEL_READ_ARRAY:
        s->mode = M_READ;
        break;
    case CFI_INTEL_READ_STATUS:
        s->mode = M_STATUS;
        break;
    case CFI_INTEL_CLEAR_STATUS:
        // Keeps just the ready bit, which drops all collected error bits.
        s->status &= CFI_SR_READY;
        break;
    case CFI_CMD_QUERY:
        s->mode = M_QUERY;
        break;
    case CFI_INTEL_WORD_PROGRAM:
    case CFI_INTEL_WORD_PROGRAM_ALT:
        s->mode = M_WORD;
        break;
    case CFI_INTEL_BUFFER_PROGRAM: {
        uint32_t size;
        sector_of(s, off, &s->buf_sector_start, &size);
        s->mode = M_BUF_COUNT;
        break;
    }
    case CFI_INTEL_BLOCK_ERASE:
        s->mode = M_ERASE_CONFIRM;
        break;
    default:
        sequence_error(s);
        break;
    }
}

void amd_write(FlashState *s, uint32_t off, uint32_t value)
{
    uint8_t cmd = (uint8_t)value;
    // Reset ends a sequence from any mode except those where the byte may be data: a word whose
    // low byte equals the reset code still has to be programmable.
    if (cmd == CFI_AMD_RESET && s->mode != M_WORD && s->mode != M_BUF_DATA &&
        s->mode != M_BUF_COUNT) {
        s->mode = M_READ;
        s->unlock = 0;
        s->buf.clear();
        return;
    }
    if (take_data(s, off, value))
        return;
    // On a 2-byte bus offset 0xAAA is device address 0x555, and so is 0x2AAA once the higher lines
    // are masked off.
    uint32_t dev_addr = (off / s->width) & 0xFFF;  // the device decodes the low address lines
    uint32_t u1 = s->width == 1 ? CFI_AMD_UNLOCK1_X8 : CFI_AMD_UNLOCK1;
    uint32_t u2 = s->width == 1 ? CFI_AMD_UNLOCK2_X8 : CFI_AMD_UNLOCK2;
    switch (s->mode) {
    case M_BUF_CONFIRM:
        if (cmd != CFI_AMD_BUFFER_CONFIRM) {
            sequence_error(s);
            return;
        }
        s->mode = M_READ;
        program_buffer(s);
        return;
    case M_ERASE_UNLOCK1:
        // A wrong cycle here drops the erase quietly, without counting a bad sequence.
        s->mode = cmd == CFI_AMD_UNLOCK_DATA1 && dev_addr == u1 ? M_ERASE_UNLOCK2 : M_READ;
        return;
    case M_ERASE_UNLOCK2:
        s->mode = cmd == CFI_AMD_UNLOCK_DATA2 && dev_addr == u2 ? M_ERASE_SECTOR : M_READ;
        return;
    case M_ERASE_SECTOR:
        s->mode = M_READ;
        if (cmd == CFI_AMD_SECTOR_ERASE)
            erase(s, off);
        else
            sequence_error(s);
        return;
    default:
        break;
    }
    // The query command needs no unlock cycles.
    if (cmd == CFI_CMD_QUERY && dev_addr == CFI_QUERY_ADDR) {
        s->mode = M_QUERY;
        s->unlock = 0;
        return;
    }
    // Other commands need two unlock writes before them. A wrong one puts the counter back to 0,
    // so the pair has to start again.
    if (s->unlock == 0) {
        s->unlock = cmd == CFI_AMD_UNLOCK_DATA1 && dev_addr == u1 ? 1 : 0;
        return;
    }
    if (s->unlock == 1) {
        s->unlock = cmd == CFI_AMD_UNLOCK_DATA2 && dev_addr == u2 ? 2 : 0;
        return;
    }
    // A pair of unlocks is good for one command, accepted or not.
    s->unlock = 0;
    if (cmd == CFI_AMD_PROGRAM && dev_addr == u1) {
        s->mode = M_WORD;
    } else if (cmd == CFI_AMD_ERASE_SETUP && dev_addr == u1) {
        s->mode = M_ERASE_UNLOCK1;
    } else if (cmd == CFI_AMD_WRITE_BUFFER) {
        uint32_t size;
        // This command is written to the sector to program, so its address picks the sector and is
        // not compared with u1.
        sector_of(s, off, &s->buf_sector_start, &size);
        s->mode = M_BUF_COUNT;
    } else {
        sequence_error(s);
    }
}

uint32_t flash_read(void *opaque, uint32_t off, unsigned size)
{
    FlashState *s = (FlashState *)opaque;
    std::lock_guard<std::mutex> l(s->mu);
    if (s->stuck && intel(s)) {  // a hung device answers with a busy status only
        s->status &= (uint8_t)~CFI_SR_READY;
        return lane_read(s, off, size, false);
    }
    switch (s->mode) {
    case M_QUERY:
        return lane_read(s, off, size, true);
    case M_READ:
        break;
    default:
        // AMD operations finish at once, so a read in the middle of a sequence returns array data.
        if (!intel(s))
            break;
        // Intel style: every other mode reads the status register
        if (s->busy_reads > 0) {
            // Busy time is measured in reads, not in time: after an erase three reads show busy
            // and the fourth shows ready.
            s->busy_reads--;
            s->status &= (uint8_t)~CFI_SR_READY;
        } else {
            s->status |= CFI_SR_READY;
        }
        return lane_read(s, off, size, false);
    }
    // Unlike writes, array reads may have any size and alignment; the byte at the lowest offset
    // ends up highest.
    uint32_t v = 0;
    for (unsigned i = 0; i < size; i++)
        v = v << 8 | flash_store_get(&s->store, off + i);
    return v;
}

void flash_write(void *opaque, uint32_t off, uint32_t value, unsigned size)
{
    FlashState *s = (FlashState *)opaque;
    std::lock_guard<std::mutex> l(s->mu);
    if (size != s->width || off % s->width) {  // the bus carries whole, aligned words only
        s->counts.bad_sequences++;
        return;
    }
    // While stuck, an Intel device ignores every command, read-array and clear-status included.
    if (s->stuck && intel(s))
        return;
    if (intel(s))
        intel_write(s, off, value);
    else
        amd_write(s, off, value);
}

}  // namespace

FlashState *flash_create(const PLAT_BOARD_CFG &cfg)
{
    FlashState *s = new (std::nothrow) FlashState;
    if (!s)
        return nullptr;
    s->cmdset = cfg.flash_cmdset;
    s->width = cfg.flash_width;
    if (intel(s)) {
        // Both layouts cover 32 MB: 256 * 0x20000 here, 8 * 0x2000 + 511 * 0x10000 below.
        s->regions = {{256, 0x20000}};
        s->buffer_bytes = 256;
    } else {
        s->regions = {{8, 0x2000}, {511, 0x10000}};  // boot sectors, then uniform ones
        s->buffer_bytes = 64;
    }
    build_query(s);
    if (!flash_store_open(&s->store, cfg.flash, CFI_FLASH_SIZE, 0x2000)) {
        // Deleted directly, because flash_free would also close a store that failed to open.
        delete s;
        return nullptr;
    }
    s->dev.name = "flash";
    s->dev.base = CFI_FLASH_BASE;
    s->dev.size = CFI_FLASH_SIZE;
    s->dev.read = flash_read;
    s->dev.write = flash_write;
    s->dev.opaque = s;
    return s;
}

void flash_free(FlashState *s)
{
    if (!s)
        return;
    flash_store_close(&s->store);
    delete s;
}

const PLAT_DEV *flash_dev(FlashState *s)
{
    return &s->dev;
}

// Arms a single failure and replaces one still pending; status bits of 0 disarm it.
void flash_inject_error(FlashState *s, uint8_t status_bits, bool on_erase)
{
    std::lock_guard<std::mutex> l(s->mu);
    s->inject = status_bits;
    s->inject_on_erase = on_erase;
}

// Only the Intel paths look at this flag. Clearing it lets the device carry on in the mode it was
// in.
void flash_set_stuck_busy(FlashState *s, bool stuck)
{
    std::lock_guard<std::mutex> l(s->mu);
    s->stuck = stuck;
}

// Goes straight to the store, past the command machine: mode, status and counts stay as they are.
void flash_load(FlashState *s, uint32_t off, const void *data, uint32_t len)
{
    std::lock_guard<std::mutex> l(s->mu);
    const uint8_t *b = (const uint8_t *)data;
    for (uint32_t i = 0; i < len; i++)
        flash_store_set(&s->store, off + i, b[i]);
}

// Returns array contents even while the guest has the device in query or status mode.
void flash_peek(FlashState *s, uint32_t off, void *data, uint32_t len)
{
    std::lock_guard<std::mutex> l(s->mu);
    uint8_t *b = (uint8_t *)data;
    for (uint32_t i = 0; i < len; i++)
        b[i] = flash_store_get(&s->store, off + i);
}

PLAT_FLASH_COUNTS flash_counts(FlashState *s)
{
    std::lock_guard<std::mutex> l(s->mu);
    return s->counts;
}
