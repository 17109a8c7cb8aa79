/* The bodies a small call-placing host program sends (an IAM for a called number, an ACM, a
 * cause) and the called number of a connect indication as text. */
#ifndef SI_CALLBODY_H
#define SI_CALLBODY_H

#include "isup/si_body.h"

/* An IAM to `digits` (up to 20 decimal digits, others dropped) from a caller of `category`:
 * every mandatory parameter present, no continuity check, ISDN user part all the way; speech
 * asked for by the transmission medium requirement, or in the ANSI variants by the user service
 * information. */
void siIamBody(SiAllPdus *p, const char *digits, U8 category, bool ansi = false);
/* An ACM: subscriber free, ordinary subscriber, no end-to-end method. */
void siAcmBody(SiAllPdus *p);
/* A release's cause indicators (location user, ITU coding) with `cause`. */
void siCauseBody(SiAllPdus *p, U8 cause);
/* The called number's address signals into buf (room for 41 characters), 10 to 15 as A to F
 * (15 the ST signal); "" when absent. */
const char *siCalledDigits(const SiAllPdus *p, char *buf);

#endif /* SI_CALLBODY_H */
