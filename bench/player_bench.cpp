// Cost of one player step on the hall: a player running, jumping, sliding and firing
// through a scripted input stream, respawned when it dies or falls out.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "sim/detmath.h"
#include "sim/map.h"
#include "sim/player.h"

namespace {

sim::Map gHall;

void BM_StepPlayerHall(benchmark::State& state) {
    sim::buildTulmo(gHall);
    sim::PlayerState s;
    sim::spawnPlayer(s, gHall.spawns[0]);
    sim::Input in{};
    uint32_t x = 12345;
    uint32_t seq = 0;
    int spawn = 0;
    for (auto _ : state) {
        ++seq;
        if (seq % 20 == 0) {
            // Mostly forward, with random strafes, jumps, slides and trigger pulls.
            in.buttons = static_cast<uint16_t>((sim::xorshift(x) & 0x27Eu) | sim::Button::Forward);
        }
        in.seq = seq;
        in.yaw = in.yaw + 0.013f;
        sim::stepPlayer(s, in, gHall);
        benchmark::DoNotOptimize(s);
        if (!(s.flags & sim::PlayerFlag::Alive) || s.pos.y < gHall.killY) {
            spawn = (spawn + 1) % (gHall.spawnCount > 0 ? gHall.spawnCount : 1);
            sim::spawnPlayer(s, gHall.spawns[spawn]);
        }
        if (s.gun == 0) sim::giveGun(s, sim::Weapon::Smg, 50);
    }
}
BENCHMARK(BM_StepPlayerHall);

}  // namespace
