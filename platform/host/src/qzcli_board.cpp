// The board's number as its driver tells it (qzcli.h).
#include "qzchan/boards.h"
#include "qzcli/qzcli.h"

namespace qzcli {

bool DriverBoardNumber(const std::string &socket, int timeoutMs, uint8_t *out)
{
    unsigned n = 0;
    if (!qzchan::DeviceBoardNumber(socket, &n, timeoutMs))
        return false;
    *out = static_cast<uint8_t>(n);
    return true;
}

} // namespace qzcli
