/* The layer's error texts by error number, as the runtime's SError prints them. The ISUP layer
 * raises only entry 0; the other entries are the SCCP layer's texts at the same index, from the
 * one source both tables are built from, except entries 2, 20, 155, 156, 157, 374 and 392, which
 * stay without text here. */
#include "si.h"

namespace {
constexpr bool siNoText(int n)
{
    return n == 2 || n == 20 || n == 155 || n == 156 || n == 157 || n == 374 || n == 392;
}
} // namespace

const char *const SiErrMsgs[SI_MAX_EVNT_ERRS] = {
#define SP_ERR_TEXT(n, text) siNoText(n) ? nullptr : text,
#include "cmfam/sp_errtxt.inc"
#undef SP_ERR_TEXT
};
