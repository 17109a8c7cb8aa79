/* Protocol-variant databases: found on the board by name and bound to a SAP through the codec,
 * which reads the database's words as big-endian board addresses in both builds. */
#include "si.h"

S16 siBindDb(SiCb *cb, const char *recName, S16 swtch, const char **nameOut)
{
    const char *name = nullptr;
    if (swtch >= 0 || (recName != nullptr && recName[0] != 0))
        name = siDbName(recName, static_cast<Swtch>(swtch));
    if (name == nullptr)
        name = "";
    if (nameOut != nullptr)
        *nameOut = name;
    if (name[0] == 0)
        return RFAILED;
    const void *obj = SGetNamedRegion(name);
    if (obj == nullptr)
        return RFAILED;
    return siDbBind(obj, static_cast<Swtch>(swtch), &cb->mfCfgProf, &cb->mfMsgCtl);
}
