#pragma once
// The model readers from bytes already in memory (the file readers call these after
// LoadFileData; tests and the fuzzer call them directly). `path` only names the file in the log.

#include <cstddef>

namespace gfx {

void loadGunModelData(int id, const char* path, const unsigned char* data, size_t size);
bool loadRevolverModelData(const char* path, const unsigned char* data, size_t size);

}  // namespace gfx
