// The program's entry point: everything else is the shell's.
#include "main.h"

int main(int, char**) { return shell_main(); }
