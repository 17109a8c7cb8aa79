// Builds an image identity record at compile time from the image's name and the compiler's build
// date and time, so that it is constant data (no constructor runs in a module).
#pragma once
#include "rko/idrec.h"

namespace qzid {

constexpr UINT8 two_digits(const char *p)
{
    return (UINT8)((p[0] == ' ' ? 0 : p[0] - '0') * 10 + (p[1] - '0'));
}

// __DATE__ is "Mmm dd yyyy"
constexpr UINT8 month(const char *d)
{
    const char *names = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int m = 0; m < 12; m++)
        if (names[3 * m] == d[0] && names[3 * m + 1] == d[1] && names[3 * m + 2] == d[2])
            return (UINT8)(m + 1);
    return 0;
}

constexpr UINT8 years_since_1900(const char *d)
{
    int y = (d[7] - '0') * 1000 + (d[8] - '0') * 100 + (d[9] - '0') * 10 + (d[10] - '0');
    return (UINT8)(y - 1900);
}

constexpr QZIDREC make(const char *name, UINT8 vnum, UINT8 rnum, UINT16 imagetype, const char *descr,
                       const char *date, const char *time)
{
    QZIDREC r{};
    r.idhdr.bcount = QZID_HDR_SIZE;
    r.idhdr.rectyp = QZID_RECTYP;
    for (unsigned i = 0; name[i] != 0 && i < sizeof r.idhdr.mname - 1; i++)
        r.idhdr.mname[i] = name[i];
    r.idhdr.vnum = vnum;
    r.idhdr.rnum = rnum;
    r.idhdr.lang = QZID_LANG;
    for (unsigned i = 0; name[i] != 0 && i < sizeof r.idhdr.sname - 1; i++)
        r.idhdr.sname[i] = name[i];
    r.idhdr.ctime = {two_digits(time), two_digits(time + 3), two_digits(time + 6)};
    r.idhdr.cdate = {month(date), two_digits(date + 4), years_since_1900(date)};
    r.imagehdr.imagetype[0] = (UINT8)(imagetype >> 8);
    r.imagehdr.imagetype[1] = (UINT8)imagetype;
    r.imagehdr.cputype[1] = QZID_CPU_PPC;
    for (unsigned i = 0; descr[i] != 0 && i < sizeof r.descr - 1; i++)
        r.descr[i] = descr[i];
    return r;
}

}  // namespace qzid

#ifndef QZ_IMAGE_VNUM
#define QZ_IMAGE_VNUM 1
#endif
#ifndef QZ_IMAGE_RNUM
#define QZ_IMAGE_RNUM 0
#endif
