// isuppcap: every message of a variant database, each with every parameter and field present
// (strings at their limits, every branch), encoded and written as MTP3 frames into a pcap.
//   isuppcap --db ITU97 --out itu97.pcap [--cic N] [--opc N] [--dpc N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "isup_fillhints.h"
#include "isup_pcap.h"
#include "qzcli/qzcli.h"
#include "si_dbfill.h"

int main(int argc, char **argv)
{
    qzcli::Args cl("isuppcap", "--db NAME --out FILE [--cic N] [--opc N] [--dpc N]",
                   {{"db", "NAME", "the variant database (ITU97, ANSI95, ...)"},
                    {"out", "FILE", "the pcap file to write"},
                    {"cic", "N", "the first message's circuit (1)"},
                    {"opc", "N", "the routing label's originating point code"},
                    {"dpc", "N", "the routing label's destination point code"}});
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    std::string db = cl.Str("db"), out = cl.Str("out");
    U32 cic = 1;
    isuppcap::Label l;
    cl.Num("cic", 0, 0xFFFFFFFF, &cic);
    cl.Num("opc", 0, 0xFFFFFFFF, &l.opc);
    cl.Num("dpc", 0, 0xFFFFFFFF, &l.dpc);
    if (cl.UsageFailed())
        return qzcli::kUsage;
    const sidb::Variant *v = sidb::variant(db);
    if (v == nullptr || out.empty() || !cl.Words().empty())
        return cl.UsageError(v == nullptr ? "--db: no variant '" + db + "'" : "name the --out FILE");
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
