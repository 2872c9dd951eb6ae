// The most a room sends a game that sends nothing, from the room itself: the figures the inbox's
// bounds are sized by (net/transport.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "net/transport.h"
#include "sim/room.h"
#include "sim/wire.h"

namespace {

// A full room of people, every name 15 characters, in which all but the first change their look
// every tick and chat as often as the room lets them, 96 characters a line, while the first (the
// game in its known long work) sends nothing: it is sent a roster each tick, every other player's
// lines and the snapshots, 123 messages a second, 20,667 bytes a second of them rosters and chat
// lines. The rest of the bytes the bounds allow are the snapshots', 1.2 kB each, more than these
// (no one fights here) or a full room's at its busiest can keep up.
TEST(RoomAtItsMost, SendsAGameThatSendsNothingWhatTheInboxIsSizedBy) {
    auto room = std::make_unique<sim::Room>();
    std::memset(static_cast<void*>(room.get()), 0, sizeof(sim::Room));
    room->init(7);
    int slots[sim::kSlots];
    for (int& slot : slots) {
        slot = room->join();
        ASSERT_GE(slot, 0);
        const std::string hello = std::string("\x01\x74\x00\x0F", 4) + std::string(15, 'n') + std::string("\xFF\x00\x00", 3);
        room->receive(slot, reinterpret_cast<const uint8_t*>(hello.data()), static_cast<int>(hello.size()));
    }
    const std::string chat = std::string("\x06\x60", 2) + std::string(96, 'c');
    constexpr int kSeconds = 60;
    size_t messages = 0, rosterAndChatBytes = 0, snapshots = 0, largestSnapshot = 0;
    for (int tick = 0; tick < (kSeconds + 1) * 60; ++tick) {
        for (int i = 1; i < sim::kSlots; ++i) {
            const uint8_t look[] = {4, static_cast<uint8_t>(tick % 12), static_cast<uint8_t>(tick % 7)};
            room->receive(slots[i], look, sizeof look);
            room->receive(slots[i], reinterpret_cast<const uint8_t*>(chat.data()), static_cast<int>(chat.size()));
        }
        room->tick1();
        sim::Slot& game = room->slots[slots[0]];
        // The first second settles the room (the Welcomes, the chat's first lines).
        for (int off = 0; tick >= 60 && off + 1 < game.outboxUsed;) {
            const size_t length = game.outbox[off] | game.outbox[off + 1] << 8;
            const uint8_t type = game.outbox[off + 2];
            ++messages;
            if (type == sim::Msg::Roster || type == sim::Msg::ChatLine) rosterAndChatBytes += length;
            if (type == sim::Msg::Snapshot) {
                ++snapshots;
                largestSnapshot = std::max(largestSnapshot, length);
            }
            off += 2 + static_cast<int>(length);
        }
        for (sim::Slot& s : room->slots) s.outboxUsed = 0;
    }
    EXPECT_EQ(messages, net::kRoomMostMessagesPerSecond * kSeconds);
    EXPECT_EQ(rosterAndChatBytes, (60 * 290 + 33 * 99) * kSeconds);
    EXPECT_EQ(snapshots, 30u * kSeconds);
    EXPECT_LE(rosterAndChatBytes / kSeconds + 30 * largestSnapshot, net::kRoomMostBytesPerSecond);
}

}  // namespace
