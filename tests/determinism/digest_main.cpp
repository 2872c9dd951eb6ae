// Prints the digests and hashes that the WebAssembly module must reproduce exactly.
// wasm_digest.js prints the same lines from the module; the test compares the two.
#include <cinttypes>
#include <cstdio>

extern "C" uint32_t wp_map_digest(int32_t id);
extern "C" uint32_t wp_step_hash(uint32_t seed, int32_t steps);
extern "C" uint32_t wp_room_hash(uint32_t seed, int32_t ticks);

int main() {
    const int32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200};
    for (int32_t id : ids) std::printf("map %d %08" PRIx32 "\n", static_cast<int>(id), wp_map_digest(id));
    std::printf("step 7 20000 %08" PRIx32 "\n", wp_step_hash(7, 20000));
    std::printf("room 42 7200 %08" PRIx32 "\n", wp_room_hash(42, 7200));
    return 0;
}
