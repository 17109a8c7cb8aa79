// Downloads of task modules: the table of open downloads (a handle is checked against it, never
// dereferenced), the blocks of a module's ELF file, and its link and start once complete.
#include <string.h>

#include "linkmem.h"
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/gptim.h"
#include "rko/load.h"
#include "rko/mrg.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"

// InitLoader reserves a table slot and a buffer of the announced size, and successive LoaderData
// calls append blocks to that buffer in arrival order. The call that supplies the last byte also
// links the module into a separate image and starts its task. The context and file buffer go away
// in either outcome; a started task keeps its image and symbol list. Time and task creation are
// reached through two replaceable function pointers.
LOAD_TASK_CREATE load_task_create = rko_task_create;

namespace {

// The timer service's frequency is the milliseconds of one tick (1 on this board).
UINT32 kernel_ms(void)
{
    // A tick length left at zero counts as 1 ms; 500 ticks of 2 ms give 1000.
    UINT32 msPerTick = 0;
    UINT32 ticks = timer_get_ticks(&msPerTick);
    return ticks * (msPerTick != 0 ? msPerTick : 1u);
}

}  // namespace

LOAD_CLOCK_MS load_clock_ms = kernel_ms;

namespace {

const char kFunc[] = "LoaderData";

// A null entry is a free slot; the table size limits how many downloads can be open together.
DLM_CTX *g_open[LOAD_MAX_DOWNLOADS];

// A download's handle: its context's board address, 32 bits on every build.
UINT32 handle_of(const DLM_CTX *dlm)
{
    return plat_ram_addr(dlm);
}

DLM_CTX *find_download(UINT32 handle)
{
    // Zero is what callers hold after a failure, so it must not match a download.
    if (handle == 0)
        return nullptr;
    for (DLM_CTX *dlm : g_open)
        if (dlm != nullptr && handle_of(dlm) == handle && dlm->dlmId == DLM_ID)
            return dlm;
    return nullptr;
}

// Leaves pImage alone: it belongs to the started task or was already released by link_and_start.
void free_download(DLM_CTX *dlm, bool keepSymbols)
{
    // Iterating by reference lets the assignment clear the table entry itself.
    for (DLM_CTX *&slot : g_open)
        if (slot == dlm)
            slot = nullptr;
    ElfFileFree(&dlm->elfLinkCtx);
    ElfFileFree(&dlm->elfLoadCtx);
    if (keepSymbols)
        dlm->pSymList = dlm->pCurSymEntry = nullptr;  // now the task's
    // Must follow the detaching above, or the running task's symbols would go with the lists.
    DlmFreeLists(dlm);
    link_free(dlm->pUnresolvedList);
    link_free(dlm->pElfFile);
    dlm->dlmId = DLM_FREE_ID;
    link_free(dlm);
}

// A host that stopped sending must not hold a slot and its buffer for good.
UINT32 free_abandoned(UINT32 now, const char *func)
{
    UINT32 n = 0;
    // Unsigned subtraction survives a clock wrap: now 0x10 and lastMs 0xFFFFFFF0 give 32 ms.
    for (DLM_CTX *dlm : g_open)
        if (dlm != nullptr && now - dlm->lastMs >= LOAD_IDLE_MS) {
            rko_log(func, "Download of %s abandoned after %u ms: freed", dlm->info.name,
                    now - dlm->lastMs);
            free_download(dlm, false);
            n++;
        }
    return n;
}

// Half the free general memory: the linked image needs about as much again.
bool fits_memory(UINT32 elfSize)
{
    MEM_INFO mi;
    memset(&mi, 0, sizeof mi);
    mi.infotype = 1;
    if (rko_memory_info(&mi) != 0)
        return true;  // no figure: the allocation decides
    return elfSize <= mi.bytes_avail / 2;
}

UINT32 start_task(DLM_CTX *dlm)
{
    // The image was just written as data, so it has to reach memory before the new task fetches
    // instructions from it.
    flushDataCacheAddress(dlm->pImage, dlm->imageSize);
    TASK_ENTRY entry = (TASK_ENTRY)(void *)(dlm->pImage + dlm->entryOffset);
    TCB *tcb = load_task_create(dlm->info.name, entry, dlm->info.priority, dlm->info.stackSize,
                                dlm->info.exeOpts, dlm->info.cmd_line);
    if (tcb == nullptr) {
        rko_log(kFunc, "Unable to create downloaded task");
        return LOAD_ERR_TASK_CREATE;
    }
    // From here the task refers to the list, which is why LoaderData then frees the context with
    // keepSymbols set.
    tcb->tskSymList = dlm->pSymList;
    tcb->tsk_codestart = dlm->pImage;
    tcb->tsk_codeend = dlm->pImage + dlm->imageSize;
    return LOAD_TASK_CREATED;
}

// The whole file is in: link it and start its task.
UINT32 link_and_start(DLM_CTX *dlm, LOAD_RESULT *result)
{
    UINT32 status = InitLinker(&dlm->elfLinkCtx, dlm->pElfFile, dlm->rcvdElfSize);
    if (status != 0)
        return status;
    dlm->rkoSymTab = rkoGetSymbolTable();
    if (dlm->rkoSymTab == nullptr) {
        rko_log(kFunc, "Could not retrieve kernel symbol table");
        rko_task_hold(nullptr, nullptr);
        return LOAD_ERR_UNRESOLVED;
    }
    dlm->imageSize = ElfImageSize(&dlm->elfLinkCtx);
    if (dlm->imageSize == 0) {
        rko_log(kFunc, "No loadable program section in ELF image");
        return LOAD_ERR_NO_LOADABLE;
    }
    dlm->pImage = (UINT8 *)link_alloc(dlm->imageSize);
    if (dlm->pImage == nullptr) {
        rko_log(kFunc, "Failed to allocate memory for flat image buffer");
        return LOAD_ERR_NO_MEMORY;
    }
    // Takes both the pointer to write through and the board address that the code will run at.
    status = ElfLinkImage(dlm, dlm->pImage, dlm->imageSize, plat_ram_addr(dlm->pImage));
    if (status == 0)
        status = start_task(dlm);
    if (status != LOAD_TASK_CREATED) {
        // The names have to be copied out now, since LoaderData frees the context right after this
        // returns.
        if (status == LOAD_ERR_UNRESOLVED && result != nullptr)
            DlmBuildUnresolvedList(dlm, result->unresList);
        link_free(dlm->pImage);
        dlm->pImage = nullptr;
    }
    return status;
}

}  // namespace

extern "C" UINT32 InitLoader(const LOAD_DATA_INFO *info, UINT32 *handle)
{
    *handle = 0;
    if (info->elfSize == 0) {
        rko_log("InitLoader", "Elf file size is zero");
        return LOAD_ERR_ELF_SIZE_ZERO;
    }
    if (info->elfSize > LOAD_ELF_MAX || !fits_memory(info->elfSize)) {
        rko_log("InitLoader", "Elf file size %u is beyond a module (%u) or the free memory",
                info->elfSize, LOAD_ELF_MAX);
        return LOAD_ERR_ELF_SIZE_BIG;
    }
    UINT32 now = load_clock_ms();
    // Runs before the slot search so that a slot given up here can serve this request.
    free_abandoned(now, "InitLoader");
    DLM_CTX **slot = nullptr;
    for (DLM_CTX *&s : g_open)
        if (s == nullptr && slot == nullptr)
            slot = &s;
    // A full table and a failed allocation end in the same error.
    DLM_CTX *dlm = slot != nullptr ? (DLM_CTX *)link_alloc(sizeof(DLM_CTX)) : nullptr;
    if (dlm == nullptr) {
        rko_log("InitLoader", "Failed to allocate memory for DLM context");
        return LOAD_ERR_NO_MEMORY;
    }
    dlm->pElfFile = (UINT8 *)link_alloc(info->elfSize);
    if (dlm->pElfFile == nullptr) {
        rko_log("InitLoader", "Failed to allocate memory of size %u bytes for ELF file", info->elfSize);
        link_free(dlm);
        return LOAD_ERR_NO_MEMORY;
    }
    // The context enters the table only after both allocations succeeded, so the failure paths
    // above have no slot to undo.
    dlm->dlmId = DLM_ID;
    dlm->lastMs = now;
    dlm->info = *info;
    dlm->info.name[LOAD_NAME_LEN] = 0;
    dlm->info.cmd_line[LOAD_CMDLINE_LEN - 1] = 0;
    *slot = dlm;
    *handle = handle_of(dlm);
    return 0;
}

extern "C" UINT32 LoaderData(UINT32 *handle, UINT32 length, const UINT8 *data, LOAD_RESULT *result)
{
    // Cleared before any early return, so the caller never reads names from an earlier call.
    if (result != nullptr)
        memset(result->unresList, 0, sizeof result->unresList);
    DLM_CTX *dlm = find_download(*handle);
    if (dlm == nullptr) {
        *handle = 0;
        return LOAD_ERR_BAD_HANDLE;
    }
    if (dlm->pElfFile == nullptr) {
        free_download(dlm, false);
        *handle = 0;
        return LOAD_ERR_NO_BUFFER;
    }
    // A rejected block ends the whole download; the host has to begin again with InitLoader.
    if (length > LOAD_BLOCK_MAX) {
        free_download(dlm, false);
        *handle = 0;
        return LOAD_ERR_BLOCK_SIZE;
    }
    // Comparing with the remainder avoids overflow in a sum; received never exceeds elfSize. With
    // 900 of 1000 bytes in, 100 are accepted and 101 refused.
    if (length > dlm->info.elfSize - dlm->rcvdElfSize) {
        free_download(dlm, false);
        *handle = 0;
        return LOAD_ERR_TOO_MUCH_DATA;
    }
    dlm->lastMs = load_clock_ms();
    // An empty block copies nothing but still renews the idle time.
    if (length != 0)
        memcpy(dlm->pElfFile + dlm->rcvdElfSize, data, length);
    dlm->rcvdElfSize += length;
    if (dlm->rcvdElfSize < dlm->info.elfSize)
        return LOAD_MORE_DATA;
    UINT32 status = link_and_start(dlm, result);
    // On success the caller's handle keeps its value although its context is gone.
    free_download(dlm, status == LOAD_TASK_CREATED);
    if (status != LOAD_TASK_CREATED)
        *handle = 0;
    return status;
}

extern "C" UINT32 LoadFreeAbandoned(void)
{
    return free_abandoned(load_clock_ms(), "LoadFreeAbandoned");
}

extern "C" UINT32 LoadOpenDownloads(void)
{
    UINT32 n = 0;
    for (DLM_CTX *dlm : g_open)
        n += dlm != nullptr ? 1 : 0;
    return n;
}

// Drops unfinished downloads whatever their age; tasks already started are unaffected, as their
// contexts have left the table.
extern "C" void LoadFreeAll(void)
{
    for (DLM_CTX *dlm : g_open)
        if (dlm != nullptr)
            free_download(dlm, false);
}
