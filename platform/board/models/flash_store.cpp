// The flash array's contents: a file mapped shared (so that what was programmed survives a kill
// of the board process), or sectors in memory that exist only once written (an untouched
// sector reads erased).
#include "flash_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes 0xFF in 64 KiB blocks from offset 0 until size is covered; a short write counts as
// failure just like an error.
bool fill_erased(int fd, uint32_t size)
{
    static uint8_t chunk[65536];
    memset(chunk, 0xFF, sizeof chunk);
    for (uint32_t done = 0; done < size; done += sizeof chunk)
        if (pwrite(fd, chunk, sizeof chunk, done) != (ssize_t)sizeof chunk)
            return false;
    return true;
}

}  // namespace

bool flash_store_open(FlashStore *st, const std::string &path, uint32_t size, uint32_t chunk)
{
    *st = FlashStore{};
    st->size = size;
    st->chunk = chunk;
    if (path.empty()) {
        st->chunks.assign(size / chunk, nullptr);
        return true;
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        fprintf(stderr, "platform: flash file %s cannot be opened\n", path.c_str());
        return false;
    }
    struct stat sb;
    bool ok = fstat(fd, &sb) == 0;
    // Length zero covers both a file O_CREAT has just made and an existing empty one; a file with
    // contents must match the device size exactly and is never refilled.
    if (ok && sb.st_size == 0)
        ok = fill_erased(fd, size);  // a new file is a new, erased device
    else if (ok && (uint64_t)sb.st_size != size) {
        fprintf(stderr, "platform: flash file %s holds %lld bytes, the device has %u\n",
                path.c_str(), (long long)sb.st_size, size);
        ok = false;
    }
    void *map = ok ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    // The mapping stays valid after the descriptor is closed, so success and failure can share
    // this close.
    close(fd);
    if (map == MAP_FAILED) {
        if (ok)
            fprintf(stderr, "platform: flash file %s cannot be mapped\n", path.c_str());
        return false;
    }
    st->map = (uint8_t *)map;
    return true;
}

// The final reset leaves no mapping and no chunks, so closing twice does nothing more.
void flash_store_close(FlashStore *st)
{
    if (st->map)
        munmap(st->map, st->size);
    for (uint8_t *c : st->chunks)
        free(c);
    *st = FlashStore{};
}

uint8_t flash_store_get(const FlashStore *st, uint32_t off)
{
    if (off >= st->size)
        return 0xFF;
    if (st->map)
        return st->map[off];
    const uint8_t *c = st->chunks[off / st->chunk];
    return c ? c[off % st->chunk] : 0xFF;
}

// Bits go from 1 to 0 only: 0x3C programmed over 0xF0 leaves 0x30. An offset past the end also
// returns false.
bool flash_store_and(FlashStore *st, uint32_t off, uint8_t value)
{
    if (off >= st->size)
        return false;
    if (st->map) {
        st->map[off] &= value;
        return true;
    }
    // A reference to the table entry, so the chunk allocated below is stored in the table.
    uint8_t *&c = st->chunks[off / st->chunk];
    if (!c) {
        // ANDing 0xFF into an erased byte changes nothing, so no chunk is allocated.
        if (value == 0xFF)
            return true;
        c = (uint8_t *)malloc(st->chunk);
        if (!c)
            return false;
        memset(c, 0xFF, st->chunk);
    }
    c[off % st->chunk] &= value;
    return true;
}

void flash_store_set(FlashStore *st, uint32_t off, uint8_t value)
{
    if (off >= st->size)
        return;
    if (st->map) {
        st->map[off] = value;
        return;
    }
    uint8_t *&c = st->chunks[off / st->chunk];
    if (!c) {
        if (value == 0xFF)
            return;
        c = (uint8_t *)malloc(st->chunk);
        if (!c)
            return;
        memset(c, 0xFF, st->chunk);
    }
    c[off % st->chunk] = value;
}

void flash_store_erase(FlashStore *st, uint32_t off, uint32_t len)
{
    // Comparing len with the space left avoids overflow and keeps off + len within size below.
    if (off >= st->size || len > st->size - off)
        return;
    if (st->map) {
        memset(st->map + off, 0xFF, len);
        return;
    }
    // Goes chunk by chunk. With 0x10000-byte chunks, erasing 0x12000 bytes at 0xF000 fills 0x1000
    // bytes, frees the whole second chunk, then fills 0x1000 bytes of the third.
    for (uint32_t o = off; o < off + len;) {
        uint32_t in_chunk = st->chunk - o % st->chunk;
        uint32_t n = in_chunk < off + len - o ? in_chunk : off + len - o;
        uint8_t *&c = st->chunks[o / st->chunk];
        if (c && n == st->chunk) {
            free(c);
            c = nullptr;
        } else if (c) {
            memset(c + o % st->chunk, 0xFF, n);
        }
        o += n;
    }
}
