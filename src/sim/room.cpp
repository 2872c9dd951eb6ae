// The room's life cycle: reset, map loading and switching, joining and leaving, bots,
// looks, respawns and the tick that runs everything in a fixed order.
#include <cstring>

#include "sim/room.h"

namespace sim {

namespace {

constexpr uint8_t kSmall[4] = {Weapon::Pistol, Weapon::Smg, Weapon::Subgun, Weapon::Shotgun};
constexpr uint8_t kBig[3] = {Weapon::Carbine, Weapon::LeverRifle, Weapon::CoachGun};
// The pistol once, every other gun twice.
constexpr uint8_t kBag[15] = {1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8};

inline bool isFinite(float v) { return v - v == 0.0f; }

inline bool alive(const PlayerState& s) { return (s.flags & PlayerFlag::Alive) != 0; }

// Out of line: inlined with a short literal, GCC mistakes the NUL-bounded loop for an
// overread.
[[gnu::noinline]] void copyName(char (&dst)[kNameSize], const char* src) {
    int n = 0;
    while (n < kNameSize - 1 && src[n] != 0) {
        dst[n] = src[n];
        ++n;
    }
    while (n < kNameSize) dst[n++] = 0;
}

const char* rangeBotName(const Map& m, int rangeIndex) {
    return rangeIndex == m.spawnCount - 2 ? "Walker" : "Target";
}

int padCount(const Map& m) { return m.gunPadCount < kPadTimers ? m.gunPadCount : kPadTimers; }

Input popInput(Slot& s) {
    const Input in = s.inputs[s.inputHead];
    s.inputHead = (s.inputHead + 1) % kInputQueue;
    --s.inputCount;
    return in;
}

// What a client shows its player the moment it predicts an input: a shot, a jump, a throw,
// a slide or a reload starting.
constexpr uint32_t kShownEvents = StepEvent::Fired | StepEvent::Jumped | StepEvent::AirJumped | StepEvent::Thrown |
                                  StepEvent::SlideStarted | StepEvent::ReloadStarted;

// Whether applying `in` next would make one of those: stepped on a copy of the player.
bool wouldShow(const Map& m, const PlayerState& state, const Input& in) {
    PlayerState trial = state;
    return (stepPlayer(trial, in, m) & kShownEvents) != 0;
}

// A bot leaving the room because fewer are wanted.
void dropBot(Room& r, int slot) {
    Slot& s = r.slots[slot];
    s.used = false;
    s.joined = false;
    s.state.flags = 0;
    r.rosterDirty = true;
}

}  // namespace

uint8_t pickPadWeapon(Rng& rng, uint8_t kind) {
    const uint32_t r = rng.next();
    switch (kind) {
        case PadKind::Small:
            return kSmall[r & 3u];
        case PadKind::Big:
            return kBig[r % 3u];
        case PadKind::Sniper:
            return Weapon::Sniper;
        default:
            return kBag[r % 15u];
    }
}

void Room::init(uint32_t seed) {
    std::memset(static_cast<void*>(this), 0, sizeof(Room));
    winner = kNoSlot;
    botSkill = 0.6f;
    rng.state = seed != 0 ? seed : 0x9E3779B9u;
    setMap(0);
}

void Room::setMap(int id) {
    const int folded = id == MapId::Range ? MapId::Range : ((id % 15) + 15) % 15;
    mapId = static_cast<uint8_t>(folded);
    buildMap(map, folded);
    if (!map.range) {
        for (int i = 0; i < map.gunPadCount; ++i) {
            map.gunPads[i].weapon = pickPadWeapon(rng, map.gunPads[i].kind);
        }
    }
    for (int i = 0; i < kPadTimers; ++i) padTimers[i] = 0;
    for (int i = 0; i < kMaxItems; ++i) items[i].id = 0;
    for (int i = 0; i < kMaxRounds; ++i) rounds[i].used = 0;
    winner = kNoSlot;
    countdown = 0;
    for (int i = 0; i < kHistoryRows; ++i) {
        historyTick[i] = -1;
        historyUsed[i] = 0;
    }
}

void Room::switchMap(int id) {
    const bool wasRange = map.range;
    setMap(id);
    int k = 0;
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots[i];
        if (!s.used) continue;
        s.kills = 0;
        s.deaths = 0;
        if (s.bot && map.range) {
            s.rangeIndex = k;
            copyName(s.name, rangeBotName(map, k));
            ++k;
            rosterDirty = true;
        } else if (s.bot && wasRange) {
            copyName(s.name, kBotNames[rng.next() % 12u]);
            rosterDirty = true;
        }
        if (!s.dressing) {
            s.state.flags = static_cast<uint8_t>(s.state.flags & ~PlayerFlag::Alive);
            respawn(i);
        }
    }
    rosterDirty = true;
}

int Room::join() {
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        if (!slots[i].used) slot = i;
    }
    for (int i = 0; i < kSlots && slot < 0; ++i) {
        if (slots[i].bot) slot = i;  // every slot is used: evict the lowest bot
    }
    if (slot < 0) return -1;

    Slot& s = slots[slot];
    std::memset(static_cast<void*>(&s), 0, sizeof(Slot));
    s.used = true;
    s.credit = 2.0f;
    for (int c = 0; c < kColors; ++c) {
        bool held = false;
        for (int j = 0; j < kSlots; ++j) {
            if (j != slot && slots[j].used && slots[j].color == c) held = true;
        }
        if (!held) {
            s.color = static_cast<uint8_t>(c);
            break;
        }
    }
    respawn(slot);
    rosterDirty = true;
    return slot;
}

int Room::addBot() {
    int used = 0;
    for (const Slot& s : slots) used += s.used ? 1 : 0;
    if (used == kSlots) return -1;  // a bot never evicts anyone
    const int slot = join();
    if (slot < 0) return -1;
    Slot& s = slots[slot];
    s.bot = true;
    s.hat = static_cast<uint8_t>(rng.next() % 7u);
    s.navNode = 0;
    s.target = -1;
    if (!map.range) {
        copyName(s.name, kBotNames[rng.next() % 12u]);
    } else {
        const auto taken = [&](int k) {
            for (int j = 0; j < kSlots; ++j) {
                if (j != slot && slots[j].used && slots[j].bot && slots[j].rangeIndex == k) return true;
            }
            return false;
        };
        int k = 0;
        while (taken(k)) ++k;
        s.rangeIndex = k;
        respawn(slot);
        copyName(s.name, rangeBotName(map, k));
    }
    rosterDirty = true;
    return slot;
}

void Room::nameBot(int slot) {
    Slot& s = slots[slot];
    if (map.range) {
        copyName(s.name, rangeBotName(map, s.rangeIndex));
    } else {
        copyName(s.name, kBotNames[rng.next() % 12u]);
    }
    rosterDirty = true;
}

void Room::leave(int slot) {
    if (slot < 0 || slot >= kSlots || !slots[slot].used) return;
    Slot& s = slots[slot];
    s.used = false;
    s.joined = false;
    s.state.flags = 0;
    rosterDirty = true;
}

void Room::setLook(int slot, uint8_t color, uint8_t hat) {
    Slot& s = slots[slot];
    s.hat = hat < kHats ? hat : 0;
    rosterDirty = true;
    if (color >= kColors || color == s.color) return;
    for (int j = 0; j < kSlots; ++j) {
        if (j != slot && slots[j].used && !slots[j].bot && slots[j].color == color) return;
    }
    for (int j = 0; j < kSlots; ++j) {
        if (j == slot || !slots[j].used || slots[j].color != color) continue;
        // Move the bot to the lowest colour nobody else holds; the asker's old colour is held.
        for (int k = 0; k < kColors; ++k) {
            if (k == color) continue;
            bool held = false;
            for (int o = 0; o < kSlots; ++o) {
                if (o != j && slots[o].used && slots[o].color == k) held = true;
            }
            if (!held) {
                slots[j].color = static_cast<uint8_t>(k);
                break;
            }
        }
    }
    s.color = color;
}

void Room::setBots(int n, float skill) {
    botsWanted = n < 0 ? 0 : (n > kSlots - 1 ? kSlots - 1 : n);
    // A skill that is not a number (or infinite) would poison every bot's arithmetic.
    if (isFinite(skill)) botSkill = fclamp(skill, 0.0f, 1.0f);
}

void Room::respawn(int slot) {
    Slot& s = slots[slot];
    const int n = map.spawnCount;
    int best = -1;
    float bestScore = -1.0f;
    for (int i = 0; i < n; ++i) {
        const V3 sp = map.spawns[i].pos;
        bool any = false;
        float d = 1e9f;
        for (int j = 0; j < kSlots; ++j) {
            if (j == slot || !slots[j].used || !alive(slots[j].state)) continue;
            const V3 p = slots[j].state.pos;
            const float dx = p.x - sp.x;
            const float dy = p.y - sp.y;
            const float dz = p.z - sp.z;
            const float dd = (dx * dx + dy * dy) + dz * dz;
            if (!any || dd < d) d = dd;
            any = true;
        }
        const float u = rng.uniform();
        const float score = u * 40.0f + d;
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (map.range && n > 0) {
        if (!s.bot) {
            best = 0;
        } else {
            best = s.rangeIndex + 1 < n - 1 ? s.rangeIndex + 1 : n - 1;
        }
    }
    // A map always has spawns; the origin only keeps a broken one from reading garbage.
    const Spawn spawn = best >= 0 ? map.spawns[best] : Spawn{{0.0f, 0.0f, 0.0f}, 0.0f};
    const uint8_t shots = s.state.shotsFired;
    spawnPlayer(s.state, spawn);
    s.state.shotsFired = shots;
    if (forcedWeapon != 0 && slot == forcedSlot) {
        giveGun(s.state, forcedWeapon, weaponSpec(forcedWeapon).magazine);
    }
    s.respawnTimer = 0;
    if (s.bot && !map.range) {
        s.navNode = nearestNav(map, s.state.pos);
        s.stuckCount = 0;
    }
    if (respawnedCount < kSlots) respawned[respawnedCount++] = static_cast<uint8_t>(slot);
}

int Room::peopleCount() const {
    int n = 0;
    for (const Slot& s : slots) {
        if (s.used && !s.bot) ++n;
    }
    return n;
}

uint32_t Room::padReadyMask() const {
    uint32_t mask = 0;
    const int n = padCount(map);
    for (int i = 0; i < n; ++i) {
        if (padTimers[i] == 0) mask |= 1u << i;
    }
    return mask;
}

void Room::applyHumanInputs(int slot) {
    Slot& s = slots[slot];
    const bool backedUp = s.backlog;
    while (s.credit >= 1.0f && s.inputCount > 0) {
        const Input in = popInput(s);
        s.credit -= 1.0f;
        s.lastSeq = in.seq;
        apply(slot, in);
    }
    // Inputs that came together after a quiet spell are the credit's business. A queue that
    // stays backed up from tick to tick (after a stall, or a client clock running fast) would
    // stay as input delay for good, as a client at full rate has no credit to spare: drop its
    // oldest input each tick, so nobody runs faster than real time. An input whose step
    // would fire, jump, throw, slide or start a reload is not dropped but waits to be applied
    // first next tick: its client already showed that, and a dropped one would leave a shot
    // without a verdict or a jump the room never made. Even a held trigger fires at most
    // every third input, so a backlog of 40 is still gone within about a second.
    if (backedUp && s.inputCount > 0 && !wouldShow(map, s.state, s.inputs[s.inputHead])) {
        s.lastSeq = popInput(s).seq;
    }
    s.backlog = s.inputCount > 0;
}

void Room::tick1() {
    ++tick;

    // One bot joins or leaves per tick toward the wanted number.
    int bots = 0;
    int humans = 0;
    for (const Slot& s : slots) {
        if (!s.used) continue;
        if (s.bot) {
            ++bots;
        } else {
            ++humans;
        }
    }
    const int wanted = map.range ? map.spawnCount - 1 : botsWanted;
    if (bots < wanted && bots + humans < kSlots) {
        addBot();
    } else if (bots > wanted) {
        for (int i = kSlots - 1; i >= 0; --i) {
            if (slots[i].used && slots[i].bot) {
                dropBot(*this, i);
                break;
            }
        }
    }

    const int pads = padCount(map);
    for (int i = 0; i < pads; ++i) {
        if (padTimers[i] > 0) --padTimers[i];
    }

    if (countdown > 0) {
        --countdown;
        if (countdown == 0) switchMap(mapId + 1);
    }

    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots[i];
        if (!s.used) continue;
        if (s.chatCooldown > 0) --s.chatCooldown;
        if (s.bot) queueInput(s, map.range ? targetInput(i) : botInput(i));
        s.credit = fmin2(s.credit + 1.0f, kCreditMax);
        while (s.inputCount > kInputKeep) s.lastSeq = popInput(s).seq;
        if (s.bot) {
            while (s.credit >= 1.0f && s.inputCount > 0) {
                const Input in = popInput(s);
                s.credit -= 1.0f;
                s.lastSeq = in.seq;
                apply(i, in);
            }
        } else {
            applyHumanInputs(i);
        }
        if (!alive(s.state) && s.respawnTimer > 0) {
            --s.respawnTimer;
            if (s.respawnTimer == 0) respawn(i);
        }
    }

    stepRounds();
    stepItems();

    if ((tick & 1u) == 0) {
        recordHistory();
        sendSnapshots();
    }
    if (rosterDirty) sendRoster();
}

}  // namespace sim
