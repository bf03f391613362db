// Sounds for tests: clips whose samples name them, and a fake output stream
// that records which clips were played, in order.
#pragma once

#include <string>
#include <vector>

// Writes clip `id` into the tree at `root` so the spy can tell it apart.
bool sound_spy_write(const std::string& root, int id);
// Opens the sound service on `root` with the recording stream, at full volume.
void sound_spy_open(const std::string& root);
// Closes the service and puts the media layer's stream back.
void sound_spy_close();
// The ids of the clips played since the last open or forget.
const std::vector<int>& sound_spy_played();
void sound_spy_forget();
