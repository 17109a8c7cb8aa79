/*
 * Reads a whole file into a byte vector, growing it chunk by chunk until read returns zero, so the
 * size from fstat is only a hint.
 */
#include "plat/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool plat_read_file(const std::string &path, std::vector<uint8_t> *out)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    size_t chunk = 1u << 16;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        chunk = (size_t)st.st_size;  // one read for a regular file; more only if it grew
    out->clear();
    bool ok = true;
    for (;;) {
        size_t at = out->size();
        out->resize(at + chunk);
        ssize_t n = read(fd, out->data() + at, chunk);
        if (n < 0 && errno == EINTR) {
            out->resize(at);
            continue;
        }
        if (n <= 0) {
            out->resize(at);
            // Zero is the end of the file; after an error the bytes already read stay in out.
            ok = n == 0;
            break;
        }
        out->resize(at + (size_t)n);
    }
    close(fd);
    return ok;
}
