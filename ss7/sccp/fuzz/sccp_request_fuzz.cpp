// libFuzzer entry: arbitrary octets read by the unpackers of the user requests (the first octet
// chooses the structure), then packed again and read back; nothing may crash, read outside its
// buffer or lose a message buffer.
#include <stdlib.h>
#include <string.h>

#include "sp_ui.h"

using namespace spui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    U32 before = ssDefPoolFree();
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK)
        abort();
    size_t n = size - 1 > 1200 ? 1200 : size - 1;
    if (n > 0)
        SAddPstMsgMult(data + 1, (MsgLen)n, m);
    static SpConEvnt ce;
    static SpUDatEvnt ue;
    static SpConId ci;
    static SpQosSet qs;
    S16 r;
    switch (data[0] % 4) {
    case 0:
        memset(&ce, 0, sizeof ce);
        // the party addresses inside are not checked to read back: their packer writes a
        // canonical form of whatever a short address record held
        if ((r = cmUnpkSpConEvnt(&ce, m)) == ROK && cmPkSpConEvnt(&ce, m) == ROK)
            cmUnpkSpConEvnt(&ce, m);
        break;
    case 1:
        memset(&ue, 0, sizeof ue);
        if ((r = cmUnpkSpUDatEvnt(&ue, m)) == ROK && cmPkSpUDatEvnt(&ue, m) == ROK)
            cmUnpkSpUDatEvnt(&ue, m);
        break;
    case 2:
        if (cmUnpkSpConId(&ci, m) == ROK && cmPkSpConId(&ci, m) != ROK)
            abort();
        break;
    default:
        if (cmUnpkSpQosSet(&qs, m) == ROK && cmPkSpQosSet(&qs, m) != ROK)
            abort();
        break;
    }
    SPutMsg(m);
    if (ssDefPoolFree() != before)
        abort();
    return 0;
}
