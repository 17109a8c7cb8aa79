// Host programs' board memory for databases: mapped on first use, each database built and placed
// once, as the loader module places it on the board.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "plat/ram.h"
#include "si_dbload.h"
#include "si_dbspec.h"

namespace sidb {

const void *placed(const std::string &name)
{
    static std::map<std::string, void *> dbs;
    static U32 next = 0;
    if (next == 0) {
        if (plat_ram_low() == 0 && plat_ram_map(0x00400000u, 0x02400000u) != 0) {
            fprintf(stderr, "isupdb: no board memory\n");
            abort();
        }
        // above the first 4 MiB, which the codec's test fixture places its images in
        next = plat_ram_low() + 0x400000u;
    }
    auto it = dbs.find(name);
    if (it != dbs.end())
        return it->second;
    const Variant *v = variant(name);
    if (v == nullptr)
        return nullptr;
    Image img = build(*v);
    std::vector<U32> w = words(img);
    SiDbImage si{name.c_str(), w.data(), (U32)w.size(), img.relocs.data(), (U32)img.relocs.size()};
    void *at = plat_ram_ptr(next);
    U32 len = 4 * si.nwords;
    if (!plat_ram_contains(next, len) || siDbPlace(&si, at) != ROK) {
        fprintf(stderr, "isupdb: cannot place %s\n", name.c_str());
        abort();
    }
    next += (len + 0xFFF) & ~0xFFFu;
    dbs[name] = at;
    return at;
}

}  // namespace sidb
