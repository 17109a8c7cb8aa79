/*
 * Network and transport addresses of the IP layers (SCTP, its user M3UA, the DNS resolver).
 *
 * In memory an address is kept as numbers (an IPv4 address a.b.c.d as 0xAABBCCDD). On the wire
 * a CmNetAddr travels as two big-endian words, its type and its IPv4 address; IPv6 addresses have
 * no packed form, so both the packer and the unpacker refuse them rather than carry half of one.
 */
#ifndef SS7_CM_TPT_H
#define SS7_CM_TPT_H

#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CM_NETADDR_NOTPRSNT 0
#define CM_NETADDR_IPV4 4
#define CM_NETADDR_IPV6 6

#define CM_TPTADDR_NOTPRSNT 0
#define CM_TPTADDR_IPV4 4
#define CM_TPTADDR_IPV6 6

#define CM_IPV6ADDR_SIZE 16

typedef U32 CmIpv4NetAddr;

typedef struct cmNetAddr {
    U32 type;
    union {
        CmIpv4NetAddr ipv4NetAddr;
        U8 ipv6NetAddr[CM_IPV6ADDR_SIZE];
    } u;
} CmNetAddr;

typedef struct cmIpv4TptAddr {
    U16 port;
    U16 spare;
    CmIpv4NetAddr address;
} CmIpv4TptAddr;

typedef struct cmIpv6TptAddr {
    U16 port;
    U16 spare;
    U8 ipv6NetAddr[CM_IPV6ADDR_SIZE];
} CmIpv6TptAddr;

typedef struct cmTptAddr {
    U8 type;
    U8 spare[3];
    union {
        CmIpv4TptAddr ipv4TptAddr;
        CmIpv6TptAddr ipv6TptAddr;
    } u;
} CmTptAddr;

/* Two words, type then IPv4 address; RFAILED for an IPv6 address. */
S16 cmPkCmNetAddr(CmNetAddr *addr, Buffer *mBuf);
S16 cmUnpkCmNetAddr(CmNetAddr *addr, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SS7_CM_TPT_H */
