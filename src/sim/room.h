// The authoritative room: one fixed-size object holding the map, twelve player slots,
// the generator, the event lists of a snapshot interval, sniper rounds in flight,
// thrown guns, pad timers and the round state. It owns no heap memory, takes no locks
// and is deterministic, so the native program and the WebAssembly server agree bit for
// bit. It is large (about 420 KB): hosts keep it on the heap or in static storage.
#pragma once
#include <cstdint>

#include "sim/detmath.h"
#include "sim/encode.h"
#include "sim/guns.h"
#include "sim/map.h"
#include "sim/player.h"
#include "sim/records.h"
#include "sim/weapons.h"
#include "sim/wire.h"

namespace sim {

constexpr int kSlots = 12;
constexpr int kInputQueue = 64;
constexpr int kInputKeep = 40;      // queued inputs left after each tick's trim
constexpr float kCreditMax = 30.0f;
constexpr int kMaxShotEvents = 96;
constexpr int kMaxKillEvents = 96;
constexpr int kMaxGunHitEvents = 96;
constexpr int kMaxRounds = 32;
constexpr int kMaxItems = 24;
constexpr int kPadTimers = 16;
constexpr int kHistoryRows = 32;
constexpr int kMaxRewindTicks = 21;
constexpr int kOutboxSize = 16384;
constexpr int kNameSize = 16;  // 15 characters and a NUL
constexpr int kColors = 12;
constexpr int kHats = 7;

constexpr int kRespawnTicks = 150;
constexpr int kRangeRespawnTicks = 60;
constexpr int kPadRefillTicks = 480;
constexpr int kRangePadRefillTicks = 60;
constexpr int kWinKills = 10;
constexpr int kRoundEndTicks = 360;

// Names given to bots off the firing range, drawn with r % 12.
inline constexpr const char* kBotNames[12] = {"Axel", "Vex", "Nova",  "Rook", "Brick", "Kade",
                                              "Ion",  "Mara", "Flint", "Juno", "Zed",   "Sable"};

// One draw of `rng`, then the gun a pad of `kind` (PadKind) gets.
uint8_t pickPadWeapon(Rng& rng, uint8_t kind);

// A position or crouch height rounded to 1/100 exactly as a snapshot sends it, so the
// room judges shots against the very values its clients were shown.
inline float round01(float x) {
    return static_cast<float>(encodeRound(x * 100.0f, -1e9f, 1e9f, -1000000000)) * 0.01f;
}

struct Slot {
    bool used;
    bool bot;
    bool joined;  // a valid Hello arrived; only joined humans get messages and may send
    char name[kNameSize];
    uint8_t color;  // 0..11
    uint8_t hat;    // 0..6
    bool dressing;  // in the dressing room: dead, no respawn pending, until a Look
    PlayerState state;
    Input inputs[kInputQueue];  // ring of queued inputs
    int32_t inputHead;          // ring index of the oldest
    int32_t inputCount;
    uint32_t lastSeq;  // newest input applied or dropped: the acknowledgement
    float credit;      // +1 a tick up to 30, -1 per input applied
    bool backlog;  // a human's inputs were still queued after the previous tick's turn
    int32_t respawnTimer;  // 0: no respawn pending
    uint16_t kills;
    uint16_t deaths;
    int32_t chatCooldown;
    // Bot memory.
    int32_t navNode;
    int32_t target;  // slot fought, -1 none
    int32_t retargetTimer;
    int32_t reactTimer;
    int32_t strafeTimer;
    int32_t strafeDir;
    int32_t stuckCount;
    V3 lastPos;
    float aimYaw;
    float aimPitch;
    int32_t aimTimer;
    int32_t jumpTimer;
    int32_t slideTicks;
    int32_t rangeIndex;  // ordinal of a bot on the firing range
    // Outgoing messages as frames of a uint16 length and the message; the host drains it.
    uint8_t outbox[kOutboxSize];
    int32_t outboxUsed;
};

// Appends to a slot's input ring; a full ring loses its oldest input.
inline void queueInput(Slot& s, const Input& in) {
    if (s.inputCount < kInputQueue) {
        s.inputs[(s.inputHead + s.inputCount) % kInputQueue] = in;
        ++s.inputCount;
    } else {
        s.inputs[s.inputHead] = in;
        s.inputHead = (s.inputHead + 1) % kInputQueue;
    }
}

struct Room {
    Map map;
    Slot slots[kSlots];
    uint32_t tick;  // incremented first thing in every tick1
    Rng rng;
    int32_t botsWanted;  // 0..11
    float botSkill;      // 0..1
    bool rosterDirty;
    Hitbox history[kHistoryRows][kSlots];  // lag-compensation rows, one per even tick
    int32_t historyTick[kHistoryRows];     // -1: empty row
    uint16_t historyUsed[kHistoryRows];    // bit j: slot j was in use when the row was recorded
    ShotEvent shotEvents[kMaxShotEvents];
    int32_t shotCount;
    KillEvent killEvents[kMaxKillEvents];
    int32_t killCount;
    uint8_t respawned[kSlots];
    int32_t respawnedCount;
    GunHitEvent gunHitEvents[kMaxGunHitEvents];
    int32_t gunHitCount;
    SniperRound rounds[kMaxRounds];
    Item items[kMaxItems];  // id 0: free
    uint16_t nextItemId;    // last id handed out
    uint16_t padTimers[kPadTimers];  // ticks until pad i has a gun again; 0 = ready
    uint8_t mapId;      // 0..14 or 200
    uint8_t winner;     // 255: none
    uint16_t countdown;  // ticks until the next map after a round win; 0: none pending
    int32_t forcedSlot;
    uint8_t forcedWeapon;  // given at every respawn of forcedSlot; 0: none

    // --- Life cycle and tick (room.cpp) ---
    void init(uint32_t seed);
    void setMap(int id);
    void switchMap(int id);
    int join();
    int addBot();
    void nameBot(int slot);
    void leave(int slot);
    void setLook(int slot, uint8_t color, uint8_t hat);
    void setBots(int n, float skill);
    void respawn(int slot);
    int peopleCount() const;
    uint32_t padReadyMask() const;
    void tick1();
    // A human's queued inputs of one tick: those within its credit are applied; while a
    // backlog lasts from tick to tick, its oldest input is dropped, unless its step would
    // fire, jump, throw, slide or start a reload.
    void applyHumanInputs(int slot);

    // --- Client messages and framing (room_protocol) ---
    void receive(int slot, const uint8_t* data, int size);
    Writer begin(int slot);
    void finish(int slot, Writer& w);

    // --- Snapshot and roster (room_snapshot) ---
    void sendSnapshots();
    void sendRoster();

    // --- Shots, kills and lag compensation (room_shots.cpp) ---
    void apply(int slot, const Input& in);
    void fire(int slot, const Input& in, uint16_t events);
    void firePellet(int slot, const Input& in, int pellet, uint8_t killFlags);
    void kill(int victim, int killer, uint8_t part, V3 dir, uint8_t cause, uint8_t gun, uint8_t flags);
    void recordHistory();
    uint32_t clampView(uint32_t view) const;
    bool rewound(int slot, uint32_t view, Hitbox* out) const;
    void stepRounds();

    // --- Thrown guns and pickups (room_items.cpp) ---
    void launch(int slot, uint8_t gun);
    void stepItems();
    void pickUp(int slot);

    // --- Bots (room_bots) ---
    Input botInput(int slot);
    Input targetInput(int slot);
    int nextNav(int node);
};

}  // namespace sim
