/*
 * Scalar types, status values and the post structure shared by the task runtime, the common
 * library and every SS7 layer.
 *
 * Widths are those of the board; fields that hold a pointer or a handle in memory (PTR) take the
 * width of a pointer, so the same code is sound on a 64-bit host. Nothing here is ever copied to
 * the wire as it stands: the packers write each field big-endian.
 */
#ifndef SS7_GEN_H
#define SS7_GEN_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t U8;
typedef int8_t S8;
typedef uint16_t U16;
typedef int16_t S16;
typedef uint32_t U32;
typedef int32_t S32;
typedef uintptr_t PTR; /* a control-block address kept in a word (timer and list owners) */

typedef U8 Bool;
typedef U8 Data;
typedef char Txt;
typedef S16 MsgLen;
typedef S16 QLen;
typedef S16 Order;
typedef U32 Size;
typedef U32 Ticks;

typedef U8 Region;
typedef U8 Pool;
typedef U8 Ent;
typedef U8 Inst;
typedef U16 ProcId;
typedef U8 Prior;
typedef U8 Route;
typedef U8 Event;
typedef U8 Selector;

typedef S16 SpId;
typedef S16 SuId;
typedef S16 Reason;
typedef S16 Action;
typedef S16 Status;
typedef S16 Seq;
typedef S16 ErrCls;
typedef U32 ErrCode;

typedef S16 (*PFS16)(void);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULLP
#define NULLP 0
#endif

/* Results of every SS7 service. */
#define ROK 0
#define RFAILED 1
#define ROKDNA 2 /* data not available */

/* Processor id that addresses the mate board. */
#define PROCIDMATE 0xFFFF

/* Addresses a primitive; 16 octets in memory, carried field by field (never as an image). */
typedef struct pst {
    ProcId dstProcId;
    ProcId srcProcId;
    Ent dstEnt;
    Inst dstInst;
    Ent srcEnt;
    Inst srcInst;
    Prior prior;
    Route route;
    Event event;
    Region region;
    Pool pool;
    Selector selector;
    U16 bufLen;
} Pst;

/* Board date and time; `year` counts from 1900, modulo 256. */
typedef struct dateTime {
    U8 month;
    U8 day;
    U8 year;
    U8 hour;
    U8 min;
    U8 sec;
    U8 tenths;
    U8 fill;
} DateTime;

#endif /* SS7_GEN_H */
