// Signal-unit capture in pcap form, big-endian throughout (readers take either order).
#include "plat/pcap_mtp2.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "plat/be.h"

struct PLAT_PCAP {
    FILE *f;
    std::string path;
    std::mutex lock;
};

namespace {

void file_header(uint8_t h[24])
{
    be_put32(h, 0xA1B2C3D4u);  // microsecond timestamps
    be_put16(h + 4, 2);
    be_put16(h + 6, 4);
    be_put32(h + 8, 0);       // time zone
    be_put32(h + 12, 0);      // accuracy
    be_put32(h + 16, 65535);  // snapshot length
    be_put32(h + 20, PLAT_PCAP_LINKTYPE_MTP2_PHDR);
}

// A capture of ours already there (a restarted board): opened to append, after its last whole
// record (a board killed while writing may have left half of one). NULL when there is none.
FILE *open_to_append(const std::string &path, const uint8_t want[24])
{
    FILE *f = fopen(path.c_str(), "r+b");
    if (f == nullptr)
        return nullptr;
    uint8_t h[24];
    if (fread(h, sizeof h, 1, f) != 1 || memcmp(h, want, sizeof h) != 0) {
        fclose(f);
        return nullptr;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    long good = 24;
    uint8_t r[16];
    while (good + 16 <= size && fseek(f, good, SEEK_SET) == 0 && fread(r, sizeof r, 1, f) == 1) {
        uint32_t len = be_get32(r + 8);
        if (len > 65535 || good + 16 + (long)len > size)
            break;
        good += 16 + (long)len;
    }
    fflush(f);
    if (ftruncate(fileno(f), good) != 0 || fseek(f, good, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    return f;
}

}  // namespace

extern "C" PLAT_PCAP *plat_pcap_open(const char *dir, const char *board)
{
    std::string path = std::string(dir) + "/" + board + ".pcap";
    uint8_t h[24];
    file_header(h);
    FILE *f = open_to_append(path, h);
    if (f == nullptr) {
        f = fopen(path.c_str(), "wb");
        if (f == nullptr) {
            fprintf(stderr, "platform: cannot write the capture %s (%s)\n", path.c_str(),
                    strerror(errno));
            return nullptr;
        }
        if (fwrite(h, sizeof h, 1, f) != 1 || fflush(f) != 0) {
            fclose(f);
            return nullptr;
        }
    }
    PLAT_PCAP *p = new PLAT_PCAP;
    p->f = f;
    p->path = path;
    return p;
}

extern "C" void plat_pcap_frame(PLAT_PCAP *p, int sent, int annex_a, uint16_t link,
                                const uint8_t *frame, size_t len)
{
    if (p == nullptr)
        return;
    timeval tv;
    gettimeofday(&tv, nullptr);
    uint8_t r[16 + 4];
    be_put32(r, (uint32_t)tv.tv_sec);
    be_put32(r + 4, (uint32_t)tv.tv_usec);
    be_put32(r + 8, (uint32_t)(len + 4));
    be_put32(r + 12, (uint32_t)(len + 4));
    r[16] = sent ? 1 : 0;
    r[17] = annex_a ? 1 : 0;  // annex A: extended sequence numbers
    be_put16(r + 18, link);
    std::lock_guard<std::mutex> g(p->lock);
    fwrite(r, sizeof r, 1, p->f);
    fwrite(frame, len, 1, p->f);
    fflush(p->f);  // a capture is read while the board runs
}

extern "C" void plat_pcap_unit(PLAT_PCAP *p, int sent, uint16_t link, const uint8_t *unit, size_t len)
{
    plat_pcap_frame(p, sent, 0, link, unit, len);
}

extern "C" const char *plat_pcap_path(const PLAT_PCAP *p)
{
    return p->path.c_str();
}

extern "C" void plat_pcap_close(PLAT_PCAP *p)
{
    if (p == nullptr)
        return;
    fclose(p->f);
    delete p;
}
