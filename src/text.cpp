#include "text.h"

int text_open(MediaRenderer*) { return 0; }
void text_close() {}
int text_width(const char*, int, int) { return 0; }
int text_ascent(int, int) { return 8; }
int text_line(int, int) { return 8; }
void text_draw(MediaRenderer*, float, float, const char*, int, int, int, int, int) {}
void text_block(MediaRenderer*, float, float, float, const char*, int, int, int, int, int) {}
