#include "main.h"

int shell_main() { return 0; }
