// The smallest task module: calls into the kernel and keeps static data with pointers, so its
// relocations cover what the board loader must handle (REL24 calls, ADDR16_HA/LO data, ADDR32).
extern "C" int rko_printf(const char *format, ...);

static int g_runs;
static const char *const g_greeting = "sample module run %d\n";

extern "C" int main(void)
{
    g_runs++;
    return rko_printf(g_greeting, g_runs);
}
