// hbus_ring_echo FILE: the echo end of the link benchmark's baseline ring (hbus_ring.h). Polls the
// ring towards it and puts every entry back on the other ring, until the stop word is set. Built
// for the board's processor too, so that the baseline runs under qemu-ppc as the board does.
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "hbus_ring.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: hbus_ring_echo FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDWR);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    void *m = mmap(nullptr, hbusring::kRingFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    uint8_t *base = static_cast<uint8_t *>(m);
    if (hbusring::LoadBe(base) != hbusring::kRingMagic) {
        fprintf(stderr, "hbus_ring_echo: %s is not a ring file\n", argv[1]);
        return 1;
    }
    static uint8_t buf[hbusring::kRingMaxData];
    unsigned idle = 0;
    while (hbusring::LoadBe(base + 4) == 0) {
        int n = hbusring::Get(base + hbusring::kRingToEcho, buf);
        if (n < 0) {
            // polled; the processor is given up now and then only, as a busy board would
            if (++idle % 256 == 0)
                sched_yield();
            continue;
        }
        idle = 0;
        while (!hbusring::Put(base + hbusring::kRingBack, buf, (uint32_t)n)) {
            if (hbusring::LoadBe(base + 4) != 0)
                return 0;
            sched_yield();
        }
    }
    return 0;
}
