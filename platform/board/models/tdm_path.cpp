// The TDM data path beyond the QE stream (see tdm_int.h): the TSI's connections read as routes,
// the framers' system sides and the chassis bus as the two ways off the board.
#include <mutex>
#include <new>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "models_int.h"
#include "plat/framer_model.h"
#include "plat/lines.h"
#include "plat/regmap/qz9_tsi.h"
#include "plat/tsi_model.h"
#include "tdm_int.h"

namespace {

const uint32_t kWords = (0x10000u - TSI_CONNECT_BASE) / 2;
const uint32_t kBlockWords = TSI_BLOCK_BYTES / 2;

// output index -> bank, stream, slot
unsigned bank_of(uint32_t i) { return i / kBlockWords; }
unsigned stream_of(uint32_t i) { return (i >> 7) & 0x1Fu; }
unsigned slot_of(uint32_t i) { return i & 0x7Fu; }
uint32_t index_of(unsigned bank, unsigned stream, unsigned slot)
{
    return bank * kBlockWords + (stream << 7) + slot;
}

bool connected(uint16_t w) { return (w & TSI_CONN_MODE_MASK) == TSI_CONN_CONNECTED; }
unsigned src_bank(uint16_t w) { return (w >> 12) & 3u; }
unsigned src_stream(uint16_t w) { return (w >> 7) & 0x1Fu; }
unsigned src_slot(uint16_t w) { return w & 0x7Fu; }

unsigned popcount(uint32_t v) { return (unsigned)__builtin_popcount(v); }

}  // namespace

struct TdmConn {
    uint32_t generation = 0xFFFFFFFFu;
    uint16_t words[kWords];
    // the outputs each QE input slot (bank stream 0) feeds
    std::vector<uint16_t> from_qe[TSI_SLOTS];
};

bool tdm_same_end(const TdmEnd &a, const TdmEnd &b)
{
    if (a.kind != b.kind || a.unit != b.unit)
        return false;
    if (a.kind == TDM_FRAMER)
        return a.slots == b.slots;
    return a.kind != TDM_H100 || (a.first == b.first && a.count == b.count);
}

bool tdm_ends_overlap(const TdmEnd &a, const TdmEnd &b)
{
    if (a.kind != b.kind || a.unit != b.unit || a.kind == TDM_NONE)
        return false;
    if (a.kind == TDM_FRAMER)
        return (a.slots & b.slots) != 0;
    return a.first < b.first + b.count && b.first < a.first + a.count;
}

TdmConn *tdm_conn_create(void)
{
    return new (std::nothrow) TdmConn;
}

void tdm_conn_free(TdmConn *c)
{
    delete c;
}

bool tdm_conn_refresh(TdmConn *c)
{
    TsiState *t = board_tsi();
    uint32_t gen = tsi_generation(t);
    if (gen == c->generation)
        return false;
    c->generation = gen;
    tsi_conn_copy(t, c->words);
    for (auto &v : c->from_qe)
        v.clear();
    // the outputs that can carry a QE slot off the QE stream or back to it: the framer and QE
    // banks' two streams and the whole H.100 bank
    const unsigned banks[3] = {TSI_BANK_FRAMER, TSI_BANK_H1X0, TSI_BANK_QE};
    for (unsigned b : banks) {
        uint32_t n = b == TSI_BANK_H1X0 ? kBlockWords : TSI_LOCAL_STREAMS * TSI_SLOTS;
        for (uint32_t k = 0; k < n; k++) {
            uint32_t i = b * kBlockWords + k;
            uint16_t w = c->words[i];
            if (connected(w) && src_bank(w) == TSI_BANK_QE && src_stream(w) == 0)
                c->from_qe[src_slot(w)].push_back((uint16_t)i);
        }
    }
    return true;
}

namespace {

// The end a set of (bank, stream, slot) places makes: one framer's system slots on stream 0,
// or one consecutive H.100 run (in the order of the QE slots).
TdmEnd end_of(const std::vector<uint32_t> &places)
{
    TdmEnd e{};
    if (places.empty())
        return e;
    unsigned b = bank_of(places[0]);
    if (b == TSI_BANK_FRAMER) {
        unsigned f = slot_of(places[0]) % 4;
        uint32_t mask = 0;
        for (uint32_t p : places) {
            if (bank_of(p) != b || stream_of(p) != 0 || slot_of(p) % 4 != f)
                return TdmEnd{};
            mask |= 1u << (slot_of(p) / 4);
        }
        if (popcount(mask) != places.size())
            return TdmEnd{};
        e.kind = TDM_FRAMER;
        e.unit = f;
        e.slots = mask;
        return e;
    }
    if (b == TSI_BANK_H1X0) {
        unsigned st = stream_of(places[0]), first = slot_of(places[0]);
        for (size_t k = 0; k < places.size(); k++)
            if (bank_of(places[k]) != b || stream_of(places[k]) != st ||
                slot_of(places[k]) != first + k)
                return TdmEnd{};
        e.kind = TDM_H100;
        e.unit = st;
        e.first = first;
        e.count = (unsigned)places.size();
        return e;
    }
    return e;
}

}  // namespace

TdmEnd tdm_tx_end(const TdmConn *c, const uint8_t *qe, unsigned n, uint8_t *loop_qe,
                  unsigned *loop_n)
{
    *loop_n = 0;
    std::vector<uint32_t> out;
    bool all = true;
    for (unsigned k = 0; k < n; k++) {
        const std::vector<uint16_t> &o = c->from_qe[qe[k] & 0x7Fu];
        // a slot may feed several outputs: the trunk first, then the bus
        int pick = -1;
        for (uint16_t i : o)
            if (bank_of(i) == TSI_BANK_FRAMER && (pick < 0 || bank_of((uint32_t)pick) != TSI_BANK_FRAMER))
                pick = i;
        for (uint16_t i : o)
            if (pick < 0 && bank_of(i) == TSI_BANK_H1X0)
                pick = i;
        for (uint16_t i : o)
            if (bank_of(i) == TSI_BANK_QE && stream_of(i) == 0 && *loop_n < n)
                loop_qe[(*loop_n)++] = (uint8_t)slot_of(i);
        if (pick < 0)
            all = false;
        else
            out.push_back((uint32_t)pick);
    }
    return all ? end_of(out) : TdmEnd{};
}

TdmEnd tdm_rx_end(const TdmConn *c, const uint8_t *qe, unsigned n)
{
    std::vector<uint32_t> in;
    for (unsigned k = 0; k < n; k++) {
        uint16_t w = c->words[index_of(TSI_BANK_QE, 0, qe[k] & 0x7Fu)];
        if (!connected(w))
            return TdmEnd{};
        in.push_back(index_of(src_bank(w), src_stream(w), src_slot(w)));
    }
    return end_of(in);
}

// ---- off the board ----------------------------------------------------------------------------

void tdm_send_unit(const TdmEnd &to, const uint8_t *unit, size_t len, uint16_t flags)
{
    if (len == 0 || len > PLAT_LINE_UNIT_MAX)
        return;  // the line carries no longer unit
    if (to.kind == TDM_FRAMER) {
        plat_framer_send_unit(to.unit, to.slots, unit, len, flags);
    } else if (to.kind == TDM_H100) {
        PLAT_LINE_MSG m;
        memset(&m, 0, sizeof m);
        m.type = PLAT_LINE_MSG_UNIT;
        m.flags = flags;
        m.slots = PLAT_BUS_RUN(to.unit, to.first, to.count);
        m.len = (uint16_t)len;
        memcpy(m.data, unit, len);
        plat_bus_send(&m);
        qe_line_unit_in(to, unit, len, flags);  // the board's own bus inputs hear it too
    }
}

void tdm_send_bytes(const TdmEnd &to, uint8_t byte)
{
    uint8_t bytes[TSI_SLOTS];
    memset(bytes, byte, sizeof bytes);
    if (to.kind == TDM_FRAMER) {
        plat_framer_send_bytes(to.unit, to.slots, bytes, popcount(to.slots));
    } else if (to.kind == TDM_H100 && to.count >= 1 && to.count <= TSI_SLOTS) {
        PLAT_LINE_MSG m;
        memset(&m, 0, sizeof m);
        m.type = PLAT_LINE_MSG_UNIT;
        m.flags = PLAT_UNIT_BYTES;
        m.slots = PLAT_BUS_RUN(to.unit, to.first, to.count);
        m.len = (uint16_t)to.count;
        memcpy(m.data, bytes, to.count);
        plat_bus_send(&m);
        qe_line_bytes_in(to);
    }
}

void tdm_byte_out(unsigned bank, unsigned stream, unsigned slot, uint8_t byte)
{
    TdmEnd e{};
    if (bank == TSI_BANK_FRAMER && stream == 0) {
        e.kind = TDM_FRAMER;
        e.unit = slot % 4;
        e.slots = 1u << (slot / 4);
    } else if (bank == TSI_BANK_H1X0) {
        e.kind = TDM_H100;
        e.unit = stream;
        e.first = slot;
        e.count = 1;
    } else {
        return;
    }
    tdm_send_bytes(e, byte);
}

namespace {

// ---- onto the board ---------------------------------------------------------------------------

void sys_unit(void *, unsigned framer, uint32_t slots, const uint8_t *unit, size_t len, uint16_t flags)
{
    if (framer >= PLAT_TRUNKS)
        return;
    TdmEnd e{TDM_FRAMER, framer, slots, 0, 0};
    qe_line_unit_in(e, unit, len, flags);
}

void sys_bytes(void *, unsigned framer, uint32_t slots, const uint8_t *bytes, size_t n)
{
    if (framer >= PLAT_TRUNKS)
        return;
    size_t i = 0;
    for (unsigned r = 0; r < 32 && i < n; r++)
        if (slots >> r & 1)
            plat_tsi_input(TSI_BANK_FRAMER, 0, 4 * r + framer, bytes[i++]);
    TdmEnd e{TDM_FRAMER, framer, slots, 0, 0};
    qe_line_bytes_in(e);
}

const PLAT_FRAMER_SYS_OPS kSysOps = {sys_unit, sys_bytes};

// A slot another board drives while this one does too: the bus carries garbage there. Said once
// per slot until the board stops driving it.
std::mutex g_clash_mu;
bool g_clash[TSI_H100_STREAMS][TSI_SLOTS];

void check_clash(const TdmEnd &e)
{
    TsiState *t = board_tsi();
    std::lock_guard<std::mutex> l(g_clash_mu);
    for (unsigned k = 0; k < e.count; k++) {
        bool both = tsi_h100_driven(t, e.unit, e.first + k);
        bool &said = g_clash[e.unit][e.first + k];
        if (both && !said)
            fprintf(stderr, "platform: H.100 stream %u slot %u is driven by this board and another\n",
                    e.unit, e.first + k);
        said = both;
    }
}

void bus_receive(void *, PLAT_CABLE *, const PLAT_LINE_MSG *m)
{
    if (m->type != PLAT_LINE_MSG_UNIT || !(m->slots & PLAT_BUS_RUN_FLAG))
        return;
    TdmEnd e{TDM_H100, PLAT_BUS_RUN_STREAM(m->slots), 0, PLAT_BUS_RUN_FIRST(m->slots),
             PLAT_BUS_RUN_COUNT(m->slots)};
    if (e.unit >= TSI_H100_STREAMS || e.count == 0 || e.first + e.count > TSI_SLOTS)
        return;  // not a run of this bus: nothing of it is used
    if (m->flags & PLAT_BUS_ASK) {
        tsi_h100_announce(board_tsi());
        return;
    }
    check_clash(e);
    if (m->flags & PLAT_UNIT_BYTES) {
        if (m->len != e.count)
            return;
        for (unsigned k = 0; k < e.count; k++)
            plat_tsi_input(TSI_BANK_H1X0, e.unit, e.first + k, m->data[k]);
        qe_line_bytes_in(e);
        return;
    }
    qe_line_unit_in(e, m->data, m->len, m->flags);
}

// On the bus again: the other boards hear what this one's H.100 outputs carry, and are asked
// for what theirs carry.
void bus_link(void *, PLAT_CABLE *c, int up)
{
    if (!up)
        return;
    tsi_h100_announce(board_tsi());
    PLAT_LINE_MSG m;
    memset(&m, 0, sizeof m);
    m.type = PLAT_LINE_MSG_UNIT;
    m.flags = PLAT_BUS_ASK;
    m.slots = PLAT_BUS_RUN(0, 0, 1);
    m.len = 1;
    plat_cable_send(c, &m);
}

const PLAT_CABLE_OPS kBusOps = {bus_receive, bus_link};

}  // namespace

void tdm_path_start(void)
{
    plat_framer_set_system(&kSysOps, nullptr);
    plat_bus_attach(&kBusOps, nullptr);
}

void tdm_path_stop(void)
{
    plat_framer_set_system(nullptr, nullptr);
    plat_bus_attach(nullptr, nullptr);
}
