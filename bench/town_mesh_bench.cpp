// The static scenery of every map: gfx::buildTown into a fresh builder, as each map load does
// (target: at most 20 ms for the heaviest, castle peak). The counters report the vertices and
// whether the arrays grew after the one reserve (regrowths must be 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "gfx/town/build_town.h"
#include "gfx/town/builder.h"
#include "gfx/town/town_bound.h"
#include "sim/map.h"

namespace {

void buildTownFor(benchmark::State& state) {
    auto map = std::make_unique<sim::Map>();
    sim::buildMap(*map, static_cast<int32_t>(state.range(0)));
    int vertices = 0, regrowths = 0;
    for (auto _ : state) {
        gfx::Builder builder;
        gfx::buildTown(builder, *map);
        vertices = builder.vertexCount();
        // buildTown reserves its bound once; a larger capacity means an array grew after that.
        if (builder.capacity() != gfx::townVertexBound(*map)) ++regrowths;
        benchmark::DoNotOptimize(builder.positions.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = vertices;
    state.counters["regrowths"] = regrowths;
}

}  // namespace

BENCHMARK(buildTownFor)
    ->Name("BuildTown")
    ->ArgName("map")
    ->DenseRange(0, 14)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond);
