// The data path's parts among themselves: signal-unit headers, transmission and reception
// control, the monitors and congestion control, and the SDT senders towards MTP3.
#pragma once

#include "mtp2/sd.h"

// A signal-unit header as read from or written to a frame.
struct SdHdr2 {
    U16 bsn, fsn;
    Bool bib, fib;
    U16 li;    // the length indicator, without the Japanese priority bits
    U8 prio;   // the Japanese priority bits (7-6 of the length octet)
};

bool sdExt(const SdSap *s);          // 12-bit format
U16 sdHdrLen(const SdSap *s);        // 3 or 6
U16 sdMod(const SdSap *s);           // 128 or 4096
U16 sdSeq(const SdSap *s, int v);    // v modulo the modulus
// whether `v` lies in lo..hi going forward (modulo)
bool sdSeqIn(const SdSap *s, U16 v, U16 lo, U16 hi);
// reads the header of `m` (false: shorter than a header)
bool sdGetHdr(const SdSap *s, Buffer *m, SdHdr2 *h);
// writes the header in front of `m`'s content (replaces the header octets already there)
void sdPutHdr(const SdSap *s, Buffer *m, const SdHdr2 &h);
// prepends a header to the signal information in `m`
S16 sdAddHdr(const SdSap *s, Buffer *m, const SdHdr2 &h);
// the length indicator due for content length `len` after the header, capped by the format
U16 sdLiOf(const SdSap *s, MsgLen len);

// the status level 1 refuses a frame with when its ring is full (the low half of its code)
constexpr U32 kSdL1Full = 6;
// What MTP2 hands level 1 at most: the frames of the channel's transmit ring, and about 1/8 s
// of a 64 kbit/s line (one frame always goes). The rest waits in MTP2's own buffer, where a
// changeover's retrieval finds it.
constexpr U8 kSdL1Ring = 16;
constexpr U16 kSdL1Octs = 1000;

// transmission control (sd_txc.cpp)
void sdTxcSendLssu(SdSap *s, U8 status, const char *why);
void sdTxcSendFisu(SdSap *s);
void sdTxcRun(SdSap *s);
// a status unit the state machines queued goes to level 1 now (every entry but reception)
void sdTxcKick(SdSap *s);
// frames waiting for level 1 go while it has room (the tick: a ring other links fill too)
void sdTxcPoll(SdSap *s);
void sdTxcStart(SdSap *s);
void sdTxcFlushAll(SdSap *s);
void sdTxcFlushBuf(SdSap *s);
void sdTxcResume(SdSap *s);
void sdTxcTxMsg(SdSap *s, Buffer *m);
void sdTxcAck(SdSap *s, U16 bsnr, Bool bibr);
void sdTxcSibRx(SdSap *s);
void sdTxcRetrieve(SdSap *s);
void sdTxcSendHeld(SdSap *s);
void sdTxcDone(SdSap *s, Buffer *m, U32 status);
U16 sdQLen(Queue *q);

// reception control (sd_rc.cpp)
void sdRcStart(SdSap *s);
void sdRcStop(SdSap *s);
void sdRcAccept(SdSap *s, Bool on);
void sdRcSu(SdSap *s, Buffer *m);
void sdRcRetBsnt(SdSap *s);

// monitors and congestion (sd_mon.cpp)
void sdSuermStart(SdSap *s);
void sdSuermStop(SdSap *s);
void sdAermStart(SdSap *s);
void sdAermStop(SdSap *s);
void sdSuError(SdSap *s);               // one signal-unit error for SUERM and AERM
void sdSuGood(SdSap *s, U32 n);         // n signal units counted for the SUERM leak
void sdCcBusy(SdSap *s);
void sdCcNormal(SdSap *s);
void sdCheckTxQ(SdSap *s);
void sdMonExpired(SdSap *s, U8 evnt);   // T5, T6, T7, T11, T12
void sdMacStaInd(SdSap *s, U8 status, U32 cntr);

// MTP2's SDT senders towards the bound MTP3 (sd_ui.cpp)
void sdUiDatInd(SdSap *s, Buffer *m);
void sdUiDatCfm(SdSap *s, Buffer *m, U8 status);
void sdUiFlcInd(SdSap *s, U8 level);
void sdUiDiscInd(SdSap *s, Reason reason);
void sdUiConCfm(SdSap *s);
void sdUiStaInd(SdSap *s, U8 status, U8 value);
void sdUiStaCfm(SdSap *s, S16 action, U32 status);
void sdUiInstall(void);
