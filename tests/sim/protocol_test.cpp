// The room's handling of client messages, its direct replies and the outbox framing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "proto_util.h"
#include "room_util.h"
#include "sim/room.h"

namespace {

using simtest::Bytes;
using simtest::drain;
using simtest::hello;
using simtest::inputs;
using simtest::joinedHuman;
using simtest::makeRoom;
using simtest::send;

// Non-finite values for the Inputs validation cases; both must be refused wherever a finite angle
// would be accepted.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A name that fills all kNameSize bytes has no terminator, so strnlen bounds the read to the
// array.
std::string nameOf(const sim::Slot& s) { return std::string(s.name, strnlen(s.name, sim::kNameSize)); }

// True when the message changes no byte of the room.
bool ignored(sim::Room& r, int slot, const Bytes& msg) {
    // The snapshot covers every byte of the Room, padding included. Padding compares equal
    // afterwards unless receive writes it, because memcpy copied those bytes too.
    auto before = std::make_unique<sim::Room>();
    std::memcpy(static_cast<void*>(before.get()), static_cast<const void*>(&r), sizeof(sim::Room));
    // An empty message is passed as a null pointer with length 0, so receive must cope with both.
    r.receive(slot, msg.empty() ? nullptr : msg.data(), static_cast<int>(msg.size()));
    return std::memcmp(static_cast<const void*>(before.get()), static_cast<const void*>(&r), sizeof(sim::Room)) == 0;
}

// ---- Hello ----

TEST(Hello, NameRules) {
    struct Case {
        const char* label;
        std::string bytes;
        int declared;  // -1: the bytes' count
        bool look;
        const char* want;
    };
    // With the declared length -1, hello() writes the real byte count. The cases show at most
    // fifteen characters are ever stored, unprintable bytes are dropped rather than ending the
    // name, and a name with nothing printable left becomes "Stranger".
    const Case cases[] = {
        {"control byte then three letters", "\x01" "abc", -1, true, "abc"},
        {"twenty printable bytes", "ABCDEFGHIJKLMNOPQRST", -1, true, "ABCDEFGHIJKLMNO"},
        {"length zero", "", -1, true, "Stranger"},
        {"nothing printable", "\x01\x7f\x80\xff", -1, true, "Stranger"},
        {"spaces are kept", " a b ", -1, true, " a b "},
        {"declared longer than the message", "Bob", 10, false, "Bob"},
        {"sixteen looked at, fifteen copied", "\x05" "ABCDEFGHIJKLMNO", -1, true, "ABCDEFGHIJKLMNO"},
        {"copying stops at fifteen", "ABCDEFGHIJKLMNO\x01Z", -1, true, "ABCDEFGHIJKLMNO"},
    };
    for (const Case& c : cases) {
        auto r = makeRoom();
        const int slot = r->join();
        // The look is sent in every case except the one whose declared length runs past the
        // message, which must still be read from the bytes actually present.
        send(*r, slot, hello(c.bytes, c.look, 255, 0, 0, sim::kProtocolVersion, c.declared));
        EXPECT_EQ(nameOf(r->slots[slot]), c.want) << c.label;
        EXPECT_TRUE(r->slots[slot].joined) << c.label;
    }
}

TEST(Hello, WelcomeLayout) {
    auto r = makeRoom();
    // A tick with four distinct bytes makes its place and byte order visible in the Welcome:
    // 0x01020304 appears as 4, 3, 2, 1, low byte first.
    r->tick = 0x01020304u;
    r->join();
    const int slot = r->join();
    // Cleared so the check below proves that the Hello itself marks the roster dirty.
    r->rosterDirty = false;
    send(*r, slot, hello("Ann"));
    const auto msgs = drain(*r, slot);
    ASSERT_EQ(msgs.size(), 1u);
    // This is the payload only; drain has already removed the two-byte length in front of it.
    EXPECT_EQ(msgs[0], (Bytes{10, 116, 0, 1, 4, 3, 2, 1, 60, 2}));
    EXPECT_TRUE(r->rosterDirty);
}

TEST(Hello, AnotherVersionIsRejectedOnce) {
    auto r = makeRoom();
    const int slot = r->join();
    send(*r, slot, hello("Old", true, 255, 0, 0, 115));
    // The rejection is one message; the slot stays unjoined with no name, so the Inputs that
    // follow are dropped.
    EXPECT_EQ(drain(*r, slot), std::vector<Bytes>{(Bytes{14, 2})});
    EXPECT_FALSE(r->slots[slot].joined);
    EXPECT_EQ(nameOf(r->slots[slot]), "");
    send(*r, slot, inputs({{1, 0.0f, 0.0f, 0, 0}}));
    EXPECT_EQ(r->slots[slot].inputCount, 0);
}

TEST(Hello, AJoinedSlotStaysJoinedAfterAWrongVersion) {
    auto r = makeRoom();
    const int slot = joinedHuman(*r, "Ann");
    // A wrong version on an already joined slot changes neither the joined flag nor the name.
    send(*r, slot, hello("Bea", true, 255, 0, 0, 117));
    EXPECT_TRUE(r->slots[slot].joined);
    EXPECT_EQ(nameOf(r->slots[slot]), "Ann");
}

TEST(Hello, ShorterThanFourBytesIsIgnored) {
    auto r = makeRoom();
    const int slot = r->join();
    // Three bytes are one short of the four-byte minimum, so nothing in the room may change, and
    // no reply is queued either.
    EXPECT_TRUE(ignored(*r, slot, Bytes{1, 116, 0}));
}

TEST(Hello, LookBytes) {
    auto r = makeRoom();
    const int slot = r->join();
    send(*r, slot, hello("Ann", true, 5, 3));
    EXPECT_EQ(r->slots[slot].color, 5);
    EXPECT_EQ(r->slots[slot].hat, 3);
    // Ends right after the name: look kept, name replaced, another Welcome.
    drain(*r, slot);
    // With the look bytes left out, the old colour and hat stay, but the name is still replaced
    // and a second Welcome is queued.
    send(*r, slot, hello("Bea", false));
    EXPECT_EQ(r->slots[slot].color, 5);
    EXPECT_EQ(r->slots[slot].hat, 3);
    EXPECT_EQ(nameOf(r->slots[slot]), "Bea");
    EXPECT_EQ(drain(*r, slot).size(), 1u);
    // Colour 255: the colour stays, the hat is taken.
    send(*r, slot, hello("Bea", true, 255, 4));
    EXPECT_EQ(r->slots[slot].color, 5);
    EXPECT_EQ(r->slots[slot].hat, 4);
}

TEST(Hello, LookBytesFollowTheDeclaredLength) {
    auto r = makeRoom();
    const int slot = r->join();
    // Two of the five name bytes are dropped, but the look still sits at 4 + 5.
    send(*r, slot, hello("A\x01" "B\x02" "C", true, 7, 2));
    EXPECT_EQ(nameOf(r->slots[slot]), "ABC");
    EXPECT_EQ(r->slots[slot].color, 7);
    EXPECT_EQ(r->slots[slot].hat, 2);
}

TEST(Hello, DressingRoomUntilALook) {
    auto r = makeRoom();
    const int slot = r->join();
    // A dressing byte of 1 sends a new player to the dressing room: not alive, and with no respawn
    // timer running.
    send(*r, slot, hello("Ann", true, 255, 0, 1));
    const sim::Slot& s = r->slots[slot];
    EXPECT_TRUE(s.dressing);
    EXPECT_FALSE(simtest::isAlive(s));
    EXPECT_EQ(s.respawnTimer, 0);
    // Three hundred ticks pass without a spawn, so only a Look can bring the player out.
    for (int i = 0; i < 300; ++i) r->tick1();
    EXPECT_FALSE(simtest::isAlive(s));
    // A Look is three bytes: type, colour and hat. It ends dressing and spawns the player.
    send(*r, slot, Bytes{4, 6, 1});
    EXPECT_FALSE(s.dressing);
    EXPECT_TRUE(simtest::isAlive(s));
    EXPECT_EQ(s.color, 6);
    EXPECT_EQ(s.hat, 1);
}

// A second Hello asking for the dressing room, then a Look, must neither heal a wounded
// player nor skip a dead one's respawn wait.
TEST(Hello, OnlyTheJoiningHelloOpensTheDressingRoom) {
    struct Case {
        const char* what;
        bool dead;
    };
    // Each case is copied by value; the Case objects are small.
    for (const Case c : {Case{"wounded", false}, Case{"dead and waiting", true}}) {
        auto r = makeRoom();
        const int slot = joinedHuman(*r, "Ann");
        sim::Slot& s = r->slots[slot];
        if (c.dead) {
            r->kill(slot, sim::kNoSlot, 0, sim::V3{0.0f, -1.0f, 0.0f}, sim::KillCause::Fall, 0, 0);
            // Ten ticks after the fall kill, the respawn timer has started, so an accidental reset
            // would change it.
            for (int i = 0; i < 10; ++i) r->tick1();
        } else {
            s.state.health = 40;
        }
        const sim::PlayerState before = s.state;
        const int timer = s.respawnTimer;
        const int deaths = s.deaths;
        // A second Hello asks for the dressing room with hat 2, but joined players ignore that
        // request.
        send(*r, slot, hello("Ann", true, 255, 2, 1));
        EXPECT_FALSE(s.dressing) << c.what;
        // The hat taken is 3 from this Look, not 2 from the Hello; colour 255 leaves the colour
        // alone.
        send(*r, slot, Bytes{4, 255, 3});
        EXPECT_EQ(s.hat, 3) << c.what << ": the look is still taken";
        // Comparing kPlayerStateBytes raw bytes catches any healing, respawn or move of the
        // player.
        EXPECT_EQ(std::memcmp(&s.state, &before, sim::kPlayerStateBytes), 0) << c.what;
        EXPECT_EQ(s.respawnTimer, timer) << c.what;
        EXPECT_EQ(s.deaths, deaths) << c.what;
    }
}

TEST(Hello, JoinsEvenWhenTheWelcomeIsDropped) {
    auto r = makeRoom();
    const int slot = r->join();
    // At 16380 bytes used, the 12-byte framed Welcome does not fit, so it is dropped whole. The
    // join still happens and the outbox is untouched.
    r->slots[slot].outboxUsed = 16380;
    send(*r, slot, hello("Ann"));
    EXPECT_TRUE(r->slots[slot].joined);
    EXPECT_EQ(r->slots[slot].outboxUsed, 16380);
}

// ---- Inputs ----

TEST(Inputs, Validation) {
    // The smallest floats just past the yaw limit of 1000 and the pitch limit of -10, to show both
    // bounds are inclusive.
    const float above1000 = std::nextafter(1000.0f, 2000.0f);
    const float belowMinus10 = std::nextafter(-10.0f, -20.0f);
    struct Case {
        const char* label;
        uint32_t lastSeq;
        std::vector<simtest::InputRec> recs;
        int count;  // -1: the records' count
        int extraBytes;
        std::vector<uint32_t> want;
    };
    // Each record is 18 bytes: seq, yaw, pitch, buttons and view. A record that is partly present
    // is skipped, as the "one byte short" case shows with 17 bytes. In the case 5, 5, 4, 6, a seq
    // must also be newer than those already queued from the same message, because lastSeq is not
    // updated on receipt.
    const Case cases[] = {
        {"repeated and older seqs", 0, {{5, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {6, 0, 0, 0, 0}}, -1, 0, {5, 6}},
        {"not newer than lastSeq", 9, {{9, 0, 0, 0, 0}, {10, 0, 0, 0, 0}}, -1, 0, {10}},
        {"seq 0 never", 0, {{0, 0, 0, 0, 0}}, -1, 0, {}},
        {"yaw limits", 0, {{1, 1000.0f, 0, 0, 0}, {2, above1000, 0, 0, 0}, {3, -1000.0f, 0, 0, 0},
                           {4, -above1000, 0, 0, 0}, {5, kInf, 0, 0, 0}, {6, kNaN, 0, 0, 0}}, -1, 0, {1, 3}},
        {"pitch limits", 0, {{1, 0, 10.0f, 0, 0}, {2, 0, belowMinus10, 0, 0}, {3, 0, -10.0f, 0, 0},
                             {4, 0, kNaN, 0, 0}, {5, 0, -kInf, 0, 0}}, -1, 0, {1, 3}},
        {"a skipped record does not stop the rest", 0, {{1, 0, 0, 0, 0}, {2, kNaN, 0, 0, 0}, {3, 0, 0, 0, 0}}, -1, 0, {1, 3}},
        {"three announced, two and ten bytes held", 0, {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}, 3, 10, {1, 2}},
        {"a record one byte short", 0, {}, 1, 17, {}},
        {"count 0", 0, {{1, 0, 0, 0, 0}}, 0, 0, {}},
        {"count above the records held", 0, {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}, 255, 0, {1, 2}},
        {"seq compared as unsigned", 0x7FFFFFFFu, {{0x80000000u, 0, 0, 0, 0}, {0xFFFFFFFFu, 0, 0, 0, 0}}, -1, 0,
         {0x80000000u, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        auto r = makeRoom();
        const int slot = joinedHuman(*r);
        // lastSeq is set directly so that the "not newer" and unsigned cases start from a known
        // floor.
        r->slots[slot].lastSeq = c.lastSeq;
        Bytes msg = inputs(c.recs, c.count);
        // Filler bytes stand for a partial trailing record, so that bytes beyond the whole records
        // cannot be read as one.
        msg.insert(msg.end(), c.extraBytes, 0x11);
        send(*r, slot, msg);
        EXPECT_EQ(simtest::queuedSeqs(r->slots[slot]), c.want) << c.label;
    }
}

TEST(Inputs, FieldsArriveIntact) {
    auto r = makeRoom();
    const int slot = joinedHuman(*r);
    send(*r, slot, inputs({{7, -2.5f, 0.75f, 0x7FF, 0xABCDEF01u}}));
    ASSERT_EQ(r->slots[slot].inputCount, 1);
    const sim::Input& in = r->slots[slot].inputs[r->slots[slot].inputHead];
    EXPECT_EQ(in.seq, 7u);
    EXPECT_EQ(in.yaw, -2.5f);
    EXPECT_EQ(in.pitch, 0.75f);
    EXPECT_EQ(in.buttons, 0x7FF);
    EXPECT_EQ(in.view, 0xABCDEF01u);
}

TEST(Inputs, TheSixtyFifthReplacesTheOldest) {
    auto r = makeRoom();
    const int slot = joinedHuman(*r);
    std::vector<simtest::InputRec> recs;
    // Sixty-five valid records against a queue of 64 entries: the ring drops seq 1 and keeps 2 to
    // 65 in order.
    for (uint32_t i = 1; i <= 65; ++i) recs.push_back({i, 0, 0, 0, 0});
    send(*r, slot, inputs(recs));
    const auto seqs = simtest::queuedSeqs(r->slots[slot]);
    ASSERT_EQ(seqs.size(), 64u);
    EXPECT_EQ(seqs.front(), 2u);
    EXPECT_EQ(seqs.back(), 65u);
    // Queuing leaves lastSeq at 0; lastSeq only moves when inputs are consumed, not on receipt.
    EXPECT_EQ(r->slots[slot].lastSeq, 0u);
}

TEST(Inputs, IgnoredBeforeTheHello) {
    auto r = makeRoom();
    const int slot = r->join();
    // Inputs are only accepted after a Hello has been taken.
    EXPECT_TRUE(ignored(*r, slot, inputs({{1, 0, 0, 0, 0}})));
}

// ---- Ping, Look, SetMap ----

TEST(Ping, AnsweredInAnyStateButNotWhenShort) {
    auto r = makeRoom();
    const int slot = r->join();
    r->tick = 0x0A0B0C0Du;
    // A Ping is answered even by a slot that never sent a Hello.
    send(*r, slot, Bytes{3, 0xDE, 0xAD, 0xBE, 0xEF});
    // The reply echoes the four client bytes, then appends the room tick with its low byte first.
    EXPECT_EQ(drain(*r, slot), std::vector<Bytes>{(Bytes{13, 0xDE, 0xAD, 0xBE, 0xEF, 0x0D, 0x0C, 0x0B, 0x0A})});
    // One byte short of a full Ping, so there is no reply and the room is unchanged.
    EXPECT_TRUE(ignored(*r, slot, Bytes{3, 1, 2, 3}));
}

TEST(Look, ShortIsIgnoredAndALookWithoutDressingDoesNotRespawn) {
    auto r = makeRoom();
    const int slot = joinedHuman(*r);
    // A Look needs both the colour and the hat byte; with one missing, nothing changes.
    EXPECT_TRUE(ignored(*r, slot, Bytes{4, 3}));
    const int respawns = r->respawnedCount;
    send(*r, slot, Bytes{4, 3, 5});
    EXPECT_EQ(r->slots[slot].color, 3);
    EXPECT_EQ(r->slots[slot].hat, 5);
    // Without the dressing room, a Look only changes appearance and never counts a respawn.
    EXPECT_EQ(r->respawnedCount, respawns);
}

TEST(SetMap, Table) {
    struct Case {
        Bytes msg;
        bool joined;
        int wantMap;
    };
    // Here, 14 and 200 are accepted, and 200 also sets map.range. The ids 15, 199 and 255 are
    // refused, as are a message from an unjoined slot and one with no id byte.
    const Case cases[] = {
        {{5, 15}, true, 0}, {{5, 200}, true, 200}, {{5, 14}, true, 14}, {{5, 3}, false, 0},
        {{5}, true, 0},     {{5, 199}, true, 0},   {{5, 255}, true, 0},
    };
    for (const Case& c : cases) {
        auto r = makeRoom();
        const int other = joinedHuman(*r);
        r->slots[other].kills = 4;
        const int slot = c.joined ? joinedHuman(*r) : r->join();
        send(*r, slot, c.msg);
        EXPECT_EQ(r->mapId, c.wantMap) << int(c.msg.size() > 1 ? c.msg[1] : -1);
        EXPECT_EQ(r->map.range, c.wantMap == 200);
        // An accepted map change resets the other player's kills, which shows that scores are
        // cleared with the map.
        EXPECT_EQ(r->slots[other].kills, c.wantMap == 0 ? 4 : 0);
    }
}

// ---- ChatSay ----

Bytes chat(const std::string& text, int declared = -1) {
    Bytes b;
    b.reserve(2 + text.size());
    b.push_back(sim::Msg::ChatSay);
    // The declared length may differ from the text's size, to test lengths that overrun or
    // undercut it.
    b.push_back(static_cast<uint8_t>(declared < 0 ? static_cast<int>(text.size()) : declared));
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

TEST(Chat, TextRules) {
    struct Case {
        const char* label;
        Bytes msg;
        std::string want;  // empty: nothing sent
    };
    // Text is capped at 96 characters; 200 declared with 150 present gives 96. Trailing spaces are
    // trimmed but leading ones are kept, so a message of only spaces sends nothing.
    const Case cases[] = {
        {"three spaces", chat("   "), ""},
        {"trailing spaces go, leading stay", chat("  hi there  "), "  hi there"},
        {"unprintable bytes go", chat("a\x01" "b\x7f" "c\x80"), "abc"},
        {"length 200 with 150 bytes", chat(std::string(150, 'x'), 200), std::string(96, 'x')},
        {"length beyond the message", chat("hey", 50), "hey"},
        {"length 0", chat("hey", 0), ""},
        {"length byte missing", Bytes{6}, ""},
        {"only unprintable", chat("\x01\x02"), ""},
    };
    for (const Case& c : cases) {
        auto r = makeRoom();
        const int slot = joinedHuman(*r);
        send(*r, slot, c.msg);
        const auto msgs = drain(*r, slot);
        if (c.want.empty()) {
            EXPECT_TRUE(msgs.empty()) << c.label;
            // A chat that sends nothing must not start the cooldown either.
            EXPECT_EQ(r->slots[slot].chatCooldown, 0) << c.label;
            continue;
        }
        // The broadcast carries the sender's slot and the cleaned length in front of the text.
        Bytes want{15, static_cast<uint8_t>(slot), static_cast<uint8_t>(c.want.size())};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(msgs, std::vector<Bytes>{want}) << c.label;
        EXPECT_EQ(r->slots[slot].chatCooldown, 20) << c.label;
    }
}

TEST(Chat, GoesToEveryJoinedHumanIncludingTheSender) {
    auto r = makeRoom();
    const int a = joinedHuman(*r);
    const int idle = r->join();
    // Neither a slot without a Hello nor a bot receives chat.
    const int bot = r->addBot();
    const int b = joinedHuman(*r);
    send(*r, b, chat("go"));
    const Bytes want{15, static_cast<uint8_t>(b), 2, 'g', 'o'};
    EXPECT_EQ(drain(*r, a), std::vector<Bytes>{want});
    EXPECT_EQ(drain(*r, b), std::vector<Bytes>{want});
    EXPECT_EQ(r->slots[idle].outboxUsed, 0);
    EXPECT_EQ(r->slots[bot].outboxUsed, 0);
}

TEST(Chat, CooldownOfTwentyTicks) {
    auto r = makeRoom();
    const int slot = joinedHuman(*r);
    send(*r, slot, chat("one"));
    // After 19 ticks the 20-tick cooldown still blocks; the twentieth tick releases it. The drains
    // clear any tick traffic so that only chat is counted.
    for (int i = 0; i < 19; ++i) r->tick1();
    drain(*r, slot);
    send(*r, slot, chat("two"));
    EXPECT_TRUE(drain(*r, slot).empty());
    r->tick1();
    drain(*r, slot);
    send(*r, slot, chat("three"));
    const auto msgs = drain(*r, slot);
    ASSERT_EQ(msgs.size(), 1u);
    // Three framing bytes (type, slot, length) plus the five letters of "three".
    EXPECT_EQ(msgs[0].size(), 3u + 5u);
}

// ---- Dispatch ----

TEST(Receive, IgnoresWhatIsNotForIt) {
    auto r = makeRoom();
    const int human = joinedHuman(*r);
    const int bot = r->addBot();
    const int freeSlot = 11;
    ASSERT_FALSE(r->slots[freeSlot].used);
    const Bytes ping{3, 1, 2, 3, 4};
    // These are unused, unknown or short message types, and an empty message; none of them may
    // touch the room.
    const Bytes cases[] = {Bytes{0, 1, 2}, Bytes{7, 1, 2}, Bytes{9}, Bytes{10, 116, 0}, Bytes{16}, Bytes{255, 0}, Bytes{}};
    for (const Bytes& c : cases) EXPECT_TRUE(ignored(*r, human, c)) << int(c.empty() ? -1 : c[0]);
    // Bots, free slots and out-of-range indices take nothing, not even a Ping.
    for (int slot : {bot, freeSlot, -1, 12, 1 << 30}) {
        EXPECT_TRUE(ignored(*r, slot, ping)) << slot;
        EXPECT_TRUE(ignored(*r, slot, hello("X"))) << slot;
    }
    // A negative length is refused before any byte is read.
    r->receive(human, ping.data(), -5);
    EXPECT_EQ(r->slots[human].outboxUsed, 0);
}

TEST(Receive, AllocatesNothing) {
    auto r = makeRoom();
    const int a = joinedHuman(*r);
    joinedHuman(*r);
    const Bytes msgs[] = {hello("Ann"), inputs({{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}}), Bytes{3, 1, 2, 3, 4}, Bytes{4, 2, 2},
                          chat("hi"), Bytes{5, 4}};
    // The messages are built before counting, so only allocations made inside receive count.
    const int64_t before = testalloc::newCalls();
    for (const Bytes& m : msgs) r->receive(a, m.data(), static_cast<int>(m.size()));
    EXPECT_EQ(testalloc::newCalls(), before);
}

// ---- Outbox framing ----

TEST(Outbox, AWelcomeFitsExactlyAt16372AndIsDroppedAt16380) {
    struct Case {
        int used;
        int wantUsed;
    };
    // A framed Welcome takes 12 bytes. At 16372 it ends exactly at 16384; from 16373 on it is
    // dropped without partial writes.
    for (const Case c : {Case{16372, 16384}, Case{16380, 16380}, Case{16373, 16373}, Case{0, 12}}) {
        auto r = makeRoom();
        const int slot = r->join();
        r->slots[slot].outboxUsed = c.used;
        send(*r, slot, hello("Ann"));
        EXPECT_EQ(r->slots[slot].outboxUsed, c.wantUsed) << c.used;
    }
}

TEST(Outbox, BeginComputesTheFreeSpaceFirst) {
    auto r = makeRoom();
    sim::Slot& s = r->slots[2];
    struct Case {
        int used;
        int cap;
        bool ok;
    };
    // Free space is 16384 minus used minus the two-byte length header; 100 used leaves 16282. Used
    // values that leave no room, or are negative, give cap 0 and a writer that is not ok.
    for (const Case c : {Case{0, 16382, true}, Case{100, 16282, true}, Case{16382, 0, true}, Case{16383, 0, false},
                         Case{16384, 0, false}, Case{-1, 0, false}}) {
        s.outboxUsed = c.used;
        const sim::Writer w = r->begin(2);
        EXPECT_EQ(w.cap, c.cap) << c.used;
        EXPECT_EQ(w.ok, c.ok) << c.used;
        EXPECT_EQ(w.len, 0);
        if (c.cap > 0) {
            // The writer starts writing just after the two header bytes it reserves.
            EXPECT_EQ(w.out, s.outbox + c.used + 2);
        }
    }
    // Index 12 is outside the slots, so the writer is born failed.
    const sim::Writer bad = r->begin(12);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.cap, 0);
}

TEST(Outbox, FinishCommitsOnlyCompleteNonEmptyMessages) {
    auto r = makeRoom();
    sim::Slot& s = r->slots[0];
    sim::Writer empty = r->begin(0);
    r->finish(0, empty);
    EXPECT_EQ(s.outboxUsed, 0);

    sim::Writer w = r->begin(0);
    w.u8(42);
    w.u16(0x1234);
    r->finish(0, w);
    // The header 3, 0 gives the length with its low byte first, followed by the three payload
    // bytes.
    EXPECT_EQ(s.outboxUsed, 5);
    EXPECT_EQ(s.outbox[0], 3);
    EXPECT_EQ(s.outbox[1], 0);
    EXPECT_EQ(s.outbox[2], 42);

    // The largest message fits an empty outbox; one byte more is dropped whole.
    s.outboxUsed = 0;
    sim::Writer big = r->begin(0);
    for (int i = 0; i < 16383; ++i) big.u8(1);
    // The 16383rd byte exceeds the cap of 16382, which marks the whole writer failed.
    EXPECT_FALSE(big.ok);
    r->finish(0, big);
    EXPECT_EQ(s.outboxUsed, 0);
    sim::Writer full = r->begin(0);
    // Exactly the cap fills the outbox to 16384 bytes, two of them the header.
    for (int i = 0; i < 16382; ++i) full.u8(1);
    r->finish(0, full);
    EXPECT_EQ(s.outboxUsed, 16384);

    // A writer opened on another slot, or before another message, commits nothing.
    s.outboxUsed = 0;
    sim::Writer other = r->begin(1);
    other.u8(1);
    r->finish(0, other);
    EXPECT_EQ(s.outboxUsed, 0);
    // This writer is opened at used 0. Once first commits, its offset is out of date, so finish
    // must refuse it rather than overwrite first's message.
    sim::Writer stale = r->begin(0);
    sim::Writer first = r->begin(0);
    first.u8(9);
    r->finish(0, first);
    stale.u8(8);
    r->finish(0, stale);
    EXPECT_EQ(s.outboxUsed, 3);
    // An invalid slot index commits nothing, even with a writer that is valid for slot 0.
    r->finish(-1, first);
    r->finish(12, first);
    EXPECT_EQ(s.outboxUsed, 3);
}

}  // namespace
