// Characters: start-up build of the twelve bodies and six hats with their coarser levels
// (target 0.8 s on 8 cores), skinning one body to a moving pose (target 0.3 ms; its coarse
// levels a quarter and a sixteenth of that), one ragdoll step on a map of 512 solids
// (target 0.3 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "gfx/body/anim.h"
#include "gfx/body/blob_body.h"
#include "gfx/body/blob_skin.h"
#include "gfx/body/build_pool.h"
#include "gfx/body/hats.h"
#include "gfx/body/ragdoll.h"
#include "sim/player.h"

namespace {

void BM_BuildBodiesAndHats(benchmark::State& state) {
  for (auto _ : state) {
    gfx::loadBlobBodies();
    // The hats' once-guarded build, repeated here into fresh models on six threads.
    gfx::HatModel hats[gfx::kHatCount];
    std::thread threads[gfx::kHatCount];
    for (int id = 1; id < gfx::kHatCount; ++id) threads[id] = std::thread([&hats, id] { gfx::buildHat(id, hats[id]); });
    for (int id = 1; id < gfx::kHatCount; ++id) threads[id].join();
    benchmark::DoNotOptimize(hats[1].surface.vertices.data());
  }
}
BENCHMARK(BM_BuildBodiesAndHats)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// What the game runs at start-up (loadCharacters): bodies and hats, coarser levels included,
// on one pool of threads, the large hats first; into fresh hat models each time.
void BM_StartupCharacters(benchmark::State& state) {
  for (auto _ : state) {
    gfx::HatModel hats[gfx::kHatCount];
    gfx::gBodies.assign(gfx::kBodyCount, gfx::Body{});
    std::vector<std::function<void()>> tasks;
    auto hat = [&hats](int id) { return [&hats, id] { gfx::buildHat(id, hats[id]); }; };
    for (int id : {gfx::Hat::Cowboy, gfx::Hat::TopHat, gfx::Hat::Crown, gfx::Hat::Cap}) tasks.push_back(hat(id));
    for (int i = 0; i < gfx::kBodyCount; ++i)
      tasks.push_back([i] { gfx::buildBody(gfx::blobParamsFor(i), gfx::gBodies[i]); });
    for (int id : {gfx::Hat::Beanie, gfx::Hat::Party}) tasks.push_back(hat(id));
    gfx::runBuildTasks(tasks);
    benchmark::DoNotOptimize(hats[1].surface.vertices.data());
  }
}
BENCHMARK(BM_StartupCharacters)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BuildBodiesOnly(benchmark::State& state) {
  for (auto _ : state) gfx::loadBlobBodies();
}
BENCHMARK(BM_BuildBodiesOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The coarser levels alone, as each builder thread makes them after its mesh (their cost is
// part of the builds above).
void BM_CoarseBodyLevels(benchmark::State& state) {
  if (gfx::gBodies.empty()) gfx::loadBlobBodies();
  const gfx::Body& body = gfx::gBodies[static_cast<size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(gfx::coarseBodyLevels(body).size());
  state.counters["triangles"] = static_cast<double>(body.indices.size() / 3);
}
BENCHMARK(BM_CoarseBodyLevels)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_CoarseHatLevels(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  gfx::HatModel hat;
  gfx::buildHat(id, hat);
  for (auto _ : state) benchmark::DoNotOptimize(gfx::coarseHatLevels(hat).size());
  state.counters["triangles"] = static_cast<double>(hat.surface.indices.size() / 3);
}
BENCHMARK(BM_CoarseHatLevels)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// One hat's whole build (mesh, paint, coarser levels) on one thread: the six run in parallel,
// so the slowest sets the hats' share of the start-up.
void BM_BuildOneHat(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  for (auto _ : state) {
    gfx::HatModel hat;
    gfx::buildHat(id, hat);
    benchmark::DoNotOptimize(hat.surface.vertices.data());
  }
}
BENCHMARK(BM_BuildOneHat)->DenseRange(1, 6)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BuildOneBody(benchmark::State& state) {
  for (auto _ : state) {
    gfx::Body body;
    gfx::buildBody(gfx::blobParamsFor(static_cast<int>(state.range(0))), body);
    benchmark::DoNotOptimize(body.positions.data());
  }
}
BENCHMARK(BM_BuildOneBody)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(2);

// A player walking forward on the ground.
sim::RemoteState walking() {
  sim::RemoteState s{};
  s.crouch = 1.6f;
  s.flags = sim::PlayerFlag::Alive | sim::PlayerFlag::OnGround;
  s.vel = {0, 0, 6};
  return s;
}

void BM_SkinBody(benchmark::State& state) {
  if (gfx::gBodies.empty()) gfx::loadBlobBodies();
  const gfx::Body& body = gfx::gBodies[0];
  gfx::Skin skin;
  gfx::initSkinMesh(body, skin);
  gfx::CowboyAnim anim;
  const sim::RemoteState s = walking();
  double now = 1.0;
  for (auto _ : state) {
    anim.update(s, 1.0f / 60.0f);
    gfx::Pose pose = anim.pose(s);
    now += 1.0 / 60.0;
    benchmark::DoNotOptimize(gfx::skinPose(body, 1.0f, pose, now, skin));
  }
  MemFree(skin.mesh.vertices);
  MemFree(skin.mesh.normals);
  MemFree(skin.mesh.texcoords);
  MemFree(skin.mesh.colors);
  MemFree(skin.mesh.indices);
}
BENCHMARK(BM_SkinBody)->Unit(benchmark::kMicrosecond);

// One new pose skinned at a coarser level only (a far character, or the depth passes).
void BM_SkinBodyLevel(benchmark::State& state) {
  if (gfx::gBodies.empty()) gfx::loadBlobBodies();
  const gfx::Body& body = gfx::gBodies[0];
  const int level = static_cast<int>(state.range(0));
  gfx::Skin skin;
  gfx::initSkinMesh(body, skin);
  gfx::initSkinLevel(body, level, skin);
  gfx::CowboyAnim anim;
  const sim::RemoteState s = walking();
  double now = 1.0;
  for (auto _ : state) {
    anim.update(s, 1.0f / 60.0f);
    gfx::Pose pose = anim.pose(s);
    now += 1.0 / 60.0;
    gfx::advancePose(body, 1.0f, pose, now, skin);
    gfx::skinLevel(body, level, skin);
  }
  state.counters["vertices"] = static_cast<double>(gfx::levelMesh(skin, level).vertexCount);
  for (Mesh* m : {&skin.mesh, &gfx::levelMesh(skin, level)}) {
    MemFree(m->vertices);
    MemFree(m->normals);
    MemFree(m->texcoords);
    MemFree(m->colors);
    MemFree(m->indices);
  }
}
BENCHMARK(BM_SkinBodyLevel)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_RagdollStep512Solids(benchmark::State& state) {
  auto map = std::make_unique<sim::Map>();
  std::memset(map.get(), 0, sizeof(sim::Map));
  // A floor and a field of crates around the body, the largest map the solids array holds.
  map->solids[0] = sim::Solid{{-60, -1, -60}, {60, 0, 60}, 0, 14};
  for (int i = 1; i < sim::kMaxSolids; ++i) {
    float x = static_cast<float>((i % 23) * 5 - 55), z = static_cast<float>((i / 23) * 5 - 55);
    map->solids[i] = sim::Solid{{x, 0, z}, {x + 1.5f, 1.0f + (i % 3), z + 1.5f}, static_cast<uint8_t>(i % 5), 20};
  }
  map->solidCount = sim::kMaxSolids;
  gfx::CowboyAnim anim;
  sim::RemoteState s{};
  s.crouch = 1.6f;
  s.pos = {1.2f, 2.5f, 1.2f};
  gfx::Ragdoll doll;
  doll.start(anim.pose(s), {2, 0, 1}, {1, 0, 0}, 1, 0, 0, 0);
  int steps = 0;
  for (auto _ : state) {
    doll.update(*map, 1.0f / 120.0f);
    if (++steps == 600) {  // keep it moving rather than asleep on the floor
      state.PauseTiming();
      doll.start(anim.pose(s), {2, 0, 1}, {1, 0, 0}, 1, 0, 0, 0);
      steps = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RagdollStep512Solids)->Unit(benchmark::kMicrosecond);

}  // namespace
