// The program's entry point: everything else is the shell's.
#include <cstdio>

#include "main.h"

int main(int argc, char** argv) {
    ShellOptions options;
    const int status = shell_parse_args(argc, argv, &options, stdout, stderr);
    if (status >= 0) return status;
    return shell_main(options);
}
