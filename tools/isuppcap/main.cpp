// isuppcap: every message of a variant database, each with every parameter and field present
// (strings at their limits, every branch), encoded and written as MTP3 frames into a pcap.
//   isuppcap --db ITU97 --out itu97.pcap [--cic N] [--opc N] [--dpc N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "isup_fillhints.h"
#include "isup_pcap.h"
#include "si_dbfill.h"

int main(int argc, char **argv)
{
    std::string db, out;
    U32 cic = 1;
    isuppcap::Label l;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--db")
            db = argv[i + 1];
        else if (a == "--out")
            out = argv[i + 1];
        else if (a == "--cic")
            cic = (U32)strtoul(argv[i + 1], nullptr, 0);
        else if (a == "--opc")
            l.opc = (U32)strtoul(argv[i + 1], nullptr, 0);
        else if (a == "--dpc")
            l.dpc = (U32)strtoul(argv[i + 1], nullptr, 0);
    }
    const sidb::Variant *v = sidb::variant(db);
    if (v == nullptr || out.empty()) {
        fprintf(stderr, "usage: isuppcap --db NAME --out FILE [--cic N] [--opc N] [--dpc N]\n");
        return 2;
    }
    isuppcap::Writer w;
    if (!w.open(out)) {
        fprintf(stderr, "isuppcap: cannot write %s\n", out.c_str());
        return 1;
    }
    int bad = 0;
    for (const sidb::Msg &m : v->msgs)
        for (unsigned pass = 0; pass < sidb::branchPasses(m); pass++) {
            SiAllPdus p;
            sidb::fill(m, p, pass, isuppcap::fillHints(v->swtch));
            isuppcap::Bytes isup;
            S16 r = isuppcap::encode(db, m.type, p, &isup);
            if (r != MFROK) {
                fprintf(stderr, "isuppcap: %s %s: encode error %d\n", db.c_str(), m.name.c_str(), r);
                bad++;
                continue;
            }
            if (m.idx == 31)  // a pass-along message carries a whole message after its type
                isuppcap::appendPassAlong(*v, &isup);
            w.add(isuppcap::mtp3(v->swtch, l, cic++, isup));
        }
    return w.close() && bad == 0 ? 0 : 1;
}
