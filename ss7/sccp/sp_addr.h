/*
 * SCCP party addresses between the layer's record (SpAddr) and the octets of the called and
 * calling party address parameters: the address indicator, point code, SSN and global title in
 * the order of the address's variant (ITU, or ANSI by its national indicator).
 */
#ifndef SP_ADDR_H
#define SP_ADDR_H

#include "sp_cm.h"

namespace spmf {

/* dpcLen: 0 a 14-bit point code in 2 octets, 1 a 24-bit one in 3 (an ANSI address always 3). */
/* Encodes addr into str; an address of a variant other than 1 or 2 is logged (19209) and leaves
 * str unchanged (RFAILED). Too long a result (over 132 octets) is RFAILED as well. */
S16 spSpAddrToTknStr(const spcm::SpAddr *addr, spcm::TknStr *str, U8 dpcLen);
/* Decodes the octets of str into addr with the variant of the network SAP it came on; RFAILED for
 * a variant other than 1 or 2 (19207) or octets that end inside the fixed fields. */
S16 spTknStrToSpAddr(const spcm::TknStr *str, spcm::SpAddr *addr, S16 sw, U8 dpcLen);
/* The octets spSpAddrToTknStr writes for addr (0 for an address it refuses). */
S16 spGetAddrLen(const spcm::SpAddr *addr, S16 swtch, U8 dpcLen);

} // namespace spmf

#endif /* SP_ADDR_H */
