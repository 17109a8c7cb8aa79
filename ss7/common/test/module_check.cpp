// A task module carrying the whole common library and message services: building it runs the
// board loader's relocation and constructor check over every object of both libraries.
extern "C" int main(void) { return 0; }
