// Cost of one room tick with a full room: eleven bots fighting and one silent human
// whose outbox is drained, as a host would run it, on every map. To stay on the map, a
// won round is restarted on the same map by a SetMap from the human, outside the timing
// (building a map is measured by the map benchmarks).
//
// BM_RoomTick gives the mean. BM_RoomTickWorst gives the worst single tick: the room is
// deterministic, so three copies run in lockstep and each tick counts with the fastest of
// its three timings, which a busy machine's preemptions do not inflate.
// bench/room_bench_wasm.js runs the same on the WebAssembly module.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sim/room.h"

namespace {

constexpr int kWarmupTicks = 600;
constexpr int kWorstTicks = 3000;
constexpr int kCopies = 3;

// A full room on `map` that has been playing for a while.
std::unique_ptr<sim::Room> fullRoom(int map, int* human) {
    auto room = std::make_unique<sim::Room>();  // far too large for a stack
    sim::Room& r = *room;
    r.init(2024);
    r.setMap(map);
    *human = r.join();
    const uint8_t hello[] = {sim::Msg::Hello, 116, 0, 5, 'B', 'e', 'n', 'c', 'h', 255, 0, 0};
    r.receive(*human, hello, sizeof(hello));
    r.setBots(11, 0.8f);
    return room;
}

void drain(sim::Room& r) {
    for (sim::Slot& s : r.slots) s.outboxUsed = 0;
}

// Restarts a won round on the same map.
void keepMap(sim::Room& r, int human) {
    if (r.countdown == 0) return;
    const uint8_t again[] = {sim::Msg::SetMap, r.mapId};
    r.receive(human, again, sizeof(again));
}

double micros(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_RoomTick(benchmark::State& state) {
    int human = 0;
    auto room = fullRoom(static_cast<int>(state.range(0)), &human);
    sim::Room& r = *room;
    for (int i = 0; i < kWarmupTicks; ++i) {
        r.tick1();
        drain(r);
        keepMap(r, human);
    }
    for (auto _ : state) {
        r.tick1();
        drain(r);
        if (r.countdown > 0) {
            state.PauseTiming();
            keepMap(r, human);
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(r.tick);
}
BENCHMARK(BM_RoomTick)->DenseRange(0, 14)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_RoomTickWorst(benchmark::State& state) {
    int human = 0;
    std::unique_ptr<sim::Room> rooms[kCopies];
    rooms[0] = fullRoom(static_cast<int>(state.range(0)), &human);
    for (int i = 0; i < kWarmupTicks; ++i) {
        rooms[0]->tick1();
        drain(*rooms[0]);
        keepMap(*rooms[0], human);
    }
    for (int c = 1; c < kCopies; ++c) {
        rooms[c] = std::make_unique<sim::Room>();
        std::memcpy(static_cast<void*>(rooms[c].get()), static_cast<const void*>(rooms[0].get()), sizeof(sim::Room));
    }
    double worst = 0.0;
    double sum = 0.0;
    for (auto _ : state) {
        for (int t = 0; t < kWorstTicks; ++t) {
            double best = 1e30;
            for (auto& room : rooms) {
                const auto t0 = std::chrono::steady_clock::now();
                room->tick1();
                drain(*room);
                const double us = micros(t0);
                best = us < best ? us : best;
                keepMap(*room, human);
            }
            worst = best > worst ? best : worst;
            sum += best;
        }
    }
    state.counters["worst_us"] = worst;
    state.counters["mean_us"] = sum / kWorstTicks;
}
BENCHMARK(BM_RoomTickWorst)->DenseRange(0, 14)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
