// The driver's control codes from a host program (qzdrvctl.h).
#include "qzdrvctl.h"

#include <cstring>

namespace qzdrvctl {

// Only a successful answer of at least one word reaches *state; on a failure the caller's value
// stays as it was.
qzchan::Status GetState(qzchan::File &f, uint32_t *state, int timeoutMs)
{
    uint8_t out[QZ_STATE_SIZE] = {};
    uint32_t got = 0;
    qzchan::Status s = f.Ioctl(IOCTL_QZ32KD_GETSTATE, nullptr, 0, out, sizeof out, &got, timeoutMs);
    // out starts zeroed, so without this check a short answer would pass for a state made of zero
    // bytes.
    if (s == qzchan::kSuccess && got < QZ_WORD_SIZE)
        s = qzchan::kInvalidParameter;
    if (s == qzchan::kSuccess)
        *state = qzWordGet(out);
    return s;
}

qzchan::Status DevInfo(qzchan::File &f, QZ_DEVINFO *info, int timeoutMs)
{
    uint8_t out[QZ_DEVINFO_SIZE] = {};
    uint32_t got = 0;
    qzchan::Status s =
        f.Ioctl(IOCTL_QZ32KD_GETDEVINFO, nullptr, 0, out, sizeof out, &got, timeoutMs);
    // The decoder gets the count of bytes that arrived, not the buffer's size, and its refusal
    // turns a successful call into kInvalidParameter.
    if (s == qzchan::kSuccess && !qzDevInfoGet(out, got, info))
        s = qzchan::kInvalidParameter;
    return s;
}

qzchan::Status RawRead(qzchan::File &f, uint32_t offset, void *out, uint32_t length,
                       uint32_t *got, int timeoutMs)
{
    uint8_t in[QZ_WORD_SIZE];
    qzWordPut(in, offset);
    return f.Ioctl(IOCTL_QZ32KD_RAWREAD, in, sizeof in, out, length, got, timeoutMs);
}

qzchan::Status RawWrite(qzchan::File &f, uint32_t offset, const void *data, uint32_t length,
                        int timeoutMs)
{
    std::vector<uint8_t> in(QZ_WORD_SIZE + length);
    qzWordPut(in.data(), offset);
    // memcpy must not be given a null pointer even for zero bytes, so a write without data sends
    // the offset word alone.
    if (length != 0)
        memcpy(in.data() + QZ_WORD_SIZE, data, length);
    return f.Ioctl(IOCTL_QZ32KD_RAWWRITE, in.data(), in.size(), nullptr, 0, nullptr, timeoutMs);
}

qzchan::Status Stats(qzchan::File &f, uint32_t request, std::vector<uint8_t> *answer,
                     int timeoutMs)
{
    uint8_t in[32] = {}; // the request area: the word, the rest reserved
    qzWordPut(in, request);
    // The vector is the output buffer itself and needs its full size before the call. It keeps
    // that size on failure too, so the status decides whether the content counts.
    answer->assign(QZSTATS_ANSWER_SIZE, 0);
    return f.Ioctl(IOCTL_QZ32KD_STATS, in, sizeof in, answer->data(), answer->size(), nullptr,
                   timeoutMs);
}

} // namespace qzdrvctl
