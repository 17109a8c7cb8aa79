// The driver's control codes from a host program: each request's payload made and its answer
// read through qzdrvif.h's encoders, on a control file of qzchan.
#pragma once

#include <cstdint>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzdrvif.h"

namespace qzdrvctl {

// The device state (GETSTATE): one of QZ_STATE_*.
qzchan::Status GetState(qzchan::File &f, uint32_t *state, int timeoutMs = 5000);
// The device information (GETDEVINFO).
qzchan::Status DevInfo(qzchan::File &f, QZ_DEVINFO *info, int timeoutMs = 5000);
// `length` bytes of the host window at `offset` (RAWREAD); *got says how many came.
qzchan::Status RawRead(qzchan::File &f, uint32_t offset, void *out, uint32_t length,
                       uint32_t *got, int timeoutMs = 5000);
// `length` bytes into the host window at `offset` (RAWWRITE).
qzchan::Status RawWrite(qzchan::File &f, uint32_t offset, const void *data, uint32_t length,
                        int timeoutMs = 5000);
// A statistics answer (STATS) for QZSTATS_REQUEST(kind, scope, channel): QZSTATS_ANSWER_SIZE
// bytes; Counter() reads word `i` of its block.
qzchan::Status Stats(qzchan::File &f, uint32_t request, std::vector<uint8_t> *answer,
                     int timeoutMs = 5000);
inline uint32_t Counter(const std::vector<uint8_t> &answer, unsigned i)
{
    return qzWordGet(&answer[QZSTATS_COUNTERS_OFF + 4 * i]);
}

} // namespace qzdrvctl
