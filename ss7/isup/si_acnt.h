/* Accounting records of billed calls (the call machines write them at release). */
#ifndef SI_ACNT_H
#define SI_ACNT_H

#include "si.h"

/* Accounting: the call's duration since its answer as days, hours, minutes and seconds in the
 * octets of calDura; the record to the layer manager while accounting is on; its text. */
void siCalDur(SiCon *con);
void siGenBill(SiCon *con);
/* The addresses a billed call's record carries: the called number's address signals, the
 * calling number's (else the user SAP's own subscriber identity), kept when the IAM goes. */
void siKeepBillAddrs(SiCon *con, const SiInitAddress &iam, const SiCb *usap);
void siAcntText(const U8 *img, char *buf, U32 len);

#endif /* SI_ACNT_H */
