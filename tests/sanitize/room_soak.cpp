// Rooms that run for ten simulated minutes with eleven bots and one silent human whose
// outbox the host drains, on every map: nothing may crash, trip a sanitizer, allocate
// after the room is made, or break the room's invariants.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "sim/room.h"

namespace {
std::atomic<long> gAllocations{0};

// Out of line, so the compiler does not pair malloc with operator delete and warn.
[[gnu::noinline]] void* acquire(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}  // namespace

// Every allocation of this program is counted, whoever makes it.
void* operator new(std::size_t n) { return acquire(n); }
void* operator new[](std::size_t n) { return acquire(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

constexpr int kTicks = 10 * 60 * 60;  // ten minutes at 60 ticks a second

#if TULMO_SOAK_SANITIZED
// The instrumented build is several times slower: a town, a generated map, the mountain
// (terrain rays) and the firing range.
const int kMaps[] = {0, 3, 13, 200};
#else
const int kMaps[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 200};
#endif

class RoomSoak : public ::testing::TestWithParam<int> {};

void checkInvariants(const sim::Room& r) {
    bool colour[sim::kColors] = {};
    for (const sim::Slot& s : r.slots) {
        if (!s.used) continue;
        ASSERT_LE(s.inputCount, sim::kInputKeep);
        ASSERT_LE(s.credit, sim::kCreditMax);
        ASSERT_LT(s.color, sim::kColors);
        ASSERT_FALSE(colour[s.color]) << "two players share colour " << int(s.color);
        colour[s.color] = true;
        ASSERT_FALSE(s.joined && s.bot);
        ASSERT_EQ(s.name[sim::kNameSize - 1], 0);
    }
    ASSERT_TRUE(r.mapId <= 14 || r.mapId == 200);
}

TEST_P(RoomSoak, TenMinutesWithElevenBots) {
    const int id = GetParam();
    sim::Room* room = new sim::Room;  // far too large for a stack
    sim::Room& r = *room;
    r.init(0x5EEDu + static_cast<uint32_t>(id));
    r.setMap(id);
    const int human = r.join();
    ASSERT_EQ(human, 0);
    const uint8_t hello[] = {sim::Msg::Hello, 116, 0, 4, 'S', 'o', 'a', 'k', 255, 0, 0};
    r.receive(human, hello, sizeof(hello));
    r.setBots(11, 0.8f);

    const long before = gAllocations.load();
    int maxPlayers = 0;
    int mapChanges = 0;
    int kills = 0;
    uint8_t lastMap = r.mapId;
    for (int t = 0; t < kTicks; ++t) {
        r.tick1();
        kills += r.killCount;
        for (sim::Slot& s : r.slots) s.outboxUsed = 0;  // the host delivers everything
        int used = 0;
        for (const sim::Slot& s : r.slots) used += s.used ? 1 : 0;
        maxPlayers = used > maxPlayers ? used : maxPlayers;
        if (r.mapId != lastMap) {
            ++mapChanges;
            lastMap = r.mapId;
        }
        if (t % 600 == 0) {
            checkInvariants(r);
            if (HasFatalFailure()) break;
        }
    }
    const long allocated = gAllocations.load() - before;
    checkInvariants(r);
    EXPECT_EQ(allocated, 0) << "the room allocated while ticking";
    EXPECT_EQ(r.tick, static_cast<uint32_t>(kTicks));
    // The firing range keeps one bot fewer than its spawns; elsewhere the room fills up.
    EXPECT_EQ(maxPlayers, id == 200 ? r.map.spawnCount : 12);
    std::printf("soak: map %d, %d kills seen, %d map changes\n", id, kills, mapChanges);
    delete room;
}

INSTANTIATE_TEST_SUITE_P(Maps, RoomSoak, ::testing::ValuesIn(kMaps),
                         [](const ::testing::TestParamInfo<int>& info) { return "map" + std::to_string(info.param); });

}  // namespace
