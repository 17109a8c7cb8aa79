// The board's number as its driver tells it (qzcli.h).
#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzdrvctl.h"

#include <memory>

namespace qzcli {

bool DriverBoardNumber(const std::string &socket, int timeoutMs, uint8_t *out)
{
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenControl(socket, &f, timeoutMs) != qzchan::kSuccess)
        return false;
    QZ_DEVINFO d;
    if (qzdrvctl::DevInfo(*f, &d, timeoutMs) != qzchan::kSuccess)
        return false;
    *out = static_cast<uint8_t>(d.boardNumber);
    return true;
}

} // namespace qzcli
