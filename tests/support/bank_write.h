// Writes small picture banks for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A bank file at `path` (folders made as needed) of w x h solid images, one
// per entry of `colours`, each filled with that palette index. False when the
// bank cannot be encoded or written.
bool bank_write(const std::string& path, int w, int h, const std::vector<uint8_t>& colours);
