/*
 * The connectionless service toward MTP3: the user's unit-data request, the UDT encoder and the
 * unit-data request to MTP3.
 */
#ifndef SP_CL_H
#define SP_CL_H

#include "sp.h"
#include "sp_ui.h"

/* A local user's unit-data request; takes over m (the user data). */
void SpUiSptUDatReq(Pst *pst, SpId spId, spui::SpUDatEvnt *ud, Buffer *m);
/* A UDT around data (consumed) with the network SAP's variant; null when it cannot be encoded. */
Buffer *spEncUdt(const SpNSapCb *nSap, const spui::SpUDatEvnt *ud, Buffer *data);
/* Unit data to MTP3 by the network SAP's selector (0 and 1 pack; 2 the stub; above 2 refused). */
S16 SpLiSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sInfo, LnkSel sls, Priority prior,
                   Buffer *m);

#endif /* SP_CL_H */
