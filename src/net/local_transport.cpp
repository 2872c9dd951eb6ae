// The practice room: a room inside this process, hosted by its transport and ticked at
// 60 ticks a second of the caller's clock. Open from the start; no threads, no locks.
#include <cstring>
#include <memory>

#include "net/transport.h"
#include "sim/room.h"

namespace net {

namespace {

// The caller drains every frame; this only stops a caller that never does from growing
// memory without limit (about nine minutes of snapshots).
constexpr size_t kMaxInbox = 16384;
// A quarter of a second of ticks, as many as the client predicts in one frame: the room keeps
// time with the game down to four frames a second.
constexpr int kMaxTicksPerUpdate = 15;
constexpr uint32_t kPracticeSeed = 0x5EED1234;

class LocalTransport final : public Transport {
public:
    LocalTransport() : room(new sim::Room) { std::memset(static_cast<void*>(room.get()), 0, sizeof(sim::Room)); }

    // A message reaches the room after the ticks due by the time it was sent (one the
    // conditioner hands on after the frame it was due in is taken where it was due), and the
    // room's replies arrive then.
    void send(const Bytes& message, double at) override {
        if (slot < 0) return;
        if (startTime >= 0.0 && at > lastUpdate) runTicks(at);
        if (!message.empty()) room->receive(slot, message.data(), static_cast<int>(message.size()));
        moveOutbox(at);
    }

    void drain(std::vector<Received>& out) override {
        for (Received& m : inbox) out.push_back(std::move(m));
        inbox.clear();
    }

    int state() const override { return slot < 0 ? 2 : 1; }
    std::string error() const override { return slot < 0 ? "practice room full" : ""; }

    void update(double now) override {
        if (startTime < 0.0) startTime = now;
        lastUpdate = now;
        runTicks(now);
    }

    std::unique_ptr<sim::Room> room;
    int32_t slot = -1;
    double startTime = -1.0;
    uint32_t ticksRun = 0;
    std::vector<Received> inbox;

private:
    double lastUpdate = -1.0;  // the clock of the latest update

    // Runs the ticks due by `now`. A tick's messages arrive at the time the tick was due,
    // however late the frame that runs it: a slow frame is not a slow network.
    void runTicks(double now) {
        const uint32_t target = ticksDue(now);
        // After a longer pause the room gives up the time it is behind instead of catching up
        // later: it gives up the oldest ticks, so the ones it runs are those due last and it is
        // never further behind than the latest tick.
        if (static_cast<uint64_t>(ticksRun) + kMaxTicksPerUpdate < target) ticksRun = target - kMaxTicksPerUpdate;
        while (ticksRun < target) {
            room->tick1();
            ++ticksRun;
            if (slot >= 0) moveOutbox(startTime + static_cast<double>(ticksRun) / 60.0);
        }
    }

    // Whole ticks since the start; a clock that went back (or is not a number) gives none.
    uint32_t ticksDue(double now) const {
        const double ticks = (now - startTime) * 60.0;
        if (!(ticks > 0.0)) return 0;
        if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
        return static_cast<uint32_t>(static_cast<int64_t>(ticks));
    }

    void moveOutbox(double at) {
        sim::Slot& s = room->slots[slot];
        int offset = 0;
        while (offset + 1 < s.outboxUsed) {
            const int len = s.outbox[offset] | (s.outbox[offset + 1] << 8);
            const int end = offset + 2 + len;
            if (end > s.outboxUsed) break;  // never written by the room; guards the copy
            if (inbox.size() < kMaxInbox) inbox.push_back({Bytes(s.outbox + offset + 2, s.outbox + end), at});
            offset = end;
        }
        s.outboxUsed = 0;
    }
};

}  // namespace

std::unique_ptr<Transport> connectLocal(int bots, float skill, uint8_t weapon, int map) {
    auto t = std::make_unique<LocalTransport>();
    sim::Room& room = *t->room;
    room.init(kPracticeSeed);
    if (map != 0) room.setMap(map);
    t->slot = room.join();
    if (room.mapId == sim::MapId::Range && room.map.spawnCount > 1) {
        for (int i = 1; i < room.map.spawnCount; ++i) room.addBot();
    }
    if (weapon != 0 && t->slot >= 0) {
        room.forcedSlot = t->slot;
        room.forcedWeapon = weapon;
        room.respawn(t->slot);
    }
    room.setBots(bots, skill);
    return t;
}

}  // namespace net
