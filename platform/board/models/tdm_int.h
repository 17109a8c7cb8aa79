// The board's TDM data path between its models: the QE stream's HDLC channels, the TSI's
// connection memory, the framers' system sides (stream 0 of the framer bank carries the four
// trunks, slot 4t + f) and the chassis's H.100 bus. Units travel whole: a channel's QE slots are
// followed through the TSI's connections to the framer slots or the H.100 slots they reach.
#pragma once
#include <stddef.h>
#include <stdint.h>

/* Where a channel's units leave the board, or come from, beyond the QE stream. */
enum { TDM_NONE = 0, TDM_FRAMER = 1, TDM_H100 = 2 };
struct TdmEnd {
    int kind;
    unsigned unit;     /* TDM_FRAMER: the framer (0-3); TDM_H100: the stream (0-31) */
    uint32_t slots;    /* TDM_FRAMER: system slots (bit n slot n) */
    unsigned first;    /* TDM_H100: a run of slots */
    unsigned count;
};
bool tdm_same_end(const TdmEnd &a, const TdmEnd &b);
/* The ends share a slot. */
bool tdm_ends_overlap(const TdmEnd &a, const TdmEnd &b);

/* Every output's connection word (TSI_CONNECT_BASE onward) as the TSI holds it, indexed for
 * the questions below; rebuilt when the TSI's generation moves. */
struct TdmConn;
TdmConn *tdm_conn_create(void);
void tdm_conn_free(TdmConn *c);
/* Fills the copy again when the TSI's connection memory changed; true when it did. */
bool tdm_conn_refresh(TdmConn *c);
/* Where units sent on QE slots `qe` (n of them, QE bank stream 0) go: a framer's system slots or
 * an H.100 run when every slot reaches one; else TDM_NONE, with the QE slots they reach on the
 * QE bank itself (a loop through the TSI) in loop_qe when there are any (up to n). */
TdmEnd tdm_tx_end(const TdmConn *c, const uint8_t *qe, unsigned n, uint8_t *loop_qe,
                  unsigned *loop_n);
/* Where the QE slots `qe` receive from, when every one is connected from the same framer or
 * one H.100 run. */
TdmEnd tdm_rx_end(const TdmConn *c, const uint8_t *qe, unsigned n);

/* Sends from the QE side, without any model's lock held: a unit, or the current byte of every
 * slot of the end (`byte` on each). */
void tdm_send_unit(const TdmEnd &to, const uint8_t *unit, size_t len, uint16_t flags);
void tdm_send_bytes(const TdmEnd &to, uint8_t byte);

/* A TSI output's pattern byte leaves the board: framer-bank outputs onto the trunk's line, H.100
 * outputs onto the chassis bus. Called without any model's lock held. */
void tdm_byte_out(unsigned bank, unsigned stream, unsigned slot, uint8_t byte);

/* The framers' system sides and the bus deliver to the data path from now on (or no more). */
void tdm_path_start(void);
void tdm_path_stop(void);

/* ---- the QE side (qe_mcc.cpp): called without the QE's lock held --------------------------- */
/* A unit arriving from beyond the QE stream (PLAT_UNIT_* flags). */
void qe_line_unit_in(const TdmEnd &from, const uint8_t *unit, size_t len, uint16_t flags);
/* Bytes (no unit) on the end's slots: a repeating unit there has ended. */
void qe_line_bytes_in(const TdmEnd &from);
/* Sends what the channels queued for beyond the QE stream while the QE's lock was held. */
void qe_line_flush(void);
/* The framer's receiver is in frame: its line carries the slots' units. */
bool framer_in_frame(unsigned framer);
