// The board's number as its driver tells it (qzcli.h).
#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzdrvif.h"

#include <memory>

namespace qzcli {

bool DriverBoardNumber(const std::string &socket, int timeoutMs, uint8_t *out)
{
    std::unique_ptr<qzchan::File> f;
    if (qzchan::File::OpenControl(socket, &f, timeoutMs) != qzchan::kSuccess)
        return false;
    uint8_t info[QZ_DEVINFO_SIZE] = {};
    uint32_t got = 0;
    QZ_DEVINFO d;
    if (f->Ioctl(IOCTL_QZ32KD_GETDEVINFO, nullptr, 0, info, sizeof info, &got, timeoutMs) !=
            qzchan::kSuccess ||
        !qzDevInfoGet(info, got, &d))
        return false;
    *out = static_cast<uint8_t>(d.boardNumber);
    return true;
}

} // namespace qzcli
