// A booted kernel on the board's device models, for the board glue's tests.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdtest.h"
#include "kfixture.h"
#include "plat/dev.h"
#include "plat/models.h"
#include "plat/regmap/m8568.h"
#include "plat/regmap/qz9_cpld.h"
#include "rko/led.h"
#include "rko/rkoctx.h"

namespace glue {

inline uint8_t cpld(uint32_t off) { return plat_reg_read8(QZ9_CPLD_BASE + off); }
inline void set_cpld(uint32_t off, uint8_t v) { plat_reg_write8(QZ9_CPLD_BASE + off, v); }
inline uint32_t ccsr(uint32_t off) { return plat_reg_read32(M8568_CCSR_BASE + off); }
inline void set_ccsr(uint32_t off, uint32_t v) { plat_reg_write32(M8568_CCSR_BASE + off, v); }

// Progress codes as the face plate shows them: trunk LEDs the code, Ethernet LEDs 0-3 the
// location, LED 5 lit and 4 dark.
struct Code {
    unsigned code, loc;
    bool operator==(const Code &o) const { return code == o.code && loc == o.loc; }
};

inline bool progress_of(const PLAT_LED_PANEL &p, Code *c)
{
    if ((p.eth & 0x30) != 0x20)
        return false;
    *c = Code{p.trunk, p.eth & 0x0Fu};
    return true;
}

// The progress codes the panel showed, in order, each once per appearance.
inline std::vector<Code> progress_codes()
{
    std::vector<Code> out;
    for (const PLAT_LED_PANEL &p : plat_led_panel_history()) {
        Code c;
        if (progress_of(p, &c) && (out.empty() || !(out.back() == c)))
            out.push_back(c);
    }
    return out;
}

// Whether `want` appears in `got` in order (other codes may come between).
inline bool in_order(const std::vector<Code> &got, const std::vector<Code> &want)
{
    size_t i = 0;
    for (const Code &c : got)
        if (i < want.size() && c == want[i])
            i++;
    return i == want.size();
}

// A console of the test's own: registers sets and runs one command line of a set, returning
// its output lines.
struct Console {
    cmdtest::StaticConsole con;

    void install() { con.install(); }
    std::vector<std::string> run(const char *set, const std::string &line)
    {
        std::vector<char> buf(line.begin(), line.end());
        buf.push_back('\0');
        CMDLINE cl;
        cmd_tokenize(buf.data(), &cl);
        CMD_SET_INFO *info = cmd_find_set(set);
        if (info == nullptr || cl.tok_cnt == 0)
            return {"no such set or command"};
        for (CMD_KEYWORD *row = info->cmd_set_def + 1; row->type != KW_END; row++) {
            if ((row->type == KW_CMD || row->type == KW_CON) && line.rfind(row->name, 0) == 0 &&
                strcmp(row->name, cl.curr[0].name) == 0) {
                row->cmdfunc(&cl);
                return cmdtest::take_lines(&con.ctl);
            }
        }
        return {"no such command"};
    }
};

class GlueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLAT_BOARD_CFG cfg;
        cfg.dip = dip();
        // The boot steps reach the registers (the tick's set-up), so the models come first;
        // created again after the processor's reset, which takes the controller off the core.
        ASSERT_EQ(plat_models_create(cfg), 0);
        kfx::boot(options());
        ASSERT_EQ(plat_models_create(cfg), 0);
    }
    void TearDown() override
    {
        plat_models_destroy();
        kfx::shutdown();
    }
    virtual kfx::Options options() { return kfx::Options(); }
    virtual uint32_t dip() { return 0; }
};

}  // namespace glue
