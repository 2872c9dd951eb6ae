// Functions the room's WebAssembly module exports to its host. The native digest tool
// compiles this same file, so both builds answer through identical code.
#include <cstdint>

#include "sim/check.h"
#include "sim/map.h"

#if defined(__wasm__)
#define TULMO_EXPORT(name) extern "C" __attribute__((export_name(name)))
#else
#define TULMO_EXPORT(name) extern "C"
#endif

namespace {
// Large records live in static storage: the module's stack is small and nobody
// runs static constructors, so these must be plain zero-initialised data.
sim::Map gDigestMap;
}  // namespace

// Digest of map `id` as built by buildMap.
TULMO_EXPORT("wp_map_digest") uint32_t wp_map_digest(int32_t id) {
    sim::buildMap(gDigestMap, id);
    return sim::mapDigest(gDigestMap);
}

// The player step hash: one player through a scripted input stream on the hall.
TULMO_EXPORT("wp_step_hash") uint32_t wp_step_hash(uint32_t seed, int32_t steps) {
    return sim::stepHash(seed, steps);
}
