// Image-form framing shared by the LIT and LSB packers: behind the event octet one octet, a
// 16-bit word and the raw management image.
#pragma once

#include "ss7/ssi.h"

// Takes the octet, the word (into *flags) and the image off `mBuf` and frees it. At least
// `minLen` image octets must be there, else RFAILED (logged with `num`); octets of the image
// that the message does not carry are zero. A message too short for the prefix answers the
// unpacking status unlogged.
S16 cmImgUnpk(Buffer *mBuf, U8 *img, U16 imgLen, U16 minLen, U16 *flags, ErrCode num);

// Builds the prefix (zero octet, `flags`) and the first `carried` octets of `img` in a message
// of the region and pool of `pst`, starting at index 1 so that the event octet fits in front,
// and posts it with event `evnt`. No message: logged with `noBufNum`, the status returned.
S16 cmImgPkPost(Pst *pst, Event evnt, const U8 *img, U16 carried, U16 flags, ErrCode noBufNum);
