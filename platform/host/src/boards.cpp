// Boards by number among the published device interfaces.
#include "qzchan/boards.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzdrvif.h"

namespace qzchan {

// Finds the socket of the device that reports a given board number, by asking the devices instead
// of trusting their names. FindBoard takes the directory from the environment, where unset and
// empty both count as not set, and FindBoardIn queries each interface found there through
// DeviceBoardNumber. A result is given for exactly one match.
std::string DevicesDir()
{
    const char *d = getenv("QZ_DEVICES");
    return d == nullptr ? std::string() : std::string(d);
}

// Opens the control socket and asks for the device information. On false, *board is left as it
// was.
bool DeviceBoardNumber(const std::string &socket, unsigned *board, int timeoutMs)
{
    std::unique_ptr<File> f;
    if (File::OpenControl(socket, &f, timeoutMs) != kSuccess)
        return false;
    uint8_t info[QZ_DEVINFO_SIZE] = {};
    uint32_t got = 0;
    QZ_DEVINFO d;
    if (f->Ioctl(IOCTL_QZ32KD_GETDEVINFO, nullptr, 0, info, sizeof info, &got, timeoutMs) !=
            kSuccess ||
        !qzDevInfoGet(info, got, &d))
        return false;
    *board = d.boardNumber;
    return true;
}

bool FindBoardIn(const std::string &dir, unsigned board, std::string *socket, std::string *error)
{
    std::vector<std::string> matches;
    for (const std::string &dev : FindDevices(dir, QZ_INTERFACE_GUID_TEXT)) {
        unsigned n = 0;
        // A device that can't be opened or queried is skipped, so one dead socket doesn't end the
        // search.
        if (DeviceBoardNumber(dev, &n) && n == board)
            matches.push_back(dev);
    }
    if (matches.size() == 1) {
        *socket = matches[0];
        return true;
    }
    // Here there are zero matches or at least two, so matches[1] exists in the second text. Three
    // matches give the count 3 but name the first two.
    if (error != nullptr)
        *error = matches.empty()
                     ? "no board " + std::to_string(board) + " in " + dir
                     : std::to_string(matches.size()) + " boards numbered " +
                           std::to_string(board) + " in " + dir + ": " + matches[0] + ", " +
                           matches[1];
    return false;
}

bool FindBoard(unsigned board, std::string *socket, std::string *error)
{
    std::string dir = DevicesDir();
    if (dir.empty()) {
        if (error != nullptr)
            *error = "QZ_DEVICES is not set (the directory of the boards' device interfaces)";
        return false;
    }
    return FindBoardIn(dir, board, socket, error);
}

} // namespace qzchan
