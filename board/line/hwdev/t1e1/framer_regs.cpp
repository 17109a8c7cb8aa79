// The framer register tables (see framer_regs.h). The two line types share most rows; where
// they give an offset different names or uses, each table has its own rows.
#include "framer_regs.h"

#include "plat/regmap/peb22554.h"

// Builds the two register tables, one for T1 and one for E1, out of shared row groups with each
// type's own rows placed between them. The one-letter names are shorthand for the access flags;
// they are expanded where a table uses a group, so they must stay defined down to the last table.
// A row holds name, offset, size in bytes and flags. The groups end without a comma, which the
// table supplies.
#define R PEB_REG_READ
#define W PEB_REG_WRITE
#define G PEB_REG_GLOBAL
#define A PEB_REG_ACTION
#define F2 PEB_REG_FAMILY2
// The parentheses keep the pair together as one value when further flags are or-ed on, as in RW |
// G.
#define RW (R | W)

// the registers both line types have, before the type's own
#define COMMON_HEAD                                                                             \
    {"cmdr", PEB_CMDR, 1, W}, {"mode", PEB_MODE, 1, RW}, {"ipc", PEB_IPC, 1, RW | G},           \
    {"ccr1", PEB_CCR1, 1, RW}, {"ccr2", PEB_CCR2, 1, RW}, {"imr0", PEB_IMR(0), 1, RW},         \
    {"imr1", PEB_IMR(1), 1, RW}, {"imr2", PEB_IMR(2), 1, RW}, {"imr3", PEB_IMR(3), 1, RW},      \
    {"imr4", PEB_IMR(4), 1, RW}, {"ierr", PEB_IERR, 1, W}, {"fmr0", PEB_FMR0, 1, RW},           \
    {"fmr1", PEB_FMR1, 1, RW}, {"fmr2", PEB_FMR2, 1, RW}, {"loop", PEB_LOOP, 1, RW}

// These rows follow the two that differ by type: fmr4 and fmr5 for T1, xsw and xsp for E1.
#define COMMON_MID                                                                              \
    {"xc0", PEB_XC0, 1, RW}, {"xc1", PEB_XC1, 1, RW}, {"rc0", PEB_RC0, 1, RW},                  \
    {"rc1", PEB_RC1, 1, RW}, {"xpm0", PEB_XPM0, 1, RW}, {"xpm1", PEB_XPM1, 1, RW},              \
    {"xpm2", PEB_XPM2, 1, RW}, {"tswm", PEB_TSWM, 1, RW}, {"idle", PEB_IDLE, 1, RW},            \
    {"xdl1", PEB_XDL1, 1, RW}, {"xdl2", PEB_XDL2, 1, RW}, {"xdl3", PEB_XDL3, 1, RW}

// Names count from 1 but the PEB_ICB index counts from 0, so icb1 is PEB_ICB(0). The fec and cvc
// rows are sixteen-bit counters, hence size 2, and carry A because reading them changes the chip.
#define COMMON_LINE                                                                             \
    {"icb1", PEB_ICB(0), 1, RW}, {"icb2", PEB_ICB(1), 1, RW}, {"icb3", PEB_ICB(2), 1, RW},      \
    {"icb4", PEB_ICB(3), 1, RW}, {"lim0", PEB_LIM0, 1, RW}, {"lim1", PEB_LIM1, 1, RW},          \
    {"pcd", PEB_PCD, 1, RW}, {"pcr", PEB_PCR, 1, RW}, {"lim2", PEB_LIM2, 1, RW},                \
    {"lcr1", PEB_LCR1, 1, RW}, {"lcr2", PEB_LCR2, 1, RW}, {"lcr3", PEB_LCR3, 1, RW},            \
    {"sic1", PEB_SIC1, 1, RW}, {"sic2", PEB_SIC2, 1, RW}, {"sic3", PEB_SIC3, 1, RW},            \
    {"cmr1", PEB_CMR1, 1, RW}, {"cmr2", PEB_CMR2, 1, RW}, {"gcr", PEB_GCR, 1, RW},              \
    {"vstr", PEB_VSTR, 1, R | G}, {"frs0", PEB_FRS0, 1, R}, {"frs1", PEB_FRS1, 1, R},           \
    {"rsp", PEB_RSP, 1, R}, {"fec", PEB_FEC, 2, R | A}, {"cvc", PEB_CVC, 2, R | A}

// The interrupt status rows carry A, so a plain dump of them would take events away from the
// interrupt handler. Here sis and cis can be read without that effect, and dec can only be
// written.
#define COMMON_STATUS                                                                           \
    {"dec", PEB_DEC, 1, W}, {"sis", PEB_SIS, 1, R}, {"isr0", PEB_ISR(0), 1, R | A},             \
    {"isr1", PEB_ISR(1), 1, R | A}, {"isr2", PEB_ISR(2), 1, R | A},                             \
    {"isr3", PEB_ISR(3), 1, R | A}, {"isr4", PEB_ISR(4), 1, R | A}, {"gis", PEB_GIS, 1, R | A}, \
    {"cis", PEB_CIS, 1, R | G}

// Numbered registers are given as a base plus an index: pc5 is PEB_PC1 + 4 and gcm8 is PEB_GCM1 +
// 7. The gcm rows and gpc1 carry G since they exist once per chip, while pc1-pc6 belong to each
// framer.
#define COMMON_TAIL                                                                             \
    {"pc1", PEB_PC1, 1, RW}, {"pc2", PEB_PC1 + 1, 1, RW}, {"pc3", PEB_PC1 + 2, 1, RW},          \
    {"pc4", PEB_PC1 + 3, 1, RW}, {"pc5", PEB_PC1 + 4, 1, RW}, {"gpc1", PEB_GPC1, 1, RW | G},    \
    {"pc6", PEB_PC6, 1, RW}, {"gcm1", PEB_GCM1, 1, RW | G}, {"gcm2", PEB_GCM1 + 1, 1, RW | G},  \
    {"gcm3", PEB_GCM1 + 2, 1, RW | G}, {"gcm4", PEB_GCM1 + 3, 1, RW | G},                       \
    {"gcm5", PEB_GCM1 + 4, 1, RW | G}, {"gcm6", PEB_GCM1 + 5, 1, RW | G},                       \
    {"gcm7", PEB_GCM1 + 6, 1, RW | G}, {"gcm8", PEB_GCM1 + 7, 1, RW | G},                       \
    {"tpc0", PEB_TPC0, 1, RW}

// Keep this group last in both tables, just before the end row, as the header promises. The gpc
// rows are chip-wide, but prbs has no G and is read per framer.
#define FAMILY2                                                                                 \
    {"gpc3", PEB_GPC3, 1, RW | G | F2}, {"gpc4", PEB_GPC3 + 1, 1, RW | G | F2},                 \
    {"gpc5", PEB_GPC3 + 2, 1, RW | G | F2}, {"gpc6", PEB_GPC3 + 3, 1, RW | G | F2},             \
    {"prbs", PEB_PRBS, 1, R | F2}

// The counters at PEB_CEC1, PEB_CEC2 and PEB_CEC3 are called cec, bec and coec here, and cec1 to
// cec3 in the E1 table. No row count is exported, so code walking the table has to stop at the row
// with the empty name. A name may have at most seven characters, because regname also holds the
// closing zero.
extern "C" const PEB22554_REGDESC framer_t1_regs[] = {
    COMMON_HEAD,
    {"fmr4", PEB_FMR4, 1, RW},
    {"fmr5", PEB_FMR5, 1, RW},
    COMMON_MID,
    {"ccb1", PEB_CCB1, 1, RW},
    {"ccb2", PEB_CCB2, 1, RW},
    {"ccb3", PEB_CCB3, 1, RW},
    COMMON_LINE,
    {"cec", PEB_CEC1, 2, R | A},
    {"ebc", PEB_EBC, 2, R | A},
    {"bec", PEB_CEC2, 2, R | A},
    {"coec", PEB_CEC3, 2, R | A},
    COMMON_STATUS,
    COMMON_TAIL,
    FAMILY2,
    {"", 0, 0, 0},
};

// E1 has fmr3 where T1 has the three ccb rows, and adds the sixteen xs registers, xs1 at PEB_XS1
// up to xs16 at PEB_XS1 + 15.
extern "C" const PEB22554_REGDESC framer_e1_regs[] = {
    COMMON_HEAD,
    {"xsw", PEB_XSW, 1, RW},
    {"xsp", PEB_XSP, 1, RW},
    COMMON_MID,
    {"fmr3", PEB_FMR3, 1, RW},
    COMMON_LINE,
    {"cec1", PEB_CEC1, 2, R | A},
    {"ebc", PEB_EBC, 2, R | A},
    {"cec2", PEB_CEC2, 2, R | A},
    {"cec3", PEB_CEC3, 2, R | A},
    COMMON_STATUS,
    {"xs1", PEB_XS1, 1, RW},
    {"xs2", PEB_XS1 + 1, 1, RW},
    {"xs3", PEB_XS1 + 2, 1, RW},
    {"xs4", PEB_XS1 + 3, 1, RW},
    {"xs5", PEB_XS1 + 4, 1, RW},
    {"xs6", PEB_XS1 + 5, 1, RW},
    {"xs7", PEB_XS1 + 6, 1, RW},
    {"xs8", PEB_XS1 + 7, 1, RW},
    {"xs9", PEB_XS1 + 8, 1, RW},
    {"xs10", PEB_XS1 + 9, 1, RW},
    {"xs11", PEB_XS1 + 10, 1, RW},
    {"xs12", PEB_XS1 + 11, 1, RW},
    {"xs13", PEB_XS1 + 12, 1, RW},
    {"xs14", PEB_XS1 + 13, 1, RW},
    {"xs15", PEB_XS1 + 14, 1, RW},
    {"xs16", PEB_XS1 + 15, 1, RW},
    COMMON_TAIL,
    FAMILY2,
    {"", 0, 0, 0},
};
