// The media layer's browser side, for media.cpp: what only a web page has.
#pragma once

// After every save: the file's folder is written through to the browser's
// storage, and other tabs of the page are told.
void media_web_saved(const char* path);
