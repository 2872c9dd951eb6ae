// Map building per id, the room tick that switches to a map, and ray casting on built
// maps. Targets: all sixteen maps build in at most 15 ms together; the tick that switches
// to a map costs no more than building it.
#include <benchmark/benchmark.h>

#include <memory>

#include "sim/detmath.h"
#include "sim/map.h"
#include "sim/room.h"

namespace {

constexpr int kMapIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200};

void BM_BuildMap(benchmark::State& state) {
    const auto id = static_cast<int32_t>(state.range(0));
    auto m = std::make_unique<sim::Map>();
    for (auto _ : state) {
        sim::buildMap(*m, id);
        benchmark::DoNotOptimize(m->navCount);
        benchmark::ClobberMemory();
    }
    state.SetLabel(m->name);
}
BENCHMARK(BM_BuildMap)->ArgName("id")->Apply([](benchmark::internal::Benchmark* b) {
    for (int id : kMapIds) b->Arg(id);
})->Unit(benchmark::kMicrosecond);

// The tick that ends a round's countdown and so switches to map `id` (the next one), in a
// full room (eleven bots and a human) that has been playing on the map before it. Each
// iteration sets the countdown (and the current id) again outside the timing; the room is
// not copied, so its data is as warm as the map benchmark's.
void BM_SwitchTick(benchmark::State& state) {
    const auto id = static_cast<int>(state.range(0));
    const int before = (id + 14) % 15;
    auto room = std::make_unique<sim::Room>();
    sim::Room& r = *room;
    r.init(2024);
    r.setMap(before);
    const int human = r.join();
    const uint8_t hello[] = {sim::Msg::Hello, 116, 0, 5, 'B', 'e', 'n', 'c', 'h', 255, 0, 0};
    r.receive(human, hello, sizeof(hello));
    r.setBots(11, 0.8f);
    for (int i = 0; i < 600; ++i) {
        r.tick1();
        for (sim::Slot& s : r.slots) s.outboxUsed = 0;
        r.countdown = 0;  // stay on this map
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (sim::Slot& s : r.slots) s.outboxUsed = 0;
        r.mapId = static_cast<uint8_t>(before);
        r.countdown = 1;
        state.ResumeTiming();
        r.tick1();
        benchmark::DoNotOptimize(r.mapId);
    }
    state.SetLabel(r.map.name);
}
BENCHMARK(BM_SwitchTick)->ArgName("id")->DenseRange(0, 14)->Unit(benchmark::kMicrosecond);

// 4096 rays from a spawn-height eye in evenly spread directions, the mix of shots,
// sight tests and floor probes a room casts.
void BM_RayMap(benchmark::State& state) {
    const auto id = static_cast<int32_t>(state.range(0));
    auto m = std::make_unique<sim::Map>();
    sim::buildMap(*m, id);
    constexpr int kRays = 4096;
    struct Ray {
        sim::V3 o, d;
    };
    auto rays = std::make_unique<Ray[]>(kRays);
    sim::Rng rng;
    rng.seed(12345u);
    for (int i = 0; i < kRays; ++i) {
        const sim::Spawn& s = m->spawns[i % (m->spawnCount > 0 ? m->spawnCount : 1)];
        const float yaw = rng.range(-3.1415927f, 3.1415927f);
        const float pitch = rng.range(-1.2f, 0.6f);
        const float c = sim::polyCos(pitch);
        rays[i] = Ray{sim::V3{s.pos.x, s.pos.y + 1.5f, s.pos.z},
                      sim::V3{sim::polySin(yaw) * c, sim::polySin(pitch), sim::polyCos(yaw) * c}};
    }
    int i = 0;
    for (auto _ : state) {
        const Ray& r = rays[i];
        int32_t index = -1;
        sim::V3 normal{0.0f, 1.0f, 0.0f};
        benchmark::DoNotOptimize(sim::rayMap(*m, r.o, r.d, 200.0f, &normal, &index));
        benchmark::DoNotOptimize(index);
        i = (i + 1) & (kRays - 1);
    }
    state.SetLabel(m->name);
}
BENCHMARK(BM_RayMap)->ArgName("id")->Arg(sim::MapId::Tulmo)->Arg(sim::MapId::Mountain);

}  // namespace
