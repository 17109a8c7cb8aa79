#include "sn_fuzz_heap.h"

#include <stdlib.h>
#include <string.h>

#include <map>

namespace snfuzz {
namespace {

std::map<void *, Size> blocks; // what the layer holds of the heap

void *hAlloc(Size size)
{
    void *p = calloc(1, size);
    if (p != nullptr)
        blocks[p] = size;
    return p;
}

void hFree(void *p, Size size)
{
    auto it = blocks.find(p);
    if (it == blocks.end() || it->second != size)
        abort(); // a block never handed out, or freed with another size
    blocks.erase(it);
    free(p);
}

} // namespace

const SnMemOps kCountedMem = {hAlloc, hFree};

void resetLayer()
{
    for (auto &kv : blocks)
        free(kv.first);
    blocks.clear();
    snLnkLstPtr = nullptr;
    snSapLstPtr = nullptr;
    memset(&snLnkCp, 0, sizeof snLnkCp);
    memset(&snLnkSetCp, 0, sizeof snLnkSetCp);
    memset(&snRteCp, 0, sizeof snRteCp);
    memset(&snRteInstCp, 0, sizeof snRteInstCp);
    memset(&snCp, 0, sizeof snCp);
}

} // namespace snfuzz
