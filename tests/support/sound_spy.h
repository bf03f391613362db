// Sounds for tests: a fake output stream that records which clips were
// played, in order. It knows a clip either by samples written for it
// (sound_spy_write) or by the bytes of the built tree's own clips
// (sound_spy_open_known).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Writes clip `id` into the tree at `root` so the spy can tell it apart.
bool sound_spy_write(const std::string& root, int id);
// Opens the sound service on `root` with the recording stream, at full volume.
void sound_spy_open(const std::string& root);
// Opens the service on a built tree and learns clips first .. first + count - 1
// of each range by their bytes; returns how many distinct clips it learned.
int sound_spy_open_known(const std::string& root, const std::vector<std::pair<int, int>>& ranges);
// While nonzero, the stream reports that many bytes still queued, as if a clip
// were sounding (so an uninterrupting clip waits).
void sound_spy_hold(int bytes);
// Closes the service and puts the media layer's stream back.
void sound_spy_close();
// The ids of the clips played since the last open or forget.
const std::vector<int>& sound_spy_played();
void sound_spy_forget();
