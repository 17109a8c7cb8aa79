// Helpers of the kernel's console sets: every block a command reads comes through the console's
// memory accessors (so the same command works on a snapshot) and goes back when the command is
// done with it, also on its error paths.
#pragma once
#include <string.h>

#include "plat/ram.h"
#include "rko/cmd.h"
#include "rko/cpu.h"
#include "rko/rkoctx.h"

namespace kcmd {

/* The board address a kernel pointer stands for (printed by the sets): the kernel's one helper. */
inline UINT32 addr(const void *p)
{
    return cpu_addr32(p);
}

/* A board address (typed by the operator or kept in a 32-bit field) as the accessors take it;
 * NULL when it has no pointer on this host, which the accessors then refuse. */
inline void *ptr(UINT32 a)
{
    if (a != 0 && plat_ram_contains(a, 0))
        return plat_ram_ptr(a);
    return sizeof(void *) == 4 ? (void *)(uintptr_t)a : nullptr;
}

/* One block fetched with cmdGetMem and handed back with cmdGetDone. */
template <class T>
class Mem {
public:
    explicit Mem(const void *where, UINT32 len = sizeof(T))
        : p_(static_cast<T *>(where ? cmdGetMem(const_cast<void *>(where), len) : nullptr))
    {
    }
    ~Mem() { release(); }
    Mem(const Mem &) = delete;
    Mem &operator=(const Mem &) = delete;

    void release()
    {
        if (p_)
            cmdGetDone(p_);
        p_ = nullptr;
    }
    explicit operator bool() const { return p_ != nullptr; }
    T *operator->() const { return p_; }
    T &operator*() const { return *p_; }
    T *get() const { return p_; }

private:
    T *p_;
};

/* The kernel context (live or the snapshot's copy). */
class Ctx {
public:
    Ctx() : p_(static_cast<RKOCTX *>(cmdGetRkoctx())) {}
    ~Ctx()
    {
        if (p_)
            cmdGetDone(p_);
    }
    Ctx(const Ctx &) = delete;
    Ctx &operator=(const Ctx &) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    RKOCTX *operator->() const { return p_; }

private:
    RKOCTX *p_;
};

/* A part pointer of the kernel context, read once (NULL without a context). */
template <class T>
inline T *part(T *RKOCTX::*member)
{
    Ctx c;
    return c ? c.operator->()->*member : nullptr;
}

/* The four characters of an id word. */
struct Id {
    char s[8];
    explicit Id(UINT32 v) { cmdIdToAscii(v, s); }
};

/* Parameter `n` of the command (0 is the command itself), or NULL. */
inline CMD_TOKEN *param(void *cmd, UINT32 n)
{
    CMDLINE *cl = static_cast<CMDLINE *>(cmd);
    return cl && n < cl->tok_cnt ? &cl->curr[n] : nullptr;
}

inline bool is_number(const CMD_TOKEN *t) { return t && t->type == CMD_TOK_NUMBER; }

/* A ruler under a heading: "=" under each word of it, blanks between. */
inline void rule(const char *heading)
{
    char line[CMD_WORK_CHARS];
    size_t n = strnlen(heading, sizeof line - 1);
    for (size_t i = 0; i < n; i++)
        line[i] = heading[i] == ' ' ? ' ' : '=';
    while (n > 0 && line[n - 1] == ' ')
        n--;
    line[n] = '\0';
    cmdPrintf("%s", line);
}

/* A bar of `n` copies of `c` (at most 100). */
struct Bar {
    char s[104];
    Bar(UINT32 n, char c)
    {
        if (n > 100)
            n = 100;
        memset(s, c, n);
        s[n] = '\0';
    }
};

}  // namespace kcmd
