/* Protocol-variant databases: found on the board by name, their two tables kept in the SAP,
 * and the codec's profile set up through the hook the codec installs. */
#include "si.h"

#include <string.h>

const char *const siDbNames[SI_NMB_SWTCH] = {
    "TEST",   "ITUWHITE", "ANSI88", "ANSI92", "ITUBLUE", "ANSI95",  "ITUQ767",
    "JNTT",   "ITU97",    "ETSIV2", "ETSIV3", "JTTC",    "ITUBICC", "ANSIBICC"};

namespace {
const SiCodecHooks *codecHooks;
}

void siSetCodecHooks(const SiCodecHooks *hooks) { codecHooks = hooks; }

S16 siBindDb(SiCb *cb, const char *recName, S16 swtch, const char **nameOut)
{
    const char *name = recName;
    if (name == nullptr || name[0] == 0)
        name = (swtch >= 0 && swtch < SI_NMB_SWTCH) ? siDbNames[swtch] : "";
    if (nameOut != nullptr)
        *nameOut = name;
    if (name[0] == 0)
        return RFAILED;
    /* the database's first word points at the message definitions, the second at the message
     * element definitions; one without both tables is no database */
    const void *const *db = static_cast<const void *const *>(SGetNamedRegion(name));
    if (db == nullptr || db[0] == nullptr || db[1] == nullptr)
        return RFAILED;
    cb->mfCfgProf.msgDefs = db[0];
    cb->mfCfgProf.elmtDefs = db[1];
    cb->mfCfgProf.prof = nullptr;
    if (codecHooks != nullptr && codecHooks->initProf != nullptr)
        return codecHooks->initProf(cb, swtch, db[0], db[1]);
    return ROK;
}
