// The instruction text against its oracle, GNU objdump for 32-bit big-endian PowerPC on the same
// words at the same addresses: every word of the kernel image's and a task module's code, and
// one word per entry of the opcode table with its operand fields varied. Words objdump shows as
// ".long" are "Opcode not found" here.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "asm_text.h"
#include "rko/ppc_asm.h"

namespace {

std::string text(UINT32 word, UINT32 address)
{
    char t[PPC_ASM_TEXT_LEN];
    getASM(word, address, t);
    return t;
}

struct AsmCase {
    UINT32 word, address;
    const char *text;
};

const AsmCase kCases[] = {
    {0x3821FFE0, 0x100, "addi\tr1,r1,-32"},          // a negative immediate shows as one
    {0x41040008, 0, "bdnzt\t4*cr1+lt,0x8"},          // BI 4: field 1 and the bit's name
    {0x41020008, 4, "bdnzt\teq,0xc"},                // BI 2: the name alone, target PC + 8
    {0x4BFFFFFC, 0x2000, "b\t0x1ffc"},               // backwards
    {0x48000005, 0x10, "bl\t0x14"},
    {0x4800000A, 0x10, "ba\t0x8"},                   // absolute: the address is not added
    {0x4E800020, 0, "blr"},
    {0x4E800420, 0, "bctr"},
    {0x7C0802A6, 0, "mflr\tr0"},
    {0x90010024, 0, "stw\tr0,36(r1)"},               // parenthesised base register
    {0x80010000, 0, "lwz\tr0,0(r1)"},
    {0x7C632214, 0, "add\tr3,r3,r4"},
    {0x7F832000, 0, "cmpw\tcr7,r3,r4"},              // condition field
    {0x2C030000, 0, "cmpwi\tr3,0"},                  // field 0 left out
    {0x38600000, 0, "li\tr3,0"},
    {0x00000000, 0, "Opcode not found"},
    {0xFFFFFFFF, 0, "fnmadd.\tf31,f31,f31,f31"},  // all ones: still a word of the table
};

TEST(PpcAsm, TextOfKnownWords)
{
    for (const AsmCase &c : kCases)
        EXPECT_EQ(text(c.word, c.address), c.text) << std::hex << c.word;
}

TEST(PpcAsm, NotFoundAnswersOne)
{
    char t[PPC_ASM_TEXT_LEN];
    EXPECT_EQ(getASM(0, 0, t), 1u);
    EXPECT_EQ(getASM(0x4E800020, 0, t), 0u);
}

// ---- the oracle -----------------------------------------------------------------------------

const char *kObjdump = "powerpc-linux-gnu-objdump";

// objdump's text of each word, in order, with ".long" words as "Opcode not found".
std::vector<std::string> objdump(const std::vector<UINT32> &words, UINT32 address)
{
    char path[] = "/tmp/qz_asm_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string bytes;
    for (UINT32 w : words)
        for (int s = 24; s >= 0; s -= 8)
            bytes += (char)(w >> s);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    char cmd[512];
    snprintf(cmd, sizeof cmd, "%s -D -z -b binary -m powerpc:common -EB --adjust-vma=0x%X %s",
             kObjdump, address, path);
    FILE *p = popen(cmd, "r");
    EXPECT_NE(p, nullptr);
    std::vector<std::string> out;
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        // "  addr:\tbb bb bb bb \ttext"
        size_t colon = l.find(":\t");
        if (colon == std::string::npos || l.find_first_not_of(" 0123456789abcdef") != colon)
            continue;
        size_t tab = l.find('\t', colon + 2);
        std::string t = tab == std::string::npos ? "" : asm_squeeze(l.substr(tab + 1));
        if (t.rfind(".long", 0) == 0)
            t = PPC_ASM_NOT_FOUND;
        out.push_back(t);
    }
    if (p)
        pclose(p);
    unlink(path);
    return out;
}

void expect_as_objdump(const std::vector<UINT32> &words, UINT32 address, const char *what)
{
    std::vector<std::string> ref = objdump(words, address);
    ASSERT_EQ(ref.size(), words.size()) << what;
    size_t wrong = 0;
    for (size_t i = 0; i < words.size(); i++) {
        UINT32 a = address + (UINT32)(4 * i);
        std::string mine = asm_squeeze(text(words[i], a));
        if (mine != ref[i] && ++wrong <= 20)
            ADD_FAILURE() << what << " at 0x" << std::hex << a << ": word 0x" << words[i]
                          << ": \"" << mine << "\", objdump \"" << ref[i] << "\"";
    }
    EXPECT_EQ(wrong, 0u) << what << ": " << words.size() << " words";
}

UINT32 be32(const std::string &b, size_t o)
{
    return (UINT32)(UINT8)b[o] << 24 | (UINT32)(UINT8)b[o + 1] << 16 |
           (UINT32)(UINT8)b[o + 2] << 8 | (UINT32)(UINT8)b[o + 3];
}
UINT32 be16(const std::string &b, size_t o)
{
    return (UINT32)(UINT8)b[o] << 8 | (UINT32)(UINT8)b[o + 1];
}

// The words of a 32-bit big-endian ELF file's .text and its address; false when there is none.
bool elf_text(const char *file, std::vector<UINT32> *words, UINT32 *address)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 52 || b.compare(0, 4, "\x7f" "ELF") != 0 || b[4] != 1 || b[5] != 2)
        return false;
    UINT32 shoff = be32(b, 0x20), shentsize = be16(b, 0x2E), shnum = be16(b, 0x30);
    UINT32 shstrndx = be16(b, 0x32);
    if (shoff + (size_t)shnum * shentsize > b.size() || shstrndx >= shnum)
        return false;
    UINT32 strtab = be32(b, shoff + shstrndx * shentsize + 16);
    for (UINT32 i = 0; i < shnum; i++) {
        size_t sh = shoff + (size_t)i * shentsize;
        if (b.compare(strtab + be32(b, sh), 5, ".text") != 0 || b[strtab + be32(b, sh) + 5] != 0)
            continue;
        UINT32 off = be32(b, sh + 16), size = be32(b, sh + 20);
        *address = be32(b, sh + 12);
        if ((size_t)off + size > b.size())
            return false;
        for (UINT32 o = 0; o + 4 <= size; o += 4)
            words->push_back(be32(b, off + o));
        return !words->empty();
    }
    return false;
}

void expect_file_as_objdump(const char *file)
{
    std::vector<UINT32> words;
    UINT32 address = 0;
    if (!elf_text(file, &words, &address))
        GTEST_SKIP() << file << ": no board build of it here (the board build runs this case)";
    expect_as_objdump(words, address, file);
}

TEST(PpcAsmCorpus, KernelImageCode)
{
    expect_file_as_objdump(QZ_RKOK9_FILE);
}

TEST(PpcAsmCorpus, TaskModuleCode)
{
    expect_file_as_objdump(QZ_MODULE_FILE);
}

// One word per table entry: its fixed bits, the operand bits from a pseudo-random sequence.
TEST(PpcAsmCorpus, OneWordPerTableEntry)
{
    std::vector<UINT32> words;
    UINT32 seed = 0x2545F491u;
    for (UINT32 i = 0; i < ppc_asm_entries(); i++) {
        UINT32 opcode, mask;
        uint64_t flags, deprecated;
        ppc_asm_entry(i, &opcode, &mask, &flags, &deprecated);
        seed = seed * 1664525u + 1013904223u;
        words.push_back(opcode | (seed & ~mask));
    }
    expect_as_objdump(words, 0x00100000, "table entries");
}

}  // namespace
