/*
 * Management and service data units in message buffers. A unit's buffer holds the wire unit
 * after its event octet (the runtime takes the event octet off on receipt and puts it back in
 * front when the buffer is posted); these read a buffer's unit into a wire image and write one
 * back, so the codecs work on the image.
 */
#ifndef TUP_UNIT_H
#define TUP_UNIT_H

#include "tup_sdu.h"

#include "ss7/ssi.h"

namespace tup {

/* Octets of a whole unit's content (the wire unit less its event octet). */
constexpr MsgLen kUnitContent = TUP_MDU_WIRE_LEN - 1;

/* The content's length before any padding; a shorter one is padded with zeros to a whole unit
 * (false when the buffer takes no more). */
MsgLen unitPad(Buffer *m, bool *ok);
/* The wire image of a whole unit's buffer, `event` first. */
void unitRead(Buffer *m, U8 event, U8 *wire);
/* The image's octets after its event back into a whole unit's buffer. */
void unitWrite(Buffer *m, const U8 *wire);
/* A new buffer holding the image's unit, or none. */
Buffer *unitNew(const U8 *wire);
/* Posts a unit's buffer to (ent, inst) with `event`, from entity 29 of this board. */
S16 unitPost(Buffer *m, Ent ent, Inst inst, U8 event, Route route = 0);

} // namespace tup

#endif /* TUP_UNIT_H */
