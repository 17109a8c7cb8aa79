// callctl's codec over the command buffer: requests are packed back to front from data[start]
// down (the field packed last is the first on the wire), indications are read front to back from
// data[start] while start < end. Records travel as the board's own record descriptions say
// (isup/si_rec.h: one description per parameter shape), so both ends share one definition of
// every parameter's tokens. Each operation returns 0 or the first failure.
#pragma once

#include <stdint.h>

#include "callctl/callctl.h"
#include "isup/si_rec.h"

namespace callctl {

// A zeroed buffer with start = end = ISUP_CMDBUF_START.
void Reset(IsupCmdBuffer *b);

uint32_t PkU8(IsupCmdBuffer *b, uint8_t v);
uint32_t PkU16(IsupCmdBuffer *b, uint16_t v);
uint32_t PkU32(IsupCmdBuffer *b, uint32_t v);
uint32_t UnpkU8(IsupCmdBuffer *b, uint8_t *v);
uint32_t UnpkU16(IsupCmdBuffer *b, uint16_t *v);
uint32_t UnpkU32(IsupCmdBuffer *b, uint32_t *v);

// A record of type `id` (SiRecId): its presence octet and, when that is non-zero, its tokens.
// A null record packs as absent. A string longer than its token refuses the pack with
// ISUP_PACK_BOUND; in an indication it is ISUP_DECODE and nothing is stored past the token.
uint32_t PkRec(IsupCmdBuffer *b, uint32_t id, const void *rec);
uint32_t UnpkRec(IsupCmdBuffer *b, uint32_t id, void *rec);

// The eight extension elements of a record (element 0 first on the wire).
uint32_t PkExt(IsupCmdBuffer *b, const SiElementExt *ext);
uint32_t UnpkExt(IsupCmdBuffer *b, SiElementExt *ext);

// Octets of a command buffer the debug dump shows.
void Dump(const IsupCmdBuffer *b, int16_t length);

} // namespace callctl
