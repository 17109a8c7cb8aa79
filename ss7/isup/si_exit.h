/* The exit message of the ANSI variants. */
#ifndef SI_EXIT_H
#define SI_EXIT_H

#include "si.h"

/* The exit message received on a circuit, and the expiry of TEx (this exchange's own exit
 * message back on the incoming leg, with the outgoing circuit's trunk group number). */
void siPrcExitMsg(SiCirCb *cir, SiAllPdus *pdu);
void siTmrTExExp(SiCon *con);

#endif /* SI_EXIT_H */
