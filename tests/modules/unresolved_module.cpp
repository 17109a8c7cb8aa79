// A task module that calls a kernel function the kernel does not have: the board must refuse it
// and name the function.
extern "C" int rko_printf(const char *format, ...);
extern "C" int rko_no_such_function(int);

extern "C" int main(void)
{
    return rko_printf("never linked\n") + rko_no_such_function(1);
}
