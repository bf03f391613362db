// The application shell: start-up, the resource root, the main loop.
#pragma once

int shell_main();
