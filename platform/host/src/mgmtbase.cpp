// mgmtbase over hlk's blocking form: the handles it opened, by board and host channel.
#include "mgmtbase/mgmtbase.h"

#include <map>
#include <mutex>
#include <utility>

#include "hlk/hlk.h"

namespace {

// Shares one hlk handle per board and channel pair: SS7MgmtInit opens it on first use and hands
// the same one out afterwards. gLock guards the table.
std::mutex gLock;
std::map<std::pair<uint16_t, uint16_t>, uint16_t> gOpen;

} // namespace

uint32_t SS7MgmtInit(uint16_t board, uint16_t channel, uint32_t, uint16_t *handle)
{
    if (handle == nullptr)
        return HLK_E_ARGUMENT;
    std::lock_guard<std::mutex> g(gLock);
    auto key = std::make_pair(board, channel);
    auto it = gOpen.find(key);
    if (it != gOpen.end()) {
        *handle = it->second;
        return 0;
    }
    uint16_t h = HLK_NO_HANDLE;
    if (hlk_open(board, channel, &h) != 0 || h == HLK_NO_HANDLE)
        return hlk_get_last_error();
    gOpen[key] = h;
    *handle = h;
    return 0;
}

// Inits are not counted: a single call closes the handle however often it was handed out. The
// entry goes first, so hlk_close runs without the lock.
uint32_t SS7MgmtTerm(uint16_t board, uint16_t channel)
{
    uint16_t h;
    {
        std::lock_guard<std::mutex> g(gLock);
        auto it = gOpen.find(std::make_pair(board, channel));
        if (it == gOpen.end())
            return HLK_E_HANDLE;
        h = it->second;
        gOpen.erase(it);
    }
    hlk_close(h);
    return 0;
}
