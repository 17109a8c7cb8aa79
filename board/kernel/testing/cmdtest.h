// Test support: a console control block that collects output without a running console task.
#pragma once
#include <string.h>

#include <string>
#include <vector>

#include "plat/ram.h"
#include "rko/cmd.h"
#include "rko/rkoctx.h"

/* Calls tick every millisecond in the calling task (a task timer of that task). */
void cmdtest_periodic(void (*tick)(void));

namespace cmdtest {

/* Board RAM for tests that need addresses inside board memory. */
inline bool map_ram()
{
    uint32_t low = plat_ram_low_for_image();
    return plat_ram_map(low, low + 0x01000000u) == 0;
}

/* A registry and control block of the test's own, published in rkoctx.rkocmd. */
struct StaticConsole {
    CMD_SET_DEFS defs;
    CMD_CTL ctl;

    void install()
    {
        memset(&defs, 0, sizeof defs);
        memset(&ctl, 0, sizeof ctl);
        ctl.id = CMD_CTL_ID;
        ctl.last_dump = 0xFFFFFFFFu;
        defs.cmd_ctl = &ctl;
        rkoctx.rkocmd = &defs;
    }
};

/* The output lines collected so far (and forgets them). */
inline std::vector<std::string> take_lines(CMD_CTL *ctl)
{
    std::vector<std::string> out;
    for (UINT32 i = 0; i < ctl->cmd_io.cmd_out_lines && i < CMD_MAX_OUT_LINES; i++)
        out.emplace_back(ctl->cmd_io.cmd_outln[i]);
    ctl->cmd_io.cmd_out_lines = 0;
    return out;
}

/* Collects what the console hands to its transport, each line ended as the transport ends it. */
struct Capture {
    std::vector<std::string> frames;

    static void sendline(CMD_CTL *ctl, const char *line)
    {
        Capture *self = static_cast<Capture *>(ctl->curr_out);
        char buf[CMD_WORK_CHARS + 2];
        size_t n = strnlen(line, CMD_WORK_CHARS - 1);
        memcpy(buf, line, n);
        buf[n] = '\0';
        cmd_append_crlf(buf);
        if (self)
            self->frames.emplace_back(buf);
    }
};

inline const CMD_OUT_OPS capture_ops = {Capture::sendline};

}  // namespace cmdtest
