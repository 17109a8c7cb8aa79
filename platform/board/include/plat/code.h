// Writes into code as the processor sees it: the debugger's breakpoint and step words. A write
// through the processor's own view makes the emulator (qemu-ppc) drop what it translated of that
// code; a page of the program's read-only text is made writable for the write and read-only again
// after it, and the caches are made to agree with the new word.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies n bytes (one aligned instruction word at most a call) to p, which lies in board RAM or
 * in the program's own image. 0, or -1 when the page cannot be made writable. */
int plat_code_write(void *p, const void *bytes, size_t n);

#ifdef __cplusplus
}
#endif
