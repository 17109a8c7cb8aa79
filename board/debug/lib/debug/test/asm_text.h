// Instruction text compared across disassemblers: runs of blanks and tabs as one space, none at
// the start (objdump separates the mnemonic with a tab, getASM too, with other widths).
#pragma once

#include <string>

inline std::string asm_squeeze(const std::string &s)
{
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}
