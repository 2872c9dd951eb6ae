// Cost of one room tick with a full room: eleven bots fighting and one silent human
// whose outbox is drained, as a host would run it, on the hall and on the mountain.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "sim/room.h"

namespace {

void BM_RoomTick(benchmark::State& state) {
    auto room = std::make_unique<sim::Room>();  // far too large for a stack
    sim::Room& r = *room;
    r.init(2024);
    r.setMap(static_cast<int>(state.range(0)));
    const int human = r.join();
    const uint8_t hello[] = {sim::Msg::Hello, 116, 0, 5, 'B', 'e', 'n', 'c', 'h', 255, 0, 0};
    r.receive(human, hello, sizeof(hello));
    r.setBots(11, 0.8f);
    for (int i = 0; i < 600; ++i) r.tick1();  // fill the room and let it get going
    for (auto _ : state) {
        r.tick1();
        for (sim::Slot& s : r.slots) s.outboxUsed = 0;
    }
    benchmark::DoNotOptimize(r.tick);
}
BENCHMARK(BM_RoomTick)->Arg(0)->Arg(13)->Unit(benchmark::kMicrosecond);

}  // namespace
