// Fuzz target: arbitrary bytes as a task module's ELF file through the whole link (file checks,
// program and section lists, resolve, segment copy, relocation, entry point, the unresolved-name
// list), and as a kernel image through the exported-symbol list and the identity record.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "rko/idrec.h"
#include "rko/klog.h"
#include "rko/load.h"
#include "rko/symtab.h"

// ---- the kernel services the linker uses, on the host's heap ----------------------------------
RKOCTX rkoctx;

extern "C" void *mem_alloc_z(UINT32 size, UINT32)
{
    return calloc(1, size);
}

extern "C" UINT32 free_mem(void *addr)
{
    free(addr);
    return 0;
}

extern "C" void rko_log(const char *, const char *format, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);  // every logged format is exercised
    va_end(ap);
}

namespace {

SYM_ENTRY g_kernel[] = {
    {(char *)"rko_printf", 11, 0x00104000, &g_kernel[1]},
    {(char *)"timer_create", 13, 0x00108000, &g_kernel[2]},
    {(char *)"far_away", 9, 0x40000000, nullptr},
};
SYM_TABLE g_table = {nullptr, 3, g_kernel};

const UINT32 kImageLimit = 1u << 20;  // keeps each run small

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<UINT8> file(data, data + size);
    DLM_CTX dlm;
    memset(&dlm, 0, sizeof dlm);
    dlm.rkoSymTab = &g_table;
    if (InitLinker(&dlm.elfLinkCtx, file.data(), (UINT32)file.size()) == 0) {
        UINT32 imageSize = ElfImageSize(&dlm.elfLinkCtx);
        if (imageSize != 0 && imageSize <= kImageLimit) {
            std::vector<UINT8> image(imageSize, 0);
            // a base near the kernel and one far from it: both REL24 paths
            ElfLinkImage(&dlm, image.data(), imageSize, size & 1 ? 0x01800000u : 0x7FF00000u);
            char list[LOAD_UNRES_LIST_SIZE];
            DlmBuildUnresolvedList(&dlm, list);
            if (list[LOAD_UNRES_LIST_SIZE - 1] != 0)
                abort();
        }
    }
    DlmFreeLists(&dlm);
    ElfFileFree(&dlm.elfLinkCtx);

    SYM_TABLE t;
    if (SymTabBuild(&t, data, (UINT32)size) == 0) {
        UINT32 offset;
        SymTabLookupAddr(&t, 0x00100000, &offset);
        SymTabFree(&t);
    }
    QZIDREC rec;
    qzElfMemGetIdrec(data, (UINT32)size, &rec);
    return 0;
}
