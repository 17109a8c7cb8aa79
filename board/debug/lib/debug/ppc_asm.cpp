// PowerPC instruction text over binutils' opcode table. The table is sorted by primary opcode
// (bits 0-5) and, within one, in the order entries are to be tried: the first entry whose fixed
// bits match, whose flags name the dialect (and not as deprecated) and whose operands all
// extract as valid is the instruction; a word no entry of the dialect's processors matches is
// looked up again among every processor's when the dialect says so. Operands are printed as objdump prints them, so that its
// output on the same words is the oracle of this file's tests.
#include "rko/ppc_asm.h"

#include <stdio.h>
#include <string.h>

#include "opcode/ppc.h"

namespace {

const UINT32 kPrimaries = 64;

// First entry of each primary opcode, made at the first call (the table is constant).
UINT32 g_first[kPrimaries + 1];
bool g_indexed;

void build_index()
{
    UINT32 n = powerpc_num_opcodes;
    UINT32 op = 0;
    for (UINT32 i = 0; i < n && op < kPrimaries; i++) {
        UINT32 p = PPC_OP(powerpc_opcodes[i].opcode);
        while (op <= p && op < kPrimaries)
            g_first[op++] = i;
    }
    while (op <= kPrimaries)
        g_first[op++] = n;
    g_indexed = true;
}

int64_t operand_value(const powerpc_operand *o, uint64_t insn, uint64_t dialect)
{
    int64_t value;
    int invalid = 0;
    if (o->extract != nullptr) {
        value = o->extract(insn, dialect, &invalid);
    } else {
        value = (int64_t)(o->shift >= 0 ? (insn >> o->shift) & o->bitm
                                        : (insn << -o->shift) & o->bitm);
        if (o->flags & PPC_OPERAND_SIGNED) {
            // the field's top bit, whatever zeros the mask has below it
            uint64_t top = o->bitm;
            top |= (top & -top) - 1;
            top &= ~(top >> 1);
            value = (int64_t)(((uint64_t)value ^ top) - top);
        }
    }
    if (o->flags & PPC_OPERAND_NONZERO)
        value++;
    return value;
}

// Optional operands are left out when they and every optional one after them hold the value an
// omitted one would have.
bool optional_all_default(const ppc_opindex_t *idx, uint64_t insn, uint64_t dialect)
{
    int num_optional = 0;
    for (; *idx != 0; idx++) {
        const powerpc_operand *o = &powerpc_operands[*idx];
        if (o->flags & PPC_OPERAND_NEXT)
            return false;
        if (!(o->flags & PPC_OPERAND_OPTIONAL))
            continue;
        int64_t value = operand_value(o, insn, dialect);
        --num_optional;
        int64_t omitted = 0;
        if (o->extract != nullptr) {
            int flag = num_optional;
            omitted = o->extract(insn, dialect, &flag);
        }
        if (value != omitted)
            return false;
    }
    return true;
}

// One walk of the primary opcode's entries. With PPC_OPCODE_ANY in the dialect every entry's
// processors are taken (only the raw forms stay out).
const powerpc_opcode *lookup_in(uint64_t insn, uint64_t dialect)
{
    UINT32 op = PPC_OP(insn);
    for (UINT32 i = g_first[op]; i < g_first[op + 1]; i++) {
        const powerpc_opcode *e = &powerpc_opcodes[i];
        if ((insn & e->mask) != e->opcode ||
            (!(dialect & PPC_OPCODE_ANY) &&
             ((e->flags & dialect) == 0 || (e->deprecated & dialect) != 0)) ||
            (e->deprecated & dialect & PPC_OPCODE_RAW) != 0)
            continue;
        int invalid = 0;
        for (const ppc_opindex_t *idx = e->operands; *idx != 0; idx++) {
            const powerpc_operand *o = &powerpc_operands[*idx];
            if (o->extract != nullptr)
                o->extract(insn, dialect, &invalid);
        }
        if (invalid == 0)
            return e;
    }
    return nullptr;
}

// The dialect's own processors first; then, where it says so, any processor's entry.
const powerpc_opcode *lookup(uint64_t insn, uint64_t dialect)
{
    if (!g_indexed)
        build_index();
    const powerpc_opcode *e = lookup_in(insn, dialect & ~PPC_OPCODE_ANY);
    if (e == nullptr && (dialect & PPC_OPCODE_ANY))
        e = lookup_in(insn, dialect);
    return e;
}

struct Out {
    char *p;
    size_t left;
};

void put(Out &o, const char *fmt, long long v)
{
    int n = snprintf(o.p, o.left, fmt, v);
    if (n < 0)
        return;
    size_t k = (size_t)n < o.left ? (size_t)n : o.left - 1;
    o.p += k;
    o.left -= k;
}

void put_str(Out &o, const char *s)
{
    size_t n = strlen(s);
    if (n >= o.left)
        n = o.left - 1;
    memcpy(o.p, s, n);
    o.p += n;
    o.left -= n;
    *o.p = '\0';
}

void put_crbit(Out &o, int64_t value)
{
    static const char *const kNames[4] = {"lt", "gt", "eq", "so"};
    long long cr = value >> 2;
    if (cr != 0)
        put(o, "4*cr%lld+", cr);
    put_str(o, kNames[value & 3]);
}

void put_operand(Out &o, const powerpc_operand *op, int64_t value, UINT32 address,
                 uint64_t dialect)
{
    const unsigned long f = op->flags;
    bool ppc = (dialect & (PPC_OPCODE_PPC | PPC_OPCODE_VLE)) != 0;
    if ((f & PPC_OPERAND_GPR) || ((f & PPC_OPERAND_GPR_0) && value != 0))
        put(o, "r%lld", value);
    else if (f & PPC_OPERAND_FPR)
        put(o, "f%lld", value);
    else if (f & PPC_OPERAND_VR)
        put(o, "v%lld", value);
    else if (f & PPC_OPERAND_VSR)
        put(o, "vs%lld", value);
    else if (f & PPC_OPERAND_DMR)
        put(o, "dm%lld", value);
    else if (f & PPC_OPERAND_ACC)
        put(o, "a%lld", value);
    else if (f & PPC_OPERAND_RELATIVE)
        put(o, "0x%llx", (long long)(UINT32)(address + (UINT32)value));
    else if (f & PPC_OPERAND_ABSOLUTE)
        put(o, "0x%llx", (long long)(UINT32)value);
    else if (f & PPC_OPERAND_FSL)
        put(o, "fsl%lld", value);
    else if (f & PPC_OPERAND_FCR)
        put(o, "fcr%lld", value);
    else if (f & PPC_OPERAND_UDI)
        put(o, "%lld", value);
    else if ((f & PPC_OPERAND_CR_REG) && !(f & PPC_OPERAND_CR_BIT) && ppc)
        put(o, "cr%lld", value);
    else if ((f & PPC_OPERAND_CR_BIT) && !(f & PPC_OPERAND_CR_REG) && ppc)
        put_crbit(o, value);
    else
        put(o, "%lld", value);
}

}  // namespace

extern "C" UINT32 ppc_asm(UINT32 word, UINT32 address, uint64_t dialect, char *text)
{
    Out o = {text, PPC_ASM_TEXT_LEN};
    text[0] = '\0';
    const powerpc_opcode *e = lookup(word, dialect);
    if (e == nullptr) {
        put_str(o, PPC_ASM_NOT_FOUND);
        return 1;
    }
    put_str(o, e->name);
    bool first = true, paren = false, skip = false;
    for (const ppc_opindex_t *idx = e->operands; *idx != 0; idx++) {
        const powerpc_operand *op = &powerpc_operands[*idx];
        if (op->flags & PPC_OPERAND_OPTIONAL) {
            if (!skip)
                skip = optional_all_default(idx, word, dialect);
            if (skip)
                continue;
        }
        int64_t value = operand_value(op, word, dialect);
        put_str(o, first ? "\t" : paren ? "(" : ",");
        put_operand(o, op, value, address, dialect);
        if (paren)
            put_str(o, ")");
        first = false;
        paren = (op->flags & PPC_OPERAND_PARENS) != 0;
    }
    return 0;
}

extern "C" UINT32 getASM(UINT32 word, UINT32 address, char *text)
{
    return ppc_asm(word, address, PPC_ASM_DIALECT_BOARD, text);
}

extern "C" UINT32 ppc_asm_entries(void)
{
    return powerpc_num_opcodes;
}

extern "C" void ppc_asm_entry(UINT32 i, UINT32 *opcode, UINT32 *mask, uint64_t *flags,
                              uint64_t *deprecated)
{
    const powerpc_opcode &e = powerpc_opcodes[i < powerpc_num_opcodes ? i : 0];
    *opcode = (UINT32)e.opcode;
    *mask = (UINT32)e.mask;
    *flags = e.flags;
    *deprecated = e.deprecated;
}
